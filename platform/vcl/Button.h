// TButton: a push button over QPushButton. OnClick runs on a click (press and release on the
// button) and on the keyboard's activation, through the dispatcher. The caption's "&" marks
// an access key as in the classic library.
#pragma once

#include "platform/vcl/Controls.h"

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  ~TButton() override;

  const char* ClassName() const override { return "TButton"; }

  bool Default() const { return default_; }
  void SetDefault(bool on);

  bool SetProperty(const std::string& name, const TPropValue& value) override;

 protected:
  void TextChanged() override;

 private:
  bool default_ = false;
};
