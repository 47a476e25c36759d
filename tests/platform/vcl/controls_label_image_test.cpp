// Labels, pictures, panels and buttons as the banner and the about window use them.
#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/vcl/Button.h"
#include "platform/vcl/Image.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/MonitorPlacement.h"
#include "platform/vcl/Panel.h"
#include "tests/platform/vcl/controls_support.h"

namespace controls_test {
namespace {

// White with one red pixel at the top left, so a test can tell from single pixels where the
// picture was drawn.
QByteArray Bmp(int w, int h) {
  QImage image(w, h, QImage::Format_RGB888);
  image.fill(Qt::white);
  image.setPixelColor(0, 0, Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes;
}

// The layout form of a bitmap: class name with its length, four-byte size, the file.
QByteArray BitmapPictureData(const QByteArray& bmp) {
  // The leading byte 7 is the length of "TBitmap". The escape ends there because T is not a hex
  // digit.
  QByteArray data("\x07TBitmap");
  const quint32 n = static_cast<quint32>(bmp.size());
  // Lowest byte first: a size of 300, which is 0x12C, is written as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) data.append(static_cast<char>((n >> (8 * i)) & 0xFF));
  return data + bmp;
}

// The picture is 235 x 28 but its image control is 329 x 23, so stretched and unstretched drawing
// give different rectangles. Label1 has no click handler and no hint, and its caption holds a
// doubled ampersand and tags, which makes it the counterpart to Label3 in the tests below.
std::string BannerLayout() {
  return R"(object f: TControlsForm
  Left = 10
  Top = 10
  ClientWidth = 619
  ClientHeight = 200
  Visible = True
  object Panel1: TPanel
    Left = 0
    Top = 0
    Width = 619
    Height = 33
    Align = alTop
    Alignment = taLeftJustify
    Caption = '  '
    TabOrder = 2
    object Image1: TImage
      Left = 7
      Top = 3
      Width = 329
      Height = 23
      Picture.Data = {)" +
         Hex(BitmapPictureData(Bmp(235, 28))) + R"(}
      Stretch = True
      Visible = False
      OnClick = Clicked
    end
    object Button1: TButton
      Left = 1
      Top = 2
      Width = 153
      Height = 25
      Caption = 'www.example.com '
      Font.Charset = GB2312_CHARSET
      Font.Color = clHotLight
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = [fsUnderline]
      ParentFont = False
      TabOrder = 0
      OnClick = Clicked
    end
  end
  object Label3: TLabel
    Left = 80
    Top = 128
    Width = 192
    Height = 16
    Hint = 'Mailto Example Author'
    Caption = 'author@example.org'
    Font.Charset = GB2312_CHARSET
    Font.Color = clBlue
    Font.Height = -16
    Font.Name = '宋体'
    Font.Style = [fsUnderline]
    ParentFont = False
    ParentShowHint = False
    ShowHint = True
    OnClick = Clicked
  end
  object Label1: TLabel
    Left = 80
    Top = 24
    Width = 224
    Height = 16
    Caption = 'a && b <b>c</b>'
  end
end
)";
}

class BannerTest : public ControlsTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before the form is built from the layout; each test then gets a
    // form of its own.
    ControlsTest::SetUp();
    Make(BannerLayout());
  }
};

TEST_F(BannerTest, ThePictureIsStretchedOverTheWholeImage) {
  auto* image = form_->Find<TImage>("Image1");
  EXPECT_FALSE(image->Widget()->isVisible()) << "hidden as the layout says";
  EXPECT_TRUE(form_->Find<TButton>("Button1")->Widget()->isVisible());
  EXPECT_EQ(image->Picture().size(), QSize(235, 28));
  // The rectangle is in the control's own coordinates. Stretched, it is the control's size; after
  // SetStretch(false) below it is the picture's size, even though 28 rows are more than the
  // control's 23.
  EXPECT_EQ(image->PictureRect(), QRect(0, 0, 329, 23));
  image->Show();
  const QImage shown = image->Widget()->grab().toImage();
  EXPECT_EQ(shown.size(), QSize(329, 23));
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red)) << "drawn from the top left corner";
  // The last pixel of the 329 x 23 area. White here shows that the picture reaches the far corner
  // and is not just 235 pixels wide.
  EXPECT_EQ(shown.pixelColor(328, 22), QColor(Qt::white));
  image->SetStretch(false);
  EXPECT_EQ(image->PictureRect(), QRect(0, 0, 235, 28));
}

TEST_F(BannerTest, ClicksOnThePictureTheButtonAndTheLabelRunTheirHandlersOnce) {
  auto* image = form_->Find<TImage>("Image1");
  // The layout hides the image, so it has to be shown before it can be clicked.
  image->Show();
  QTest::mouseClick(image->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(form_->Find<TButton>("Button1")->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(form_->Find<TLabel>("Label3")->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(form_->Find<TLabel>("Label1")->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
  // Four clicks but three entries: Label1 has no handler. Comparing the whole list also catches a
  // handler that runs twice.
  EXPECT_EQ(form_->log,
            (std::vector<std::string>{"click Image1", "click Button1", "click Label3"}));
  form_->log.clear();
  // Only a release over the control is a click.
  QWidget* label = form_->Find<TLabel>("Label3")->Widget();
  // Positions are relative to the label, so x = -50 is a release well to its left.
  QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(-50, 5));
  EXPECT_TRUE(form_->log.empty());
}

TEST_F(BannerTest, TheButtonShowsItsCaptionInItsOwnFont) {
  auto* b = static_cast<QPushButton*>(form_->Find<TButton>("Button1")->Widget());
  // The caption's trailing space is kept.
  EXPECT_EQ(b->text(), QString("www.example.com "));
  EXPECT_TRUE(b->font().underline());
  EXPECT_EQ(b->palette().color(QPalette::ButtonText), ColorToQColor(clHotLight));
}

TEST_F(BannerTest, LabelsShowPlainTextSizedToItAndTheirHint) {
  auto* label3 = form_->Find<TLabel>("Label3");
  auto* q3 = static_cast<QLabel*>(label3->Widget());
  EXPECT_EQ(q3->text(), QString("author@example.org"));
  EXPECT_TRUE(q3->font().underline());
  EXPECT_EQ(q3->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(q3->toolTip(), QString("Mailto Example Author"));
  // The layout asks for a width of 192, but the label sizes itself to its text. Its left edge
  // stays at 80, so the change of width happens on the right.
  EXPECT_EQ(label3->Width(), q3->sizeHint().width()) << "AutoSize";
  EXPECT_EQ(label3->Left(), 80);

  auto* q1 = static_cast<QLabel*>(form_->Find<TLabel>("Label1")->Widget());
  // A doubled ampersand stands for one literal ampersand, and the tags stay visible as characters.
  EXPECT_EQ(q1->text(), QString("a & b <b>c</b>"));
  // QLabel guesses the format by default and could take the tags for markup, so plain text has to
  // be set.
  EXPECT_EQ(q1->textFormat(), Qt::PlainText);
  EXPECT_TRUE(q1->toolTip().isEmpty());
}

TEST_F(BannerTest, TheBannerPanelIsRaisedAndShowsNoTextOfItsOwn) {
  auto* panel = form_->Find<TPanel>("Panel1");
  EXPECT_EQ(panel->BevelOuter(), bvRaised);
  EXPECT_EQ(panel->BevelInner(), bvNone);
  EXPECT_EQ(panel->Alignment(), taLeftJustify);
  EXPECT_EQ(panel->BoundsRect(), QRect(0, 0, 619, 33));
  const QImage shown = panel->Widget()->grab().toImage();
  const QColor face = ColorToQColor(clBtnFace);
  // The image ends at x = 7 + 329 = 336 and the button at 154, so x = 500 shows the panel's own
  // surface.
  EXPECT_EQ(shown.pixelColor(500, 16), face) << "right of the buttons";
  // Column 618 is the last of the 619, where the raised edge is drawn.
  EXPECT_NE(shown.pixelColor(618, 16), face) << "the bevel";
}

TEST(PictureDataTest, ReadsTheBitmapFrameAndPlainImageFiles) {
  const QByteArray bmp = Bmp(3, 2);
  const QByteArray framed = BitmapPictureData(bmp);
  // Pointer and size are passed together because the size field contains zero bytes, at which a
  // plain C string would end.
  EXPECT_EQ(ImageFromPictureData(std::string_view(framed.data(), framed.size())).size(),
            QSize(3, 2));
  EXPECT_EQ(ImageFromPictureData(std::string_view(bmp.data(), bmp.size())).size(), QSize(3, 2));
  EXPECT_TRUE(ImageFromPictureData("\x07TBitmap\x01\x00\x00\x00x").isNull());
  EXPECT_TRUE(ImageFromPictureData("").isNull());
  TImage image(nullptr);
  // The free function answers unreadable data with a null image, while the component raises an
  // error.
  EXPECT_THROW(image.LoadPictureData("not a picture"), EInvalidOperation);
}

// The window keeps its offset from the corner of the monitor it was designed on, and that offset
// is applied to the active window's monitor. With no active window or a single monitor it stays
// where it was designed.
TEST(MonitorPlacementTest, ASecondaryWindowGoesToTheActiveWindowsMonitor) {
  // Side by side, the second starting at x = 1920 and both narrower and lower than the first, so a
  // window that fits the first can overhang the second.
  const std::vector<QRect> two = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  const QRect about(236, 137, 544, 375);
  struct Case {
    const char* what;
    std::vector<QRect> monitors;
    std::optional<QRect> active;
    QRect designed;
    QPoint want;
  } const cases[] = {
      {"same monitor", two, QRect(100, 100, 627, 436), about, QPoint(236, 137)},
      {"no active window", two, std::nullopt, about, QPoint(236, 137)},
      {"one monitor", {two[0]}, QRect(100, 100, 627, 436), about, QPoint(236, 137)},
      {"active on the second", two, QRect(2000, 100, 627, 436), about, QPoint(1920 + 236, 137)},
      {"pulled back at the right and bottom", two, QRect(2000, 100, 627, 436),
       QRect(1000, 900, 544, 375), QPoint(1920 + 1280 - 544, 1024 - 375)},
      {"from the second back to the first", two, QRect(10, 10, 627, 436),
       QRect(1920 + 100, 50, 544, 375), QPoint(100, 50)},
  };
  // In the pulled-back case the offset (1000, 900) gives (2920, 900) on the second monitor. The
  // window would end at 3464 and 1275, past 3200 and 1024, so it moves to (2656, 649). In the way
  // back, 2020 - 1920 leaves x = 100.
  for (const Case& c : cases)
    EXPECT_EQ(PlaceOnActiveMonitor(c.designed, c.monitors, c.active), c.want) << c.what;
}

}  // namespace
}  // namespace controls_test
