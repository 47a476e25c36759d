/*
 * Ties a TButton to its QPushButton: caption and default state are pushed down to the widget, and
 * its clicked signal comes back as Click().
 */
#include "platform/vcl/Button.h"

#include <QPushButton>

TButton::TButton(TComponent* owner) : TWinControl(owner, new QPushButton) {
  SetMouseClicks(false);  // the push button says when it was clicked
  auto* b = static_cast<QPushButton*>(Widget());
  b->setAutoDefault(false);
  // With b as context, the connection ends with the push button.
  QObject::connect(b, &QPushButton::clicked, b, [this] { Click(); });
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

TButton::~TButton() = default;

void TButton::SetDefault(bool on) {
  default_ = on;
  // Qt may have deleted the widget first.
  if (auto* b = static_cast<QPushButton*>(Widget())) b->setDefault(on);
}

void TButton::TextChanged() {
  if (auto* b = static_cast<QPushButton*>(Widget()))
    b->setText(QString::fromStdString(Caption().ToUtf8()));
}

bool TButton::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "Default") {
    SetDefault(v.AsBoolean());
    return true;
  }
  return TWinControl::SetProperty(name, v);
}
