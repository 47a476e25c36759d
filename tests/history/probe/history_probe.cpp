// Runs the program's start-up and, once the main window shows, one step of the user's:
//   handoff NUMBER  a double click on that asset's row, which opens its history window
//   menu            the menu item of the maintenance history
// It prints the asset numbers that the history windows list: "START" for the hidden window
// made at start-up, "OPENED" for the window the step opened; then it closes the main window.
// Message boxes are printed as "BOX text" and answered with their first button.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Program.h"
#include "history/AssetHistory.h"
#include "platform/db/Field.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/vcl/Menus.h"
#include "register/AssetMain.h"

namespace {

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void PrintList(const char* kind, ThistoryForm* w) {
  std::string line = kind;
  TTable* t = w->Table1;
  for (t->First(); !t->Eof(); t->Next())
    line.append(" ").append(w->Table1ASSETNO->AsString().ToUtf8());
  Print(line);
}

void Step(const std::string& command, const std::string& number) {
  TmainForm* f = mainForm;
  PrintList("START", historyForm);
  ThistoryForm* before = historyForm;
  if (command == "handoff") {
    TTable* t = f->Table1;
    for (t->First(); !t->Eof(); t->Next())
      if (f->Table1ASSETNO->AsString().ToUtf8() == number) break;
    f->DBGrid1->DblClick();
  } else {
    f->repair->Click();
  }
  if (historyForm != before) PrintList("OPENED", historyForm);
  f->Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string command = argc > 1 ? argv[1] : "menu";
  const std::string number = argc > 2 ? argv[2] : "";
  int qtArgc = 1;
  QApplication qt(qtArgc, argv);
  bool done = false;
  QTimer watcher;
  watcher.setInterval(20);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Print(std::string("BOX ").append(box->text().toStdString()));
      box->buttons().front()->click();
      return;
    }
    if (!done && mainForm && mainForm->Widget()->isVisible()) {
      done = true;
      QTimer::singleShot(0, [&] { Step(command, number); });
    }
  });
  watcher.start();
  const int code = LedgerdeskMain(qtArgc, argv);
  Print("EXIT " + std::to_string(code));
  return code;
}
