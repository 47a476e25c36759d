/*
 * Sets up the program object, the icon and the component registrations, then hands program.Run a
 * callback that creates the windows and enters the message loop. What Run returns is the exit
 * code.
 */
#include "app/Program.h"

#include <QApplication>

#include "about/About.h"
#include "history/AssetHistory.h"
#include "masterdata/DataSetup.h"
#include "platform/db/Register.h"
#include "platform/dbctrls/Register.h"
#include "platform/office/ExcelWorkbook.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Register.h"
#include "register/AssetMain.h"
#include "resources/Pictures.h"

int LedgerdeskMain(int argc, char** argv) {
  TProgram program(argc, argv);
  QApplication::setWindowIcon(pictures::ApplicationIcon());
  RegisterVclComponents();
  RegisterDbComponents();
  RegisterDbCtrlsComponents();
  RegisterOfficeComponents();
  // Start-up work belongs inside this callback, where an escaping error ends in exit code 1.
  return program.Run([] {
    Application->Initialize();
    Application->SetTitle("Zentavo Computer Asset Management System");
    // The main window first: its creation registers the database alias that the tables of
    // the next two open through.
    Application->CreateForm(mainForm);
    Application->CreateForm(setupForm);
    Application->CreateForm(historyForm);
    Application->CreateForm(aboutForm);
    Application->Run();
  });
}
