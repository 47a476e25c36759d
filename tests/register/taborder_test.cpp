// The main window's tab order over the sample database: the tree first, then the banner's two
// buttons while they show, then the asset grid, which keeps Tab for its cells. The navigator
// and the tool bar are never reached from the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Table.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/CoolBar.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timer.h"
#include "platform/vcl/TreeView.h"
#include "register/AssetMain.h"
#include "tests/register/SampleAlias.h"

namespace {

using registertest::AliasFolder;

class MainTabOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registertest::FreshSample(), 0);
    app_ = std::make_unique<TApplication>();
    form_ = registertest::CreateMainForm();
    form_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_->Widget()->window()));
    // Every widget that takes the focus from here on.
    focusWatch_ = QObject::connect(qApp, &QApplication::focusChanged,
                                   [this](QWidget*, QWidget* now) { focused_.push_back(now); });
  }
  void TearDown() override {
    QObject::disconnect(focusWatch_);
    delete form_;
    app_.reset();
    mainForm = nullptr;
  }
  static void Tab(bool back = false) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                    back ? Qt::ShiftModifier : Qt::NoModifier);
  }
  QWidget* Tree() const { return form_->TreeView1->Widget(); }
  QWidget* Grid() const { return form_->DBGrid1->Widget(); }
  // Nothing of the navigator, the cool bar or its tool bar took the focus.
  void ExpectNoFocusOutsideTheTabStops() const {
    for (QWidget* w : focused_) {
      if (!w) continue;
      for (TWinControl* c : {static_cast<TWinControl*>(form_->DBNavigator1),
                             static_cast<TWinControl*>(form_->CoolBar1)})
        EXPECT_FALSE(w == c->Widget() || c->Widget()->isAncestorOf(w))
            << w->metaObject()->className() << " inside " << c->Name().ToUtf8();
    }
  }

  std::unique_ptr<TApplication> app_;
  TmainForm* form_ = nullptr;
  QMetaObject::Connection focusWatch_;
  std::vector<QWidget*> focused_;
};

TEST_F(MainTabOrder, TabGoesFromTheTreeToTheBannerButtonsAndOnToTheGrid) {
  ASSERT_EQ(QApplication::focusWidget(), Tree());
  Tab();
  EXPECT_EQ(QApplication::focusWidget(), form_->Button1->Widget());
  Tab();
  EXPECT_EQ(QApplication::focusWidget(), form_->Button2->Widget());
  Tab();
  ASSERT_EQ(QApplication::focusWidget(), Grid());
  // Inside the grid Tab moves from cell to cell, both ways, and the focus stays.
  const int column = form_->DBGrid1->SelectedIndex();
  Tab();
  EXPECT_EQ(QApplication::focusWidget(), Grid());
  EXPECT_EQ(form_->DBGrid1->SelectedIndex(), column + 1);
  Tab(true);
  EXPECT_EQ(QApplication::focusWidget(), Grid());
  EXPECT_EQ(form_->DBGrid1->SelectedIndex(), column);
  // Backwards from the buttons: Button2, Button1, the tree, and round to the grid, the last
  // stop, not the navigator after it.
  form_->Button2->SetFocus();
  Tab(true);
  EXPECT_EQ(QApplication::focusWidget(), form_->Button1->Widget());
  Tab(true);
  EXPECT_EQ(QApplication::focusWidget(), Tree());
  Tab(true);
  EXPECT_EQ(QApplication::focusWidget(), Grid());
  ExpectNoFocusOutsideTheTabStops();
}

TEST_F(MainTabOrder, WhileTheBannerShowsItsPictureTabGoesFromTheTreeStraightToTheGrid) {
  form_->Timer1Timer(form_->Timer1);
  ASSERT_FALSE(form_->Button1->Widget()->isVisible());
  ASSERT_EQ(QApplication::focusWidget(), Tree());
  Tab();
  EXPECT_EQ(QApplication::focusWidget(), Grid());
  Tree()->setFocus();
  Tab(true);
  EXPECT_EQ(QApplication::focusWidget(), Grid());
  // The buttons back, they are stops again.
  form_->Timer1Timer(form_->Timer1);
  Tree()->setFocus();
  Tab();
  EXPECT_EQ(QApplication::focusWidget(), form_->Button1->Widget());
  ExpectNoFocusOutsideTheTabStops();
}

}  // namespace

// The grid is the last stop, so the tree is next after it: closing the grid's editor or its
// lookup list must not hand the tree the keyboard even for an instant, or the record being
// appended would be posted by the type filter and the next keys would reach another record.
TEST_F(MainTabOrder, ClosingTheGridsEditorOrListNeverGivesTheTreeTheFocus) {
  form_->DBGrid1->SetFocus();
  auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                      : QApplication::focusWidget(),
                    k, m);
  };
  key(Qt::Key_End, Qt::ControlModifier);
  key(Qt::Key_Home);  // the type column
  key(Qt::Key_Down);
  ASSERT_EQ(form_->Table1->State(), dsInsert);
  focused_.clear();
  key(Qt::Key_F2);
  key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  key(Qt::Key_Down);
  key(Qt::Key_Return);  // chosen
  key(Qt::Key_Return);  // the editor closes
  for (QWidget* w : focused_) EXPECT_NE(w, Tree());
  EXPECT_EQ(QApplication::focusWidget(), Grid());
  EXPECT_EQ(form_->Table1->State(), dsInsert);
}
