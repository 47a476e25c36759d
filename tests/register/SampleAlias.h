// The alias "asset" of a test program of the main window: one folder for the whole process,
// which each test fills with a fresh sample database before it creates its main window.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/db/Register.h"
#include "platform/db/Session.h"
#include "platform/dbctrls/Register.h"
#include "platform/office/ExcelWorkbook.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Register.h"
#include "register/AssetMain.h"
#include "tests/support/SampleDatabase.h"
#include "tools/dbftool/AssetTables.h"

namespace registertest {

// The folder behind the alias, ending with "/"; the first call also registers the
// components that the main window's layout names.
inline const std::string& AliasFolder() {
  static testsupport::TempFolder* folder = [] {
    auto* f = new testsupport::TempFolder(false);
    // Nothing of the machine's own engine configuration may reach the test.
    setenv("LEDGERDESK_ENGINE_CONFIG", testsupport::WriteEngineConfig(f->Path(), "").c_str(), 1);
    DefaultSession().AddStandardAlias("asset", AnsiString(f->Path()), "dbase");
    RegisterVclComponents();
    RegisterDbComponents();
    RegisterDbCtrlsComponents();
    RegisterOfficeComponents();
    return f;
  }();
  return folder->Path();
}

// Empties the folder but for its engine configuration and writes the sample database into
// it; returns what writing the sample returned (0 when it went well).
inline int FreshSample() {
  const std::string& dir = AliasFolder();
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != "engine.cfg") std::filesystem::remove(e.path());
  return dbftool::Sample(dir);
}

// Creates the main window as start-up does (its variable set before its layout is read).
inline TmainForm* CreateMainForm() {
  auto* form = new TmainForm(nullptr);
  mainForm = form;
  form->ReadLayoutText(vcl_detail::ReadLayoutResource(form->LayoutName()));
  form->FinishCreation();
  return form;
}

}  // namespace registertest
