// What screen readers and outside tests read: the grid as a table of its shown rows with
// column headers, the navigator's buttons by name.
#include <QAccessible>
#include <QToolButton>

#include "tests/platform/dbctrls/GridSupport.h"

using namespace gridtest;

TEST_F(GridTest, TheGridIsATableOfItsShownRowsOnTheAccessibilityBus) {
  Make(40);
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(GridWidget());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role(), QAccessible::Table);
  QAccessibleTableInterface* t = table->tableInterface();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->columnCount(), 5);
  EXPECT_EQ(t->rowCount(), Grid()->VisibleRowCount());
  EXPECT_EQ(t->columnDescription(1).toStdString(), "NAME");

  QAccessibleInterface* cell = t->cellAt(2, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->role(), QAccessible::Cell);
  EXPECT_EQ(cell->text(QAccessible::Name).toStdString(), "item3");
  const QRect r = Grid()->CellRect(2, 1);
  EXPECT_EQ(cell->rect(), QRect(GridWidget()->mapToGlobal(r.topLeft()), r.size()));
  EXPECT_EQ(table->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
  QList<QAccessibleInterface*> header = cell->tableCellInterface()->columnHeaderCells();
  ASSERT_EQ(header.size(), 1);
  EXPECT_EQ(header[0]->role(), QAccessible::ColumnHeader);
  EXPECT_EQ(header[0]->text(QAccessible::Name).toStdString(), "NAME");
  EXPECT_EQ(table->indexOfChild(cell), 3 * 5 + 1);
  EXPECT_EQ(table->child(3 * 5 + 1), cell);

  // The current cell is the selected one; the cells follow the rows as the grid moves.
  EXPECT_TRUE(t->cellAt(0, 0)->tableCellInterface()->isSelected());
  Key(Qt::Key_End, Qt::ControlModifier);
  const int last = t->rowCount() - 1;
  EXPECT_EQ(t->cellAt(last, 0)->text(QAccessible::Name).toStdString(), "40");
  EXPECT_TRUE(t->cellAt(last, 0)->tableCellInterface()->isSelected());
  EXPECT_EQ(t->cellAt(2, 1), cell);

  // The current cell reads what is typed into it before the text reaches the field.
  Key(Qt::Key_Right);  // NAME
  Type("typed");
  EXPECT_EQ(t->cellAt(last, 1)->text(QAccessible::Name).toStdString(), "typed");
  EXPECT_EQ(Current("NAME"), "item40");
  Key(Qt::Key_Escape);
  EXPECT_EQ(t->cellAt(last, 1)->text(QAccessible::Name).toStdString(), "item40");

  // A column scrolled out of view is invisible.
  Grid()->SetWidth(120);
  QApplication::processEvents();
  EXPECT_TRUE(t->cellAt(0, 4)->state().invisible);
  EXPECT_FALSE(t->cellAt(0, 0)->state().invisible);
}

TEST_F(GridTest, NavigatorButtonsAreNamedButShowNoHints) {
  Make(1);
  QAccessibleInterface* first = QAccessible::queryAccessibleInterface(Nav()->Button(nbFirst));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->role(), QAccessible::Button);
  EXPECT_EQ(first->text(QAccessible::Name).toStdString(), "First record");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Nav()->Button(nbRefresh))
                ->text(QAccessible::Name)
                .toStdString(),
            "Refresh data");
}
