// TExcelApplication: the connection to the spreadsheet program, LibreOffice Calc here.
//
// Connect() finds an office listening on the program's pipe, or else starts `soffice`
// (found on PATH unless OfficeProgram names it) with an accept string on that pipe, headless
// when there is no display, and waits for it at most ConnectTimeout milliseconds. An office
// that the same user already runs takes the start request over and then answers on the
// pipe, so "running or new" is this one sequence. The office's code is in a module loaded
// at the first connection; every failure of Connect() is an EOleSysError.
//
// The office has no window of its own: Visible and Caption apply to the windows of the
// workbooks added through this component.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/office/ExcelObjects.h"
#include "platform/office/OleServer.h"

class TExcelApplication;

// The application's collection of workbooks.
class ExcelWorkbooks {
 public:
  explicit ExcelWorkbooks(TExcelApplication* app) : app_(app) {}
  // A new workbook in a window of its own; Template must be Null (no templates here).
  _WorkbookPtr Add(const Variant& Template);

 private:
  TExcelApplication* app_;
};

class TExcelApplication : public TOleServer {
 public:
  explicit TExcelApplication(TComponent* owner);
  ~TExcelApplication() override;
  const char* ClassName() const override { return "TExcelApplication"; }

  // Asks the office to quit when the component is destroyed while connected.
  bool AutoQuit = true;
  // Settings of the connection. Empty OfficeProgram: the environment variable
  // LEDGERDESK_SOFFICE, else "soffice" on PATH. Empty ModulePath: beside the executable.
  std::string OfficeProgram;
  std::string PipeName = "ledgerdesk";
  std::string ModulePath;
  int ConnectTimeout = 30000;  // ms
  int QuitTimeout = 3000;      // ms

  // Nothing when already connected (the connection is not tested).
  void Connect() override;
  // Lets go of the office without asking it to quit.
  void Disconnect() override;
  bool Connected() const { return office_ != nullptr; }

  void set_Visible(bool visible);
  bool get_Visible() const { return visible_; }
  void set_Caption(const AnsiString& caption);
  const AnsiString& get_Caption() const { return caption_; }
  ExcelWorkbooks Workbooks() { return ExcelWorkbooks(this); }
  // Asks the office to end, waiting at most QuitTimeout for its answer, and disconnects.
  void Quit();

  // The office process that Connect() started, or 0 when it found one running.
  pid_t StartedProcess() const { return started_; }

  bool SetProperty(const std::string& name, const TPropValue& value) override;

 private:
  friend class ExcelWorkbooks;
  _WorkbookPtr AddWorkbook();
  void ForEachBook(const std::function<bool(ldoffice::Book&)>& fn);

  std::unique_ptr<ldoffice::Office> office_;
  std::vector<std::weak_ptr<ldoffice::Book>> books_;
  bool visible_ = false;
  AnsiString caption_;
  pid_t started_ = 0;
};
