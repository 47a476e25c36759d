// The main window's controls: the menu bar with pictures and literal captions, the cool bar
// band with its tool bar, and tool buttons that run their handler on the press.
#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "platform/vcl/CoolBar.h"
#include "platform/vcl/ImageList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ToolBar.h"
#include "tests/platform/vcl/controls_support.h"

namespace controls_test {
namespace {

// Four 16 x 16 pictures side by side, one colour each, as a PNG in layout binary form.
std::string StripPng() {
  QImage strip(64, 16, QImage::Format_ARGB32);
  // A different colour for each index, so one pixel of an icon tells which picture was used: 0
  // blue, 1 red, 2 dark cyan, 3 black.
  const QColor colours[] = {Qt::blue, Qt::red, Qt::darkCyan, Qt::black};
  // Picture i fills the columns from i * 16 to i * 16 + 15, so picture 1 covers 16 to 31.
  for (int i = 0; i < 4; ++i)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) strip.setPixelColor(i * 16 + x, y, colours[i]);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  strip.save(&buffer, "PNG");
  return Hex(bytes);
}

// The layout names MainMenu1, ImageList1 and the menu items before the objects themselves appear,
// so loading it also exercises references that can be resolved only later. ToolButton1 and
// ToolButton4 carry nothing but a position and a menu item, while ToolButton2 has its own caption,
// hint, picture and handler. N5 has neither picture nor handler.
std::string MainLayout() {
  return std::string(R"(object f: TControlsForm
  Left = 10
  Top = 10
  ClientWidth = 619
  ClientHeight = 390
  Menu = MainMenu1
  Visible = True
  object CoolBar1: TCoolBar
    Left = 0
    Top = 0
    Width = 619
    Height = 33
    Bands = <
      item
        Control = ToolBar1
        ImageIndex = -1
        Width = 615
      end>
    object ToolBar1: TToolBar
      Left = 9
      Top = 0
      Width = 602
      Height = 25
      ButtonHeight = 22
      ButtonWidth = 23
      Caption = 'ToolBar1'
      Images = ImageList1
      ParentShowHint = False
      ShowHint = True
      TabOrder = 0
      object ToolButton1: TToolButton
        Left = 0
        Top = 2
        MenuItem = setup
      end
      object ToolButton2: TToolButton
        Left = 23
        Top = 2
        Caption = '维修记录'
        Hint = '维修记录'
        ImageIndex = 1
        OnClick = Clicked
      end
      object ToolButton4: TToolButton
        Left = 46
        Top = 2
        MenuItem = abortm
      end
    end
  end
  object MainMenu1: TMainMenu
    AutoHotkeys = maManual
    Images = ImageList1
    Left = 8
    Top = 176
    object N1: TMenuItem
      Caption = ' 系统'
      object setup: TMenuItem
        Caption = '基本数据'
        Hint = '基本数据'
        ImageIndex = 0
        OnClick = Clicked
      end
      object N6: TMenuItem
        Caption = '-'
      end
      object abortm: TMenuItem
        Caption = '退出'
        Hint = '退出'
        ImageIndex = 3
        OnClick = Clicked
      end
    end
    object N3: TMenuItem
      Caption = '帮助'
      object N5: TMenuItem
        Caption = '求助'
      end
    end
  end
  object ImageList1: TImageList
    Left = 40
    Top = 176
    Bitmap = {)") +
         StripPng() + R"(}
  end
end
)";
}

class MenuToolBarTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    Make(MainLayout());
  }
  // Goes from the component to the Qt widget behind it. The cast is unchecked and relies on a tool
  // button component being backed by a QToolButton.
  QToolButton* Button(const char* name) {
    return static_cast<QToolButton*>(form_->Find<TToolButton>(name)->Widget());
  }
  // The form's widget must be a QMainWindow. QMainWindow creates an empty menu bar when it has
  // none, so the tests check the number of menus and not the pointer.
  QMenuBar* Bar() { return static_cast<QMainWindow*>(form_->Widget())->menuBar(); }
  // Samples near the middle of a 16 x 16 icon, away from the edges. An icon that should be missing
  // is tested with isNull() instead, as it has no pixel to read.
  QColor IconColour(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); }
};

TEST_F(MenuToolBarTest, TheMenuBarShowsTheCaptionsAsWrittenWithTheirPictures) {
  const QList<QAction*> menus = Bar()->actions();
  ASSERT_EQ(menus.size(), 2);
  // The leading space belongs to the caption and must not be trimmed.
  EXPECT_EQ(menus[0]->text(), QString::fromUtf8(" 系统"));
  EXPECT_EQ(menus[1]->text(), QString::fromUtf8("帮助"));
  const QList<QAction*> items = menus[0]->menu()->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), QString::fromUtf8("基本数据"));
  // A caption of a single dash makes a separator.
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(items[2]->text(), QString::fromUtf8("退出"));
  EXPECT_EQ(IconColour(items[0]->icon()), QColor(Qt::blue));
  EXPECT_EQ(IconColour(items[2]->icon()), QColor(Qt::black));
  // This item sets no ImageIndex, so it gets no picture even though its menu has an image list.
  EXPECT_TRUE(menus[1]->menu()->actions()[0]->icon().isNull());
  for (QAction* a : items) EXPECT_TRUE(a->shortcut().isEmpty());
}

// The first trigger reaches setup, which has a handler. The second reaches N5, which has none, so
// the log still holds one entry.
TEST_F(MenuToolBarTest, ChoosingAnItemRunsItsHandlerAndAnItemWithoutOneDoesNothing) {
  Bar()->actions()[0]->menu()->actions()[0]->trigger();
  Bar()->actions()[1]->menu()->actions()[0]->trigger();
  EXPECT_EQ(form_->log, (std::vector<std::string>{"click setup"}));
}

// QToolButton normally reports a click on the release, so the log is compared after the press and
// again after the release. An action that ran on both would add a second entry and fail the later
// check.
TEST_F(MenuToolBarTest, AToolButtonRunsItsHandlerOnThePressNotOnTheRelease) {
  struct Case {
    const char* button;
    Qt::MouseButton mouse;
    std::vector<std::string> afterPress;
  };
  // Buttons tied to a menu item log the item's name, not their own, because the item's handler
  // runs with the item as sender. The right mouse button must run nothing.
  const Case cases[] = {
      {"ToolButton1", Qt::LeftButton, {"click setup"}},        // stands for the menu item
      {"ToolButton2", Qt::LeftButton, {"click ToolButton2"}},  // its own handler
      {"ToolButton4", Qt::LeftButton, {"click abortm"}},
      {"ToolButton1", Qt::RightButton, {}},
  };
  for (const Case& c : cases) {
    form_->log.clear();
    QTest::mousePress(Button(c.button), c.mouse, {}, QPoint(10, 10));
    EXPECT_EQ(form_->log, c.afterPress) << c.button;
    QTest::mouseRelease(Button(c.button), c.mouse, {}, QPoint(10, 10));
    EXPECT_EQ(form_->log, c.afterPress) << c.button << ": the release runs nothing more";
  }
  form_->Find<TToolButton>("ToolButton2")->SetEnabled(false);
  form_->log.clear();
  // A full click on the disabled button, press and release, must leave the log empty.
  QTest::mouseClick(Button("ToolButton2"), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(form_->log.empty());
}

TEST_F(MenuToolBarTest, AToolButtonCarriesItsItemsCaptionHintAndPicture) {
  QToolButton* b1 = Button("ToolButton1");
  // The layout gives this button no caption, hint or picture; the three come from the menu item
  // setup.
  EXPECT_EQ(b1->text(), QString::fromUtf8("基本数据"));
  EXPECT_EQ(b1->toolTip(), QString::fromUtf8("基本数据"));
  // The text is set but not drawn; it still serves as the name that accessibility tools read.
  EXPECT_EQ(b1->toolButtonStyle(), Qt::ToolButtonIconOnly);
  EXPECT_EQ(IconColour(b1->icon()), QColor(Qt::blue));
  EXPECT_EQ(IconColour(Button("ToolButton2")->icon()), QColor(Qt::red));
  EXPECT_EQ(IconColour(Button("ToolButton4")->icon()), QColor(Qt::black));
  EXPECT_FALSE(b1->autoRaise()) << "buttons are not flat";
  // A press must not take the keyboard focus away from the control the user is working in.
  EXPECT_EQ(b1->focusPolicy(), Qt::NoFocus);
  auto* tb = form_->Find<TToolButton>("ToolButton2");
  // The layout gives a position but no size. The width 23 and height 22 come from the tool bar's
  // ButtonWidth and ButtonHeight.
  EXPECT_EQ(tb->BoundsRect(), QRect(23, 2, 23, 22));
  // The Qt widget must agree with the component about the place, or clicks would land elsewhere.
  EXPECT_EQ(Button("ToolButton2")->geometry(), QRect(23, 2, 23, 22));
  // The button does not set ShowHint itself and takes it from the tool bar.
  EXPECT_TRUE(tb->EffectiveShowHint());
}

TEST_F(MenuToolBarTest, TheBandHoldsTheToolBarAfterItsGripAndFollowsTheWidth) {
  auto* bar = form_->Find<TToolBar>("ToolBar1");
  auto* cool = form_->Find<TCoolBar>("CoolBar1");
  EXPECT_EQ(cool->BoundsRect(), QRect(0, 0, 619, 33));
  // The 9 pixels on the left are the room for the grip.
  EXPECT_EQ(bar->Left(), 9);
  EXPECT_EQ(bar->Width(), 602);
  EXPECT_EQ(bar->Height(), 25);
  // Widening the form by 100 widens both bars by 100. The tool bar stays 17 narrower than the cool
  // bar: 619 - 602 before and 719 - 702 after.
  form_->SetClientWidth(719);
  EXPECT_EQ(cool->Width(), 719);
  EXPECT_EQ(bar->Width(), 702);
  EXPECT_NE(qobject_cast<QToolBar*>(bar->Widget()), nullptr);
}

// Buttons and menu items hold an index into the list, so a changed list must show at once without
// the layout being loaded again.
TEST_F(MenuToolBarTest, PicturesFollowTheImageListAndItsEnd) {
  auto* images = form_->Find<TImageList>("ImageList1");
  ASSERT_EQ(images->Count(), 4);
  images->Clear();
  QImage green(16, 16, QImage::Format_ARGB32);
  green.fill(Qt::green);
  images->Add(green);
  // The list now has one picture. Index 0 shows the new green one, and index 1 points past the end
  // and shows nothing.
  EXPECT_EQ(IconColour(Button("ToolButton1")->icon()), QColor(Qt::green));
  EXPECT_TRUE(Button("ToolButton2")->icon().isNull());
  EXPECT_THROW(images->AddResource(":/no/such/picture.png"), EInvalidOperation);
  // The list goes before the menu and the tool bar that use it. Both must let go of it and drop
  // their pictures, or they would keep a dangling pointer.
  delete images;
  EXPECT_TRUE(Button("ToolButton1")->icon().isNull());
  EXPECT_TRUE(Bar()->actions()[0]->menu()->actions()[0]->icon().isNull());
}

// What screen readers and outside tests read: a tool button's name is its caption and its
// description the hint; the menus are menu items.
TEST_F(MenuToolBarTest, TheControlsAreReadableOnTheAccessibilityBus) {
  // The interface is what Qt hands to assistive tools, so no running screen reader is needed for
  // these checks.
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Button("ToolButton1"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->role(), QAccessible::Button);
  EXPECT_EQ(button->text(QAccessible::Name), QString::fromUtf8("基本数据"));
  // Caption and hint are the same text in this layout, so name and description are expected to be
  // equal.
  EXPECT_EQ(button->text(QAccessible::Description), QString::fromUtf8("基本数据"));
  QAccessibleInterface* bar =
      QAccessible::queryAccessibleInterface(form_->Find<TToolBar>("ToolBar1")->Widget());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role(), QAccessible::ToolBar);
  QAccessibleInterface* menuBar = QAccessible::queryAccessibleInterface(Bar());
  ASSERT_NE(menuBar, nullptr);
  // Stops the test on a wrong count, since the children are indexed below.
  ASSERT_EQ(menuBar->childCount(), 2);
  EXPECT_EQ(menuBar->child(0)->role(), QAccessible::MenuItem);
  EXPECT_EQ(menuBar->child(0)->text(QAccessible::Name), QString::fromUtf8(" 系统"));
}

// The strip is 48 pixels wide and a cell 16, which gives three pictures.
TEST(ImageListTest, AStripIsCutIntoCellsOfTheListsSize) {
  TImageList list(nullptr);
  QImage strip(48, 16, QImage::Format_ARGB32);
  strip.fill(Qt::white);
  // Column 19 of the strip lies in the second cell, at that cell's column 3.
  strip.setPixelColor(16 + 3, 5, Qt::red);
  // The return value is the index of the first picture added, 0 here because the list was empty.
  EXPECT_EQ(list.AddStrip(strip), 0);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Picture(1).size(), QSize(16, 16));
  EXPECT_EQ(list.Picture(1).pixelColor(3, 5), QColor(Qt::red));
  // Index 3 is one past the end. An index outside the list, including the layout's -1 for "no
  // picture", gives a null picture and not an error.
  EXPECT_TRUE(list.Picture(3).isNull());
  EXPECT_TRUE(list.Picture(-1).isNull());
  EXPECT_TRUE(list.Icon(-1).isNull());
}

}  // namespace
}  // namespace controls_test
