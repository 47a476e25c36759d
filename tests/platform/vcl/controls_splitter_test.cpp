// The splitter: the size rules, the line while dragging, closing and reopening the pane.
#include <QTest>

#include "platform/vcl/Panel.h"
#include "platform/vcl/Splitter.h"
#include "tests/platform/vcl/controls_support.h"

namespace controls_test {
namespace {

// The limit 582 is what the pane layout below leaves: 619 wide, less the 7 of the splitter and the
// 30 for the rest. With snap, a size equal to min already closes, so 30 gives 0 and 31 stays. In
// the last case the limits cross: even the largest size allowed, 20, is under the snap size of 30,
// so 0 is expected.
TEST(SplitterSizeTest, KeepsTheRestAtLeastMinSizeAndSnapsSmallSizesShut) {
  struct Case {
    int proposed, min, max;
    bool snap;
    int want;
  } const cases[] = {
      {209, 30, 582, true, 209},                           // inside the limits
      {31, 30, 582, true, 31},                             // just wider than the snap size
      {30, 30, 582, true, 0},                              // the snap size itself closes
      {5, 30, 582, true, 0},     {-40, 30, 582, true, 0},  // dragged past the edge
      {600, 30, 582, true, 582},                           // the other side keeps 30
      {5, 30, 582, false, 30},                             // without snap: never below MinSize
      {100, 30, 20, true, 0},                              // no room at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitterSize(c.proposed, c.min, c.max, c.snap), c.want)
        << c.proposed << " in [" << c.min << ", " << c.max << "]";
}

// The widths add up to the window: 209 + 7 + 403 = 619, and the heights to 33 + 267 = 300. The
// splitter gives no Align, so the test reads its default. Visible = True shows the window as it is
// built, which the drag line's visibility check needs.
const char* kPaneLayout = R"(object f: TControlsForm
  Left = 10
  Top = 10
  ClientWidth = 619
  ClientHeight = 300
  Visible = True
  object Top1: TPanel
    Left = 0
    Top = 0
    Width = 619
    Height = 33
    Align = alTop
  end
  object Tree1: TPanel
    Left = 0
    Top = 33
    Width = 209
    Height = 267
    Align = alLeft
  end
  object Splitter2: TSplitter
    Left = 209
    Top = 33
    Width = 7
    Height = 267
  end
  object Grid1: TPanel
    Left = 216
    Top = 33
    Width = 403
    Height = 267
    Align = alClient
  end
end
)";

class SplitterTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    Make(kPaneLayout);
    splitter_ = form_->Find<TSplitter>("Splitter2");
    tree_ = form_->Find<TControl>("Tree1");
    grid_ = form_->Find<TControl>("Grid1");
  }
  // Presses on the splitter, moves by dx (in steps) and releases.
  void Drag(int dx, bool release = true) {
    QWidget* w = splitter_->Widget();
    // Any point inside the 7 by 267 splitter would do; the drag is measured from here.
    const QPoint start(3, 100);
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
      // A move with the button held: no button caused the event, but the left one is in the
      // pressed set. Multiplying before dividing makes the last step land exactly on dx: for -1
      // the steps give 0, 0, 0, -1.
      QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(dx * i / steps, 0)),
                       QPointF(w->mapToGlobal(start + QPoint(dx * i / steps, 0))), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w, &move);
    }
    // Without the release the drag stays open, and the caller has to send the release itself.
    if (release) QTest::mouseRelease(w, Qt::LeftButton, {}, start + QPoint(dx, 0));
  }

  TSplitter* splitter_ = nullptr;
  TControl* tree_ = nullptr;
  TControl* grid_ = nullptr;
};

TEST_F(SplitterTest, TheSizeChangesOnTheReleaseWhileAHatchedLineShowsTheNewBorder) {
  EXPECT_EQ(splitter_->Align(), alLeft);
  EXPECT_EQ(splitter_->FindControl(), tree_);
  Drag(-60, false);
  ASSERT_TRUE(splitter_->Dragging());
  ASSERT_NE(splitter_->DragLine(), nullptr);
  EXPECT_TRUE(splitter_->DragLine()->isVisible());
  // 209 - 60 = 149, in the window's client coordinates and with the splitter's own size.
  EXPECT_EQ(splitter_->DragLine()->geometry(), QRect(149, 33, 7, 267));
  EXPECT_EQ(tree_->Width(), 209) << "nothing moves before the release";
  // Relative to the splitter, which has not moved yet, so x is -57.
  QTest::mouseRelease(splitter_->Widget(), Qt::LeftButton, {}, QPoint(3 - 60, 100));
  EXPECT_FALSE(splitter_->Dragging());
  EXPECT_EQ(splitter_->DragLine(), nullptr);
  EXPECT_EQ(tree_->Width(), 149);
  EXPECT_EQ(splitter_->Left(), 149);
  EXPECT_EQ(grid_->Left(), 156);
  EXPECT_EQ(grid_->Width(), 619 - 156);
}

TEST_F(SplitterTest, TheGridKeepsThirtyPixels) {
  // Proposes 209 + 1000 = 1209, which is cut to 582.
  Drag(1000);
  EXPECT_EQ(grid_->Width(), 30);
  EXPECT_EQ(tree_->Width(), 619 - 7 - 30);
}

TEST_F(SplitterTest, DraggingToThirtyOrLessClosesTheTreeAndItCanBeDraggedOutAgain) {
  Drag(-(209 - 31));  // leaves 31: stays open
  EXPECT_EQ(tree_->Width(), 31);
  Drag(-1);  // 30: closes
  EXPECT_EQ(tree_->Width(), 0);
  EXPECT_EQ(splitter_->Left(), 0);
  EXPECT_EQ(grid_->Left(), 7);
  EXPECT_EQ(splitter_->FindControl(), tree_) << "a closed pane is still the splitter's";
  // Drags start from the closed size 0, so this proposes 20, still within the snap size; 120 below
  // is past it.
  Drag(20);  // not far enough: stays closed
  EXPECT_EQ(tree_->Width(), 0);
  Drag(120);
  EXPECT_EQ(tree_->Width(), 120);
  EXPECT_EQ(grid_->Left(), 127);
  Drag(-500);
  EXPECT_EQ(tree_->Width(), 0);
}

TEST_F(SplitterTest, ResizingTheWindowKeepsTheTreeWidth) {
  // Tree and splitter keep their 216 pixels; the grid, being alClient, takes up the whole change.
  form_->SetClientWidth(800);
  EXPECT_EQ(tree_->Width(), 209);
  EXPECT_EQ(grid_->Width(), 800 - 216);
}

}  // namespace
}  // namespace controls_test
