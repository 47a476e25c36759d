#include "platform/office/ExcelApplication.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/office/OfficeLauncher.h"

namespace {
[[noreturn]] void ConnectFailure(const std::string& utf8) {
  throw EOleSysError(AnsiString::FromUtf8(utf8));
}

// Whether the started process has ended, and how; reaps it when it has.
bool Ended(pid_t pid, int* exitCode) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return false;
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}
}  // namespace

_WorkbookPtr ExcelWorkbooks::Add(const Variant& Template) {
  if (!Template.IsNull()) throw EOleException("Workbook templates are not supported");
  return app_->AddWorkbook();
}

TExcelApplication::TExcelApplication(TComponent* owner) : TOleServer(owner) {}

TExcelApplication::~TExcelApplication() {
  // The end of the run: nothing may escape a destructor, and the office's own troubles are
  // its affair by now.
  try {
    if (Connected() && AutoQuit) Quit();
  } catch (...) {
  }
  Disconnect();
}

void TExcelApplication::Connect() {
  if (office_) return;
  if (ConnectKind == ckRemote) ConnectFailure("Remote offices are not supported");
  ldoffice::ConnectPipeFn connect = ldoffice::LoadOfficeModule(ModulePath);
  auto attempt = [&]() -> ldoffice::Office* {
    try {
      return connect(PipeName.c_str());
    } catch (const std::exception& e) {
      ConnectFailure(std::string("Cannot connect to the office: ") + e.what());
    }
  };
  if (ldoffice::Office* o = attempt()) {
    office_.reset(o);
    return;
  }
  if (ConnectKind == ckRunningInstance) ConnectFailure("No office is running");

  std::string program = OfficeProgram;
  if (program.empty()) {
    const char* env = std::getenv("LEDGERDESK_SOFFICE");
    program = env && *env ? env : "soffice";
  }
  const char* path = std::getenv("PATH");
  std::string full = ldoffice::FindProgram(program, path ? path : "");
  if (full.empty()) ConnectFailure("The office program " + program + " was not found");
  pid_t pid = ldoffice::StartOffice(full, PipeName, !ldoffice::HasDisplay());

  // The office takes a moment to listen; a start request that a running office took over
  // ends at once with code 0, and the running office then answers.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeout);
  std::string lastError;
  bool running = true;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int code = 0;
    if (running && Ended(pid, &code)) {
      running = false;
      if (code != 0)
        ConnectFailure("The office ended at its start with code " + std::to_string(code));
    }
    try {
      if (ldoffice::Office* o = connect(PipeName.c_str())) {
        office_.reset(o);
        if (running) started_ = pid;
        return;
      }
    } catch (const std::exception& e) {
      lastError = e.what();  // still starting up
    }
  }
  ConnectFailure("The office did not answer within " + std::to_string(ConnectTimeout / 1000) +
                 " s" + (lastError.empty() ? "" : " (" + lastError + ")"));
}

void TExcelApplication::Disconnect() {
  office_.reset();
  books_.clear();
  if (started_) {
    int code = 0;
    Ended(started_, &code);  // reaps it when it has already gone
    started_ = 0;
  }
}

void TExcelApplication::Quit() {
  if (!office_) return;
  if (office_->Quit(QuitTimeout) && started_) {
    // Give the office a moment to go, so that it leaves no defunct process behind. One that
    // still asks its user stays, and is not waited for.
    int code = 0;
    for (int i = 0; i < 20 && !Ended(started_, &code); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    started_ = 0;
  }
  Disconnect();
}

void TExcelApplication::ForEachBook(const std::function<bool(ldoffice::Book&)>& fn) {
  // A workbook that nobody holds any more, or that was closed in the office, is dropped.
  for (auto it = books_.begin(); it != books_.end();) {
    auto b = it->lock();
    if (b && fn(*b))
      ++it;
    else
      it = books_.erase(it);
  }
}

void TExcelApplication::set_Visible(bool visible) {
  if (!office_) throw EOleException("The office is not connected");
  visible_ = visible;
  ldoffice::Call([&] { ForEachBook([&](ldoffice::Book& b) { return b.SetVisible(visible); }); });
}

void TExcelApplication::set_Caption(const AnsiString& caption) {
  if (!office_) throw EOleException("The office is not connected");
  caption_ = caption;
  std::string utf8 = caption.ToUtf8();
  ldoffice::Call([&] { ForEachBook([&](ldoffice::Book& b) { return b.SetTitle(utf8); }); });
}

_WorkbookPtr TExcelApplication::AddWorkbook() {
  if (!office_) throw EOleException("The office is not connected");
  return ldoffice::Call([&] {
    std::shared_ptr<ldoffice::Book> book(office_->AddBook(visible_));
    if (!caption_.IsEmpty()) book->SetTitle(caption_.ToUtf8());
    books_.push_back(book);
    return std::make_shared<_Workbook>(book);
  });
}

bool TExcelApplication::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "AutoQuit") {
    AutoQuit = value.AsBoolean();
    return true;
  }
  return TOleServer::SetProperty(name, value);
}
