/*
 * Decodes the picture bytes of a layout into a QImage and paints it inside a control. TImage holds
 * the picture and its options, and their setters ask the widget for a repaint; ImageWidget keeps
 * only a pointer back and reads picture and rectangle afresh at every paint.
 */
#include "platform/vcl/Image.h"

#include <QPainter>

#include <cctype>

#include "platform/rtl/Exceptions.h"

namespace {
class ImageWidget : public QWidget {
 public:
  explicit ImageWidget(TImage* image) : image_(image) {}
  void Detach() { image_ = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!image_ || image_->Picture().isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(image_->PictureRect(), image_->Picture());
  }

 private:
  TImage* image_;
};

QImage FromBytes(std::string_view bytes) {
  return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                          static_cast<int>(bytes.size()));
}
}  // namespace

QImage ImageFromPictureData(std::string_view data) {
  // "\x07TBitmap" + size + file, or another picture class + its file.
  if (!data.empty()) {
    // A frame needs a length byte, then a name of that many letters or digits that starts with T.
    // A bare file fails this: BMP starts with "BM" and PNG with 0x89 "P", so the second byte is no
    // T.
    const std::size_t n = static_cast<unsigned char>(data[0]);
    bool framed = n > 0 && n + 1 <= data.size() && data[1] == 'T';
    for (std::size_t i = 1; framed && i <= n; ++i)
      framed = std::isalnum(static_cast<unsigned char>(data[i])) != 0;
    if (framed) {
      const std::string_view cls = data.substr(1, n);
      std::string_view rest = data.substr(n + 1);
      if (cls == "TBitmap" && rest.size() >= 4) {
        std::uint32_t size = 0;
        // The highest byte is taken first, so the bytes 36 04 00 00 give 0x436 = 1078. When the
        // size exceeds the data, substr stops at the end.
        for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(rest[i]);
        rest = rest.substr(4, size);
      }
      QImage image = FromBytes(rest);
      if (!image.isNull()) return image;
    }
  }
  // Also reached when a seeming frame held no readable image.
  return FromBytes(data);
}

TImage::TImage(TComponent* owner) : TControl(owner, new ImageWidget(this)) {
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
  // The widget may still paint after this point, and must then find no TImage.
  if (auto* w = static_cast<ImageWidget*>(Widget())) w->Detach();
}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  if (Widget()) Widget()->update();
}

void TImage::LoadPictureData(std::string_view data) {
  QImage image = ImageFromPictureData(data);
  // Thrown before SetPicture, so the old picture stays.
  if (image.isNull()) throw EInvalidOperation("Bitmap image is not valid");
  SetPicture(image);
}

void TImage::SetStretch(bool on) {
  stretch_ = on;
  if (Widget()) Widget()->update();
}

void TImage::SetCenter(bool on) {
  center_ = on;
  if (Widget()) Widget()->update();
}

QRect TImage::PictureRect() const {
  const QRect area(0, 0, Width(), Height());
  if (stretch_ || picture_.isNull()) return area;
  QRect r(QPoint(0, 0), picture_.size());
  // A picture 32 pixels wide in a control of 105 starts at x = 37; one wider than the control gets
  // a negative start and is cut on both sides.
  if (center_) r.moveCenter(area.center());
  return r;
}

bool TImage::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "Picture.Data") {
    if (v.kind != TPropValue::Kind::Binary) throw EPropertyError("Invalid property value");
    LoadPictureData(v.binary);
  } else if (name == "Stretch") {
    SetStretch(v.AsBoolean());
  } else if (name == "Center") {
    SetCenter(v.AsBoolean());
  } else {
    return TControl::SetProperty(name, v);
  }
  return true;
}
