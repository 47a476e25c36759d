// Runs the program's start-up with a watcher that prints what the user would see: each
// message box (caption, text, buttons; answered with its first button) and each window
// shown. Arguments: "close" closes the main window once it shows; "break RESOURCE" gives
// that layout resource a text that cannot be read.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "app/Program.h"
#include "platform/vcl/Forms.h"

namespace {
void Print(const char* kind, const std::string& what) {
  std::printf("%s %s\n", kind, what.c_str());
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  bool closeMain = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "close") == 0) closeMain = true;
    if (std::strcmp(argv[i], "break") == 0 && i + 1 < argc)
      OverrideLayoutResource(argv[++i],
                             "object broken: TForm\n  object X: TNoSuchClass\n  end\nend\n");
  }
  int qtArgc = 1;
  QApplication qt(qtArgc, argv);
  std::set<QWidget*> seen;
  QTimer watcher;
  watcher.setInterval(20);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && !qobject_cast<QMessageBox*>(w) && seen.insert(w).second)
        Print("SHOWN", w->windowTitle().toStdString() + (w->isMaximized() ? " (maximised)" : "") +
                           (w->isMinimized() ? " (minimised)" : ""));
    }
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      QString line = box->windowTitle() + "|" + box->text() + "|";
      for (QAbstractButton* b : box->buttons()) line += "[" + b->text() + "]";
      Print("BOX", line.toStdString());
      box->buttons().front()->click();
      return;
    }
    if (closeMain && Application && Application->MainForm() &&
        Application->MainForm()->Widget()->isVisible()) {
      closeMain = false;
      QTimer::singleShot(50, [] { Application->MainForm()->Widget()->close(); });
    }
  });
  watcher.start();
  const int code = LedgerdeskMain(argc, argv);
  Print("EXIT", std::to_string(code));
  return code;
}
