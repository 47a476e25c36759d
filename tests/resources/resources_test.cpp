// The link settings and links, the operation that opens a link, and the compiled-in pictures.
#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "resources/Links.h"
#include "resources/Pictures.h"

namespace {

TEST(Links, WebLinkIsTheAddressOfTheHost) {
  EXPECT_EQ(links::WebLink(), links::MakerWebAddress());
  const std::string address = links::MakerWebAddress().bytes();
  const auto scheme = address.find("://");
  ASSERT_NE(scheme, std::string::npos);
  EXPECT_EQ(AnsiString(address.substr(scheme + 3)), links::MakerWebHost());
}

TEST(Links, MailLinkIsTheSchemeThenTheAddress) {
  EXPECT_EQ(links::MailLink(), AnsiString("mailto:") + links::AuthorMail());
  EXPECT_NE(links::AuthorMail().bytes().find('@'), std::string::npos);
  // In a mailto link a "?" starts header fields such as a subject, so its absence keeps the link
  // to the bare address.
  EXPECT_EQ(links::AuthorMail().bytes().find('?'), std::string::npos);
  EXPECT_FALSE(links::AuthorName().IsEmpty());
}

TEST(Links, OpenLinkMakesOneDefaultRequestForTheWindow) {
  shell::RecordingOpener rec(/*accept=*/false);  // a failure is not reported either
  QWidget window;
  OpenLink(&window, links::MailLink());
  ASSERT_EQ(rec.Requests().size(), 1u);
  EXPECT_EQ(rec.Requests()[0].owner, &window);
  EXPECT_EQ(rec.Requests()[0].file, links::MailLink());
  EXPECT_EQ(rec.Requests()[0].showCmd, SW_SHOWNORMAL);
}

// Reads four bytes, least significant first, so at + 3 must lie inside the array. The uint8_t
// casts come first because char may be signed: the byte 0xEB would otherwise widen to 0xFFFFFFEB
// instead of 235.
std::uint32_t Le32(const QByteArray& b, int at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

TEST(Pictures, BannerIsAnUncompressed24BitBitmapOfLettersOnWhite) {
  QFile f(QString::fromLatin1(pictures::kBanner));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  // 14 bytes of file header and 40 of info header. Stopping here on a shorter file keeps the fixed
  // offsets below, up to byte 49, within the data.
  ASSERT_GE(b.size(), 54);
  EXPECT_EQ(b.left(2), QByteArray("BM"));
  EXPECT_EQ(Le32(b, 18), 235u);                                   // width
  EXPECT_EQ(Le32(b, 22), 28u);                                    // height
  EXPECT_EQ(std::uint8_t(b[28]) | std::uint8_t(b[29]) << 8, 24);  // bits per pixel
  EXPECT_EQ(Le32(b, 30), 0u);                                     // BI_RGB
  EXPECT_EQ(Le32(b, 46), 0u);                                     // no palette
  EXPECT_EQ(Le32(b, 10), 54u);                                    // pixels follow the headers

  const QImage image = QImage::fromData(b, "BMP");
  ASSERT_EQ(image.size(), QSize(235, 28));
  EXPECT_FALSE(image.hasAlphaChannel());
  int dark = 0;
  for (int y = 0; y < image.height(); ++y) {
    // Each comparison adds 1 for a pixel darker than mid-grey.
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  }
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(234, 27), qRgb(255, 255, 255));
  EXPECT_GT(dark, 200);  // there is lettering
}

TEST(Pictures, ToolBarPicturesAre16By16OnATransparentGround) {
  for (const char* path : pictures::kToolBar) {
    const QImage image(QString::fromLatin1(path));
    ASSERT_FALSE(image.isNull()) << path;
    EXPECT_EQ(image.size(), QSize(16, 16)) << path;
    EXPECT_TRUE(image.hasAlphaChannel()) << path;
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << path;
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
      // Counts only fully opaque pixels, out of 256; partly transparent edges do not count.
      for (int x = 0; x < 16; ++x) opaque += qAlpha(image.pixel(x, y)) == 255;
    }
    EXPECT_GT(opaque, 30) << path;
  }
}

TEST(Pictures, StripHoldsTheFourPicturesInOrder) {
  const QImage strip(QString::fromLatin1(pictures::kToolBarStrip));
  ASSERT_EQ(strip.size(), QSize(64, 16));
  for (int i = 0; i < 4; ++i) {
    // QImage equality also compares the pixel format, so both sides are brought to ARGB32 first.
    const QImage one =
        QImage(QString::fromLatin1(pictures::kToolBar[i])).convertToFormat(QImage::Format_ARGB32);
    // Picture i fills columns 16 * i to 16 * i + 15; the last, i = 3, covers 48 to 63.
    EXPECT_EQ(strip.copy(16 * i, 0, 16, 16).convertToFormat(QImage::Format_ARGB32), one) << i;
  }
}

TEST(Pictures, ApplicationIconHasItsSizes) {
  const QIcon icon = pictures::ApplicationIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes().size(), 3);
  // QIcon scales pixmaps down but not up, so a full 32 by 32 result needs a source at least that
  // large.
  EXPECT_EQ(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));
}

}  // namespace
