// The navigator: its buttons' places, which are enabled in which state, what they do.
#include <QToolButton>

#include "tests/platform/dbctrls/GridSupport.h"
#include "tests/platform/vcl/ModalAnswer.h"

using namespace gridtest;

namespace {
// "1" for each enabled button, "0" for each disabled one, First to Refresh.
std::string Enabled(TDBNavigator* nav) {
  std::string s;
  for (int i = 0; i < TDBNavigator::kButtonCount; ++i)
    s += nav->Button(static_cast<TNavigateBtn>(i))->isEnabled() ? '1' : '0';
  return s;
}
}  // namespace

TEST_F(GridTest, NavigatorButtonsShareTheWidthAndShowNoTooltips) {
  Make(2);
  for (int i = 0; i < TDBNavigator::kButtonCount; ++i) {
    QToolButton* b = Nav()->Button(static_cast<TNavigateBtn>(i));
    EXPECT_EQ(b->geometry(), QRect(24 * i, 0, 24, 25));
    EXPECT_TRUE(b->toolTip().isEmpty());
    EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
  }
  // A new width is shared anew: 255 pixels give 25 each, and the five left over go one
  // each to the first five buttons. An aligned navigator shares the width it is given.
  Nav()->SetWidth(255);
  EXPECT_EQ(Nav()->Button(nbFirst)->width(), 26);
  EXPECT_EQ(Nav()->Button(nbDelete)->width(), 25);
  EXPECT_EQ(Nav()->Button(nbRefresh)->geometry().right(), 254);
  Nav()->SetAlign(alBottom);
  EXPECT_EQ(Nav()->Button(nbRefresh)->geometry().right(), Nav()->Widget()->width() - 1);
  EXPECT_EQ(Nav()->Button(nbFirst)->height(), Nav()->Widget()->height());
  // A click on the navigator leaves the focus where it was.
  ASSERT_EQ(QApplication::focusWidget(), GridWidget());
  QTest::mouseClick(Nav()->Button(nbNext), Qt::LeftButton);
  EXPECT_EQ(Current("NO"), "2");
  EXPECT_EQ(QApplication::focusWidget(), GridWidget());
}

TEST_F(GridTest, NavigatorButtonsFollowTheTablesState) {
  Make(3);
  TDBNavigator* nav = Nav();
  //                     FPNLIDEPCR
  EXPECT_EQ(Enabled(nav), "0011111001");
  nav->BtnClick(nbNext);
  EXPECT_EQ(Enabled(nav), "1111111001");
  nav->BtnClick(nbLast);
  EXPECT_EQ(Enabled(nav), "1100111001");
  nav->BtnClick(nbEdit);
  EXPECT_EQ(Table()->State(), dsEdit);
  EXPECT_EQ(Enabled(nav), "1100110111");  // still at the end
  nav->BtnClick(nbCancel);
  nav->BtnClick(nbInsert);
  EXPECT_EQ(Table()->State(), dsInsert);
  EXPECT_EQ(Enabled(nav), "1111110111");
  Table()->FieldByName("NO")->SetAsString("8");
  nav->BtnClick(nbPost);
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_EQ(FileColumn("NO").size(), 4u);
  nav->BtnClick(nbFirst);
  EXPECT_EQ(Current("NO"), "1");
  nav->BtnClick(nbRefresh);
  EXPECT_EQ(Current("NO"), "1");
  Table()->Close();
  EXPECT_EQ(Enabled(nav), "0000000000");
}

TEST_F(GridTest, NavigatorOnAReadOnlyTableOnlyMoves) {
  Make(3, "", "", /*readOnly=*/true);
  EXPECT_EQ(Enabled(Nav()), "0011000000");
  Nav()->BtnClick(nbNext);
  EXPECT_EQ(Enabled(Nav()), "1111000000");
}

TEST_F(GridTest, NavigatorDeleteAsksAndCancelKeepsTheRecord) {
  Make(3);
  Nav()->BtnClick(nbNext);
  {
    ModalAnswer cancel("Cancel");
    QTest::mouseClick(Nav()->Button(nbDelete), Qt::LeftButton);
    EXPECT_EQ(cancel.Seen().count, 1);
    EXPECT_EQ(cancel.Seen().caption, "Confirm");
    EXPECT_EQ(cancel.Seen().text, "Delete record?");
  }
  EXPECT_EQ(FileColumn("NO").size(), 3u);
  {
    ModalAnswer ok("OK");
    QTest::mouseClick(Nav()->Button(nbDelete), Qt::LeftButton);
  }
  EXPECT_EQ(FileColumn("NO"), (std::vector<std::string>{"1", "3"}));
}

// A post that the table refuses goes to the error box; the record stays in editing.
TEST_F(GridTest, NavigatorPostThatFailsKeepsTheRecordInEditing) {
  Make(2);
  Nav()->BtnClick(nbEdit);
  Grid()->SetSelectedIndex(2);  // PRICE
  Type("1e");
  {
    ModalAnswer ok("OK");
    Nav()->BtnClick(nbPost);
    EXPECT_EQ(ok.Seen().count, 1);
  }
  EXPECT_EQ(Table()->State(), dsEdit);
  EXPECT_EQ(Grid()->EditorText().bytes(), "1e");
}

TEST_F(GridTest, HoldingNextRepeatsIt) {
  Make(40);
  QToolButton* next = Nav()->Button(nbNext);
  QTest::mousePress(next, Qt::LeftButton);
  QTest::qWait(300);
  EXPECT_EQ(Current("NO"), "1");  // nothing before the first repeat
  QTest::qWait(450);              // 400 ms, then every 100 ms
  QTest::mouseRelease(next, Qt::LeftButton);
  // Repeats at 400, 500, 600 and 700 ms, and the click of the release; a busy machine may
  // lose some of the later repeats, never the first.
  const int moved = std::stoi(Current("NO")) - 1;
  EXPECT_GE(moved, 2);
  EXPECT_LE(moved, 5);
}

// An empty table: titles and no rows; Edit starts a new record as Insert does.
TEST_F(GridTest, NavigatorOnAnEmptyTable) {
  Make(0);
  EXPECT_EQ(Grid()->FieldCount(), 5);
  EXPECT_EQ(Grid()->RowCount(), 0);
  //                          FPNLIDEPCR
  EXPECT_EQ(Enabled(Nav()), "0000101001");
  Nav()->BtnClick(nbEdit);
  EXPECT_EQ(Table()->State(), dsInsert);
  Nav()->BtnClick(nbCancel);
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_EQ(Grid()->RowCount(), 0);
}
