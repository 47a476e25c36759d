// bannergen: draws the pictures of the program.
//
//   bannergen --out DIR [--host HOST] [--banner-only]
//
// banner.bmp   235 x 28, 24 bits per pixel, uncompressed, no palette: HOST (the maker's web
//              host of the build's link settings unless given) in letters on white. The file is
//              written byte by byte, so its form does not depend on Qt's image writer.
// setup.png, repair.png, excel.png, exit.png
//              the four 16 x 16 pictures of the menu and tool bar, as pixel art: each motif is
//              a set of pixels chosen by simple geometry, filled in one colour and outlined in
//              a darker one, on a transparent ground.
// toolbar.png the same four side by side (64 x 16), as an image list's bitmap in a layout.
// ledgerdesk-16/32/64.png
//              the application icon: a monitor showing a register, with an asset tag.
#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "resources/LinkSettings.h"

namespace {

constexpr int kBannerWidth = 235;
constexpr int kBannerHeight = 28;

// One row of a bottom-up 24-bit bitmap is padded to a multiple of four bytes.
bool WriteBmp24(const QImage& image, const QString& path) {
  const int w = image.width();
  const int h = image.height();
  const int stride = (w * 3 + 3) / 4 * 4;
  const quint32 pixelBytes = static_cast<quint32>(stride * h);
  QByteArray out;
  auto put16 = [&out](quint32 v) {
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
  };
  auto put32 = [&put16](quint32 v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  out.append("BM");
  put32(14 + 40 + pixelBytes);  // file size
  put32(0);                     // reserved
  put32(14 + 40);               // offset of the pixels
  put32(40);                    // BITMAPINFOHEADER
  put32(static_cast<quint32>(w));
  put32(static_cast<quint32>(h));  // positive: rows bottom-up
  put16(1);                        // planes
  put16(24);                       // bits per pixel
  put32(0);                        // BI_RGB, uncompressed
  put32(pixelBytes);
  put32(3780);  // 96 pixels per inch
  put32(3780);
  put32(0);  // no palette
  put32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = image.pixel(x, y);
      out.append(char(qBlue(p)));
      out.append(char(qGreen(p)));
      out.append(char(qRed(p)));
    }
    for (int pad = w * 3; pad < stride; ++pad) out.append('\0');
  }
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// The host in a bold sans face, as large as fits, dark blue on white.
QImage DrawBanner(const QString& host) {
  QImage image(kBannerWidth, kBannerHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setStyleStrategy(QFont::PreferAntialias);
  for (int px = 20; px >= 6; --px) {
    font.setPixelSize(px);
    p.setFont(font);
    if (p.fontMetrics().horizontalAdvance(host) <= kBannerWidth - 8) break;
  }
  p.setPen(QColor(0x1f, 0x3a, 0x93));
  p.drawText(QRect(0, 0, kBannerWidth, kBannerHeight), Qt::AlignCenter, host);
  return image;
}

// Pixel art on a 16 x 16 grid: a pixel belongs to a shape when its centre does.
using Shape = std::function<bool(double x, double y)>;

void Paint(QImage& image, const Shape& shape, QColor fill, QColor outline) {
  const int n = image.width();
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < n && y < n && shape(x + 0.5, y + 0.5);
  };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (!in(x, y)) continue;
      const bool edge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
      image.setPixelColor(x, y, edge ? outline : fill);
    }
  }
}

bool InRect(double x, double y, double l, double t, double r, double b) {
  return x >= l && x <= r && y >= t && y <= b;
}

// Distance from (x, y) to the segment (ax, ay)-(bx, by).
double ToSegment(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
  t = std::fmax(0, std::fmin(1, t));
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

QImage Blank() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

// A small window: grey frame, white client area, blue title bar with a close box.
QImage DrawSetup() {
  QImage image = Blank();
  Paint(
      image, [](double x, double y) { return InRect(x, y, 1, 2, 15, 14); }, Qt::white,
      QColor(0x70, 0x70, 0x70));
  Paint(
      image, [](double x, double y) { return InRect(x, y, 1, 2, 15, 6); }, QColor(0x2a, 0x5c, 0xd8),
      QColor(0x10, 0x2c, 0x80));
  Paint(
      image, [](double x, double y) { return InRect(x, y, 11, 3, 13, 5); }, Qt::white, Qt::white);
  // Two lines of text in the client area.
  Paint(
      image, [](double x, double y) { return InRect(x, y, 3, 8, 12, 9); }, QColor(0xa0, 0xa0, 0xa0),
      QColor(0xa0, 0xa0, 0xa0));
  Paint(
      image, [](double x, double y) { return InRect(x, y, 3, 11, 9, 12); },
      QColor(0xa0, 0xa0, 0xa0), QColor(0xa0, 0xa0, 0xa0));
  return image;
}

// A wrench lying from bottom left to top right, its open jaw at the top right.
QImage DrawRepair() {
  QImage image = Blank();
  const Shape wrench = [](double x, double y) {
    const bool handle = ToSegment(x, y, 3, 13, 9.5, 6.5) <= 1.6;
    const bool headDisc = std::hypot(x - 11, y - 5) <= 4.2;
    // The jaw: a slot cut from the head towards the top right corner.
    const bool slot = ToSegment(x, y, 11.3, 4.7, 16, 0) <= 1.3;
    return (handle || headDisc) && !slot;
  };
  Paint(image, wrench, QColor(0xe0, 0x20, 0x20), QColor(0x80, 0x00, 0x00));
  return image;
}

// A framed square holding a large teal X.
QImage DrawExcel() {
  QImage image = Blank();
  Paint(
      image, [](double x, double y) { return InRect(x, y, 1, 1, 15, 15); }, Qt::white,
      QColor(0x10, 0x60, 0x58));
  const Shape cross = [](double x, double y) {
    return ToSegment(x, y, 4, 4, 12, 12) <= 1.25 || ToSegment(x, y, 12, 4, 4, 12) <= 1.25;
  };
  const QColor teal(0x08, 0x98, 0x88);
  Paint(image, cross, teal, teal);
  return image;
}

// A black exclamation mark under a red circle with its slash.
QImage DrawExit() {
  QImage image = Blank();
  const QColor black(0x10, 0x10, 0x10);
  Paint(
      image, [](double x, double y) { return InRect(x, y, 7, 3, 9, 9.5); }, black, black);
  Paint(
      image, [](double x, double y) { return InRect(x, y, 7, 11, 9, 13); }, black, black);
  const Shape sign = [](double x, double y) {
    const double d = std::hypot(x - 8, y - 8);
    const bool ring = d >= 5.3 && d <= 7.9;
    const bool slash = d < 6 && ToSegment(x, y, 3.5, 3.5, 12.5, 12.5) <= 1.1;
    return ring || slash;
  };
  const QColor red(0xe0, 0x10, 0x10);
  Paint(image, sign, red, red);
  return image;
}

// The icon: a monitor with a blue screen listing rows of a register, and a yellow asset tag.
QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);
  p.setPen(QPen(QColor(0x30, 0x30, 0x38), 2));
  p.setBrush(QColor(0x58, 0x5c, 0x68));
  p.drawRoundedRect(QRectF(4, 6, 56, 40), 4, 4);   // case
  p.drawRect(QRectF(26, 46, 12, 7));               // neck
  p.drawRoundedRect(QRectF(16, 53, 32, 6), 2, 2);  // foot
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2a, 0x6c, 0xe0));
  p.drawRect(QRectF(9, 11, 46, 30));  // screen
  p.setBrush(QColor(0xf0, 0xf4, 0xff));
  for (int row = 0; row < 4; ++row) p.drawRect(QRectF(13, 15 + row * 7, 30, 3.5));
  // The tag, hanging at the lower right corner.
  QPainterPath tag;
  tag.moveTo(40, 30);
  tag.lineTo(56, 30);
  tag.lineTo(62, 38);
  tag.lineTo(56, 46);
  tag.lineTo(40, 46);
  tag.closeSubpath();
  p.setPen(QPen(QColor(0x8a, 0x60, 0x00), 2));
  p.setBrush(QColor(0xff, 0xc8, 0x30));
  p.drawPath(tag);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(55, 38), 2.5, 2.5);
  return image;
}

bool Save(const QImage& image, const QString& path) {
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "bannergen: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QString out;
  QString host = QString::fromUtf8(links::utf8::kMakerWebHost);
  bool bannerOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      out = QString::fromLocal8Bit(argv[++i]);
    } else if (a == "--host" && i + 1 < argc) {
      host = QString::fromUtf8(argv[++i]);
    } else if (a == "--banner-only") {
      bannerOnly = true;
    } else {
      std::fprintf(stderr, "usage: bannergen --out DIR [--host HOST] [--banner-only]\n");
      return 2;
    }
  }
  if (out.isEmpty()) {
    std::fprintf(stderr, "usage: bannergen --out DIR [--host HOST] [--banner-only]\n");
    return 2;
  }
  if (!WriteBmp24(DrawBanner(host), out + "/banner.bmp")) {
    std::fprintf(stderr, "bannergen: cannot write %s/banner.bmp\n", qPrintable(out));
    return 1;
  }
  if (bannerOnly) return 0;
  const QImage tools[] = {DrawSetup(), DrawRepair(), DrawExcel(), DrawExit()};
  const char* names[] = {"setup", "repair", "excel", "exit"};
  QImage strip(64, 16, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    ok = ok && Save(tools[i], out + "/" + names[i] + ".png");
    p.drawImage(16 * i, 0, tools[i]);
  }
  p.end();
  ok = ok && Save(strip, out + "/toolbar.png");
  for (int size : {16, 32, 64}) {
    ok = ok && Save(DrawIcon(size), out + QStringLiteral("/ledgerdesk-%1.png").arg(size));
  }
  return ok ? 0 : 1;
}
