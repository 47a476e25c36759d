// The grid's columns: which fields, in which order, under which titles and how wide.
#include <QFontMetrics>

#include "tests/platform/dbctrls/GridSupport.h"

using namespace gridtest;

TEST_F(GridTest, ColumnsAreTheVisibleFieldsInFieldOrderWithTheirTitles) {
  Make(3, R"(    object Table1NO: TStringField
      DisplayLabel = 'Number'
      FieldName = 'NO'
      Size = 4
    end
    object Table1NAME: TStringField
      FieldName = 'NAME'
      Size = 10
    end
    object Table1PRICE: TFloatField
      FieldName = 'PRICE'
      Visible = False
    end
    object Table1TYPE: TStringField
      FieldName = 'TYPE'
      Size = 4
    end
)");
  TDBGrid* g = Grid();
  ASSERT_EQ(g->FieldCount(), 3);
  EXPECT_EQ(g->Fields(0)->FieldName().bytes(), "NO");
  EXPECT_EQ(g->Fields(1)->FieldName().bytes(), "NAME");
  EXPECT_EQ(g->Fields(2)->FieldName().bytes(), "TYPE");
  EXPECT_EQ(g->Fields(3), nullptr);
  EXPECT_EQ(g->Fields(-1), nullptr);

  // Width: display width in digits plus 4, at least the title plus 4.
  const QFontMetrics fm(g->Widget()->font());
  const int digit = fm.horizontalAdvance(QLatin1Char('0'));
  EXPECT_EQ(g->ColWidth(1), std::max(10 * digit + 4, fm.horizontalAdvance("NAME") + 4));
  EXPECT_EQ(g->ColWidth(0), std::max(4 * digit + 4, fm.horizontalAdvance("Number") + 4));

  // Closed: no columns.
  Table()->Close();
  EXPECT_EQ(g->FieldCount(), 0);
  EXPECT_EQ(g->Fields(0), nullptr);
}

TEST_F(GridTest, ATableWithoutDeclaredFieldsShowsEveryFileField) {
  Make(2);
  ASSERT_EQ(Grid()->FieldCount(), 5);
  EXPECT_EQ(Grid()->Fields(3)->FieldName().bytes(), "TYPE");
  EXPECT_EQ(Grid()->Fields(4)->FieldName().bytes(), "DAY");
}

// Only the visible rows are read: the data set's window is the grid's row count.
TEST_F(GridTest, ReadsOnlyTheRowsItShows) {
  Make(500);
  const int rows = Grid()->VisibleRowCount();
  EXPECT_GT(rows, 3);
  EXPECT_LT(rows, 30);
  EXPECT_EQ(Table()->BufferedCount(), rows);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Current("NO"), "500");
  EXPECT_EQ(Table()->BufferedCount(), rows);
  // Painting reads the rows of the window and leaves the current record where it was.
  const QImage shot = GridWidget()->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_EQ(Current("NO"), "500");
  Key(Qt::Key_PageUp);
  EXPECT_EQ(Current("NO"), std::to_string(500 - rows));
  // The page moved with it: the current record is the top row, and the bottom row is the
  // one before the last record.
  Key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Current("NO"), "499");
  Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Current("NO"), std::to_string(500 - rows));
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Current("NO"), "1");
}

// Columns that do not fit scroll into view as the current column moves.
TEST_F(GridTest, TheCurrentColumnScrollsIntoView) {
  Make(3);
  Grid()->SetWidth(120);
  QApplication::processEvents();
  EXPECT_TRUE(Grid()->TitleRect(4).isNull() ||
              Grid()->TitleRect(4).right() >= Grid()->Widget()->width());
  Key(Qt::Key_End);
  EXPECT_EQ(Grid()->SelectedIndex(), 4);
  const QRect last = Grid()->TitleRect(4);
  ASSERT_FALSE(last.isNull());
  EXPECT_LE(last.right(), Grid()->Widget()->width());
  EXPECT_TRUE(Grid()->TitleRect(0).isNull());
  Key(Qt::Key_Home);
  EXPECT_FALSE(Grid()->TitleRect(0).isNull());
  EXPECT_EQ(Grid()->TitleRect(0).x(), Grid()->CellRect(0, 0).x());
}
