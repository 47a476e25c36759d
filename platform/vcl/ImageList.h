// TImageList: pictures of one size (16 x 16 unless the layout says otherwise) that menus and
// tool bars show by index.
//
// Pictures come from the layout's `Bitmap` binary data (the bytes of an image file, BMP or
// PNG, holding the pictures side by side, left to right and then row by row) or from the
// program (Add, AddResource: a compiled-in picture by its resource path). Components that
// show the pictures hold a TChangeLink, which tells them of every change and of the list's end.
#pragma once

#include <functional>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QString>

#include "platform/rtl/Classes.h"

class TImageList;

// A holder's link to an image list: runs onChange after every change of the list, and when
// the list ends (Images() is then null). Either side may end first.
class TChangeLink {
 public:
  explicit TChangeLink(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
  ~TChangeLink();
  TChangeLink(const TChangeLink&) = delete;
  TChangeLink& operator=(const TChangeLink&) = delete;

  TImageList* Images() const { return list_; }
  void SetImages(TImageList* list);

 private:
  friend class TImageList;
  TImageList* list_ = nullptr;
  std::function<void()> onChange_;
};

class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* owner) : TComponent(owner) {}
  ~TImageList() override;

  const char* ClassName() const override { return "TImageList"; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changing the size drops the pictures, as the classic list does.
  void SetWidth(int w);
  void SetHeight(int h);
  int Count() const { return static_cast<int>(images_.size()); }

  // Adds one picture (scaled to the list's size when it has another); returns its index.
  int Add(const QImage& image);
  // Adds the cells of a strip of pictures; returns the index of the first.
  int AddStrip(const QImage& strip);
  // Adds a compiled-in picture (or strip); EInvalidOperation when it cannot be read.
  int AddResource(const QString& path);
  void Clear();

  // A null image / an empty icon for an index that holds no picture (-1 included).
  QImage Picture(int index) const;
  QIcon Icon(int index) const;

  bool SetProperty(const std::string& name, const TPropValue& value) override;

 private:
  friend class TChangeLink;
  void Changed();

  int width_ = 16, height_ = 16;
  std::vector<QImage> images_;
  std::vector<TChangeLink*> links_;
};
