// TImage: a picture over a painted QWidget.
//
// The layout gives the picture as `Picture.Data`: the picture's class name with its length in
// front ("\x07TBitmap"), then for a bitmap a four-byte little-endian size and the bitmap
// file; data without that frame is read as an image file (BMP, PNG). With Stretch the picture
// fills the whole control without keeping its proportions; otherwise it stands at its own
// size at the top left (or centred with Center). OnClick runs on a left click.
#pragma once

#include <string_view>

#include <QImage>

#include "platform/vcl/Controls.h"

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  const char* ClassName() const override { return "TImage"; }

  const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture);
  // Reads picture data as a layout stores it; EInvalidGraphic... as EInvalidOperation when
  // the data hold no picture that can be read.
  void LoadPictureData(std::string_view data);

  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);
  bool Center() const { return center_; }
  void SetCenter(bool on);

  // Where the picture is drawn within the control.
  QRect PictureRect() const;

  bool SetProperty(const std::string& name, const TPropValue& value) override;

 private:
  QImage picture_;
  bool stretch_ = false;
  bool center_ = false;
};

// The image inside layout picture data (see TImage); a null image when there is none.
QImage ImageFromPictureData(std::string_view data);
