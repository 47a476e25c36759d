/*
 * Keeps pictures of one common size and tells its users when they change. A TChangeLink and its
 * TImageList point at each other: SetImages keeps both sides in step, and whichever is destroyed
 * first removes itself from the other. Changes to the pictures end in Changed, which runs the
 * links' callbacks.
 */
#include "platform/vcl/ImageList.h"

#include <QByteArray>

#include <algorithm>

#include "platform/rtl/Exceptions.h"

// Runs the callback once more if a list is still set, so what the callback uses must still exist.
TChangeLink::~TChangeLink() { SetImages(nullptr); }

void TChangeLink::SetImages(TImageList* list) {
  if (list == list_) return;
  if (list_) {
    auto& links = list_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  list_ = list;
  if (list_) list_->links_.push_back(this);
  // Comes last so that the callback already sees the new list.
  if (onChange_) onChange_();
}

TImageList::~TImageList() {
  // The holders forget the list before it goes.
  const std::vector<TChangeLink*> links = std::move(links_);
  links_.clear();
  for (TChangeLink* link : links) {
    // Cleared before the callback, which could otherwise reach into the list being destroyed.
    link->list_ = nullptr;
    if (link->onChange_) link->onChange_();
  }
}

void TImageList::Changed() {
  // A copy, because a callback may call SetImages and so alter links_ during the loop.
  const std::vector<TChangeLink*> links = links_;
  for (TChangeLink* link : links)
    if (link->onChange_) link->onChange_();
}

void TImageList::SetWidth(int w) {
  if (w == width_) return;
  // At least 1, since AddStrip divides by it. The stored pictures have the old size and are
  // dropped, so a layout must give Width and Height before Bitmap.
  width_ = std::max(1, w);
  Clear();
}

void TImageList::SetHeight(int h) {
  if (h == height_) return;
  height_ = std::max(1, h);
  Clear();
}

int TImageList::Add(const QImage& image) {
  QImage picture = image.convertToFormat(QImage::Format_ARGB32);
  if (picture.width() != width_ || picture.height() != height_)
    picture = picture.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  images_.push_back(picture);
  Changed();
  return Count() - 1;
}

int TImageList::AddStrip(const QImage& strip) {
  if (strip.isNull()) throw EInvalidOperation("Invalid image");
  const int first = Count();
  // Counts whole cells, at least one: with 16 by 16 pictures a 70 by 32 strip gives 4 across and 2
  // down, and the last 6 columns are left out. Indexes run row by row.
  const int across = std::max(1, strip.width() / width_);
  const int down = std::max(1, strip.height() / height_);
  for (int row = 0; row < down; ++row)
    for (int col = 0; col < across; ++col)
      images_.push_back(strip.copy(col * width_, row * height_, width_, height_)
                            .convertToFormat(QImage::Format_ARGB32));
  Changed();
  return first;
}

int TImageList::AddResource(const QString& path) {
  QImage image(path);
  if (image.isNull())
    throw EInvalidOperation(
        FormatS("Invalid image %s", {AnsiString::FromUtf8(path.toStdString())}));
  return AddStrip(image);
}

void TImageList::Clear() {
  if (images_.empty()) return;
  images_.clear();
  Changed();
}

QImage TImageList::Picture(int index) const {
  if (index < 0 || index >= Count()) return {};
  return images_[static_cast<std::size_t>(index)];
}

QIcon TImageList::Icon(int index) const {
  const QImage picture = Picture(index);
  return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

bool TImageList::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "Width") {
    SetWidth(static_cast<int>(v.AsInteger()));
  } else if (name == "Height") {
    SetHeight(static_cast<int>(v.AsInteger()));
  } else if (name == "Bitmap") {
    if (v.kind != TPropValue::Kind::Binary) throw EPropertyError("Invalid property value");
    const QByteArray bytes(v.binary.data(), static_cast<qsizetype>(v.binary.size()));
    // The new bitmap replaces the old pictures; AddStrip alone would append.
    Clear();
    AddStrip(QImage::fromData(bytes));
  } else {
    return TComponent::SetProperty(name, v);
  }
  return true;
}
