// Answers the next modal message box from inside the test: a short repeating timer finds
// it, notes its caption, text, icon, button texts and place, and clicks the named button.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QTimer>
#include <string>
#include <vector>

struct SeenBox {
  std::string caption;
  std::string text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<std::string> buttons;
  QRect frame;  // where it stood, frame included
  int count = 0;
};

class ModalAnswer {
 public:
  // Clicks `button` in every box that appears while this object lives.
  explicit ModalAnswer(std::string button = "OK") : button_(std::move(button)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  const SeenBox& Seen() const { return seen_; }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    ++seen_.count;
    seen_.caption = box->windowTitle().toStdString();
    seen_.text = box->text().toStdString();
    seen_.icon = box->icon();
    seen_.frame = box->frameGeometry();
    seen_.buttons.clear();
    QAbstractButton* target = nullptr;
    for (QAbstractButton* b : box->buttons()) {
      seen_.buttons.push_back(b->text().toStdString());
      if (b->text().toStdString() == button_) target = b;
    }
    if (target) target->click();
  }

  std::string button_;
  SeenBox seen_;
  QTimer timer_;
};
