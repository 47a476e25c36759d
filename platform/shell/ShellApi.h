// ShellExecuteA: hands a link (a web address, a "mailto:" link, a document) to the desktop's
// opener, as the classic shell call does for its default verb. The link reaches the opener as
// one argument of a program started without a shell, so nothing in it is read as a command.
//
// Only the default verb (null or "open") is carried out. Parameters are command-line text for
// a program, and this layer starts no program of the caller's choosing: a request with them
// is refused. The result follows the classic convention (above 32 is success); callers that
// ignore it lose nothing, since a link that cannot be opened changes no state here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/AnsiString.h"

class QWidget;

// A window as the shell sees it: the window that owns whatever the opener shows.
using HWND = QWidget*;
// The classic result: a value above 32 means the request was handed over.
using HINSTANCE = std::intptr_t;

constexpr int SW_SHOWNORMAL = 1;

constexpr HINSTANCE SE_ERR_FNF = 2;       // no file or link given
constexpr HINSTANCE SE_ERR_NOASSOC = 31;  // nothing on this desktop opens it
constexpr HINSTANCE SE_OK = 33;           // the smallest value that means success

// operation, file, parameters and directory are code page 936 texts (or null).
HINSTANCE ShellExecuteA(HWND hwnd, const char* operation, const char* file, const char* parameters,
                        const char* directory, int showCmd);

namespace shell {

// One request as the opener receives it, after the verb and parameters were checked.
struct Request {
  HWND owner = nullptr;
  AnsiString file;       // the link, unchanged
  AnsiString directory;  // empty when none was given
  int showCmd = SW_SHOWNORMAL;
};

// Opens one request; returns false when nothing on this desktop could take it.
using Opener = std::function<bool(const Request&)>;

// Replaces the opener that ShellExecuteA uses and returns the one it replaces. An empty
// opener restores the desktop's.
Opener SetOpener(Opener opener);

// The desktop's opener: xdg-open, started detached with the link as its only argument.
// False when xdg-open is not installed or cannot be started.
bool DesktopOpen(const Request& request);

// Records every request instead of opening it, for as long as it lives (tests use it).
class RecordingOpener {
 public:
  explicit RecordingOpener(bool accept = true);
  ~RecordingOpener();
  RecordingOpener(const RecordingOpener&) = delete;
  RecordingOpener& operator=(const RecordingOpener&) = delete;

  const std::vector<Request>& Requests() const { return requests_; }
  void Clear() { requests_.clear(); }

 private:
  std::vector<Request> requests_;
  Opener previous_;
};

}  // namespace shell
