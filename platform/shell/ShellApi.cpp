/*
 * Checks a classic shell open call, packs it into a Request and passes it to one process-wide
 * opener. SetOpener swaps that shared opener, and RecordingOpener borrows it for its lifetime.
 * While it is empty, requests go to DesktopOpen.
 */
#include "platform/shell/ShellApi.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cstring>
#include <utility>

namespace shell {
namespace {

// A function-local static is built on first use, so SetOpener works even during static
// initialisation elsewhere.
Opener& CurrentOpener() {
  static Opener opener;
  return opener;
}

QString ToQString(const AnsiString& text) { return QString::fromStdString(text.ToUtf8()); }

}  // namespace

Opener SetOpener(Opener opener) { return std::exchange(CurrentOpener(), std::move(opener)); }

bool DesktopOpen(const Request& request) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  return QProcess::startDetached(opener, QStringList{ToQString(request.file)},
                                 ToQString(request.directory));
}

RecordingOpener::RecordingOpener(bool accept) {
  previous_ = SetOpener([this, accept](const Request& r) {
    requests_.push_back(r);
    return accept;
  });
}

// Recorders may nest, but must end in reverse order of creation, because each one puts back the
// opener it found.
RecordingOpener::~RecordingOpener() { SetOpener(std::move(previous_)); }

}  // namespace shell

HINSTANCE ShellExecuteA(HWND hwnd, const char* operation, const char* file, const char* parameters,
                        const char* directory, int showCmd) {
  if (operation != nullptr && *operation != '\0' && std::strcmp(operation, "open") != 0) {
    return SE_ERR_NOASSOC;
  }
  if (parameters != nullptr && *parameters != '\0') return SE_ERR_NOASSOC;
  if (file == nullptr || *file == '\0') return SE_ERR_FNF;

  shell::Request request;
  request.owner = hwnd;
  request.file = AnsiString(file);
  request.directory = AnsiString(directory);
  request.showCmd = showCmd;
  const shell::Opener& opener = shell::CurrentOpener();
  const bool opened = opener ? opener(request) : shell::DesktopOpen(request);
  return opened ? SE_OK : SE_ERR_NOASSOC;
}
