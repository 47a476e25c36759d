// Creates the main window as start-up does and prints what it found: the aliases of the
// engine, which tables opened and how many records the asset table shows, the tree's
// nodes, and each message box (answered with its first button). Then, by the argument:
//   report          ends
//   exit-editing    changes the current asset's name without posting, chooses "退出"
//   close-editing   the same, then closes the main window instead
//   post-editing    the same, posts, then chooses "退出"
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/db/Field.h"
#include "platform/db/Register.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/Register.h"
#include "platform/dbf/Engine.h"
#include "platform/office/ExcelWorkbook.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Register.h"
#include "platform/vcl/TreeView.h"
#include "register/AssetMain.h"

namespace {

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Report(TmainForm* f) {
  for (const AnsiString& name : f->Session->GetAliasNames()) {
    auto alias = dbf::Configuration::Instance().FindAlias(name.bytes());
    std::string line = "ALIAS ";
    line.append(name.ToUtf8());
    if (alias) line.append(" ").append(alias->path).append(" ").append(alias->driver);
    Print(line);
  }
  std::string open = "OPEN";
  for (TTable* t : {f->Table1, f->Table2, f->Table3, f->Tabledepart, f->Tableemp, f->Tableparam})
    if (t->Active()) open.append(" ").append(t->Name().ToUtf8());
  Print(open);
  if (f->Table1->Active()) Print("RECORDS " + std::to_string(f->Table1->RecordCount()));
  std::string tree = "TREE";
  for (int i = 0; i < f->TreeView1->Items()->Count(); ++i)
    tree.append(" ").append(f->TreeView1->Items()->Item(i)->Text().ToUtf8());
  Print(tree);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string command = argc > 1 ? argv[1] : "report";
  int qtArgc = 1;
  TProgram program(qtArgc, argv);
  RegisterVclComponents();
  RegisterDbComponents();
  RegisterDbCtrlsComponents();
  RegisterOfficeComponents();
  QTimer boxes;
  boxes.setInterval(20);
  QObject::connect(&boxes, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Print(std::string("BOX ").append((box->windowTitle() + "|" + box->text()).toStdString()));
      box->buttons().front()->click();
    }
  });
  boxes.start();
  const int code = program.Run([&] {
    Application->Initialize();
    Application->SetTitle("Zentavo Computer Asset Management System");
    Application->CreateForm(mainForm);
    Report(mainForm);
    if (command == "report") return;
    // The edit starts once the window is active, as a user's would: its activation has
    // given the tree the focus, and the tree's first focus has run the filter for the root.
    QTimer ready;
    ready.setInterval(10);
    QObject::connect(&ready, &QTimer::timeout, [&ready, command] {
      TmainForm* f = mainForm;
      if (QApplication::activeWindow() != f->Widget()) return;
      ready.stop();
      f->Table1->Edit();
      f->Table1NAME->SetAsString("changed");
      if (command == "post-editing") f->Table1->Post();
      if (command == "close-editing")
        f->Close();
      else
        f->abortm->Click();
    });
    ready.start();
    Application->Run();
  });
  Print("EXIT " + std::to_string(code));
  return code;
}
