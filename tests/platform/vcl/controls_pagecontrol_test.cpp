// Pages: order, captions, ActivePage from the layout, filling the window while the pages'
// controls keep their places.
#include <QTabBar>
#include <QTabWidget>

#include "platform/vcl/Button.h"
#include "platform/vcl/PageControl.h"
#include "tests/platform/vcl/controls_support.h"

namespace controls_test {
namespace {

// ActivePage names TabSheet3 before that page's own block appears, so the name can be resolved
// only once the pages exist. The third of five pages is neither first nor last, so a control that
// ignored the setting would give another index than 2. OnClick needs the "Clicked" handler that
// TControlsForm registers.
const char* kPagesLayout = R"(object f: TControlsForm
  Left = 245
  Top = 142
  ClientWidth = 536
  ClientHeight = 348
  object PageControl1: TPageControl
    Left = 0
    Top = 0
    Width = 536
    Height = 348
    ActivePage = TabSheet3
    Align = alClient
    TabOrder = 0
    object TabSheet1: TTabSheet
      Caption = '资产类型'
      object Button1: TButton
        Left = 104
        Top = 64
        Width = 257
        Height = 120
        Caption = 'one'
      end
    end
    object TabSheet2: TTabSheet
      Caption = '部门'
    end
    object TabSheet3: TTabSheet
      Caption = '员工'
      object Button3: TButton
        Left = 40
        Top = 64
        Width = 449
        Height = 168
        Caption = 'three'
        OnClick = Clicked
      end
    end
    object TabSheet4: TTabSheet
      Caption = '供应商'
    end
    object TabSheet5: TTabSheet
      Caption = '状态'
    end
  end
end
)";

class PageControlTest : public ControlsTest {
 protected:
  void SetUp() override {
    // The base makes the application object, which has to exist before Make builds a window.
    ControlsTest::SetUp();
    Make(kPagesLayout);
    // Borrowed from form_, which TearDown deletes; neither pointer may be used after that.
    pages_ = form_->Find<TPageControl>("PageControl1");
    tabs_ = pages_->TabWidget();
  }
  TPageControl* pages_ = nullptr;
  QTabWidget* tabs_ = nullptr;
};

TEST_F(PageControlTest, PagesStandInLayoutOrderAndTheLayoutsActivePageShows) {
  ASSERT_EQ(pages_->PageCount(), 5);
  ASSERT_EQ(tabs_->count(), 5);
  const char* captions[] = {"资产类型", "部门", "员工", "供应商", "状态"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(tabs_->tabText(i), QString::fromUtf8(captions[i]));
    EXPECT_EQ(pages_->Pages(i)->PageIndex(), i);
    EXPECT_TRUE(tabs_->tabIcon(i).isNull());
  }
  EXPECT_EQ(pages_->ActivePage(), form_->Find<TTabSheet>("TabSheet3"));
  EXPECT_EQ(pages_->ActivePageIndex(), 2);
  EXPECT_EQ(tabs_->tabPosition(), QTabWidget::North);
  EXPECT_TRUE(tabs_->usesScrollButtons()) << "one row of tabs";
}

TEST_F(PageControlTest, ChoosingAPageShowsItsControls) {
  // isVisible is true only when the widget and its parents are shown, so the checks below need the
  // window on screen first.
  form_->Show();
  auto* b1 = form_->Find<TButton>("Button1");
  auto* b3 = form_->Find<TButton>("Button3");
  EXPECT_TRUE(b3->Widget()->isVisible());
  EXPECT_FALSE(b1->Widget()->isVisible());
  pages_->SetActivePage(form_->Find<TTabSheet>("TabSheet1"));
  EXPECT_TRUE(b1->Widget()->isVisible());
  EXPECT_FALSE(b3->Widget()->isVisible());
  // Goes through the tab bar as a user's choice would, where the step above went through the
  // program; both must end in the same ActivePageIndex.
  tabs_->tabBar()->setCurrentIndex(2);
  EXPECT_EQ(pages_->ActivePageIndex(), 2);
}

TEST_F(PageControlTest, OnlyThePageControlFollowsTheWindowsSize) {
  form_->Show();
  auto* b3 = form_->Find<TButton>("Button3");
  EXPECT_EQ(pages_->BoundsRect(), QRect(0, 0, 536, 348));
  EXPECT_EQ(b3->Widget()->geometry(), QRect(40, 64, 449, 168));
  form_->SetClientWidth(700);
  form_->SetClientHeight(500);
  EXPECT_EQ(pages_->BoundsRect(), QRect(0, 0, 700, 500));
  // Button3 has no Align, so growing the page by 164 by 152 must not move it. Its own bounds and
  // the Qt geometry are both read, to catch one changing without the other.
  EXPECT_EQ(b3->BoundsRect(), QRect(40, 64, 449, 168));
  EXPECT_EQ(b3->Widget()->geometry(), QRect(40, 64, 449, 168));
}

TEST_F(PageControlTest, EveryNewWindowOpensOnTheLayoutsPage) {
  // Moves the first window off the layout's page: a page index shared between windows would give 4
  // below instead of 2.
  pages_->SetActivePageIndex(4);
  TControlsForm* second = CreateWindowFromText<TControlsForm>(nullptr, kPagesLayout);
  EXPECT_EQ(second->Find<TPageControl>("PageControl1")->ActivePageIndex(), 2);
  // Made without an owner and not held by the fixture, so the test deletes it.
  delete second;
}

}  // namespace
}  // namespace controls_test
