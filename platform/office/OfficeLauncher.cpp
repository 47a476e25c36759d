/*
 * Finds the office program, starts it detached and listening on a named pipe, and loads the module
 * whose entry point connects to such a pipe. StartOffice returns once the process is spawned,
 * which does not mean that the pipe is open yet. Failures to start or load end in Fail as
 * EOleSysError, while FindProgram answers with an empty string. Only the table of loaded modules
 * is shared state, guarded by a mutex.
 */
#include "platform/office/OfficeLauncher.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/rtl/Exceptions.h"

extern char** environ;

namespace ldoffice {

namespace {
bool IsExecutableFile(const std::string& p) {
  std::error_code ec;
  // The access check alone would accept a folder, whose execute bit means that it may be searched.
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

[[noreturn]] void Fail(const std::string& utf8) { throw EOleSysError(AnsiString::FromUtf8(utf8)); }
}  // namespace

std::string FindProgram(const std::string& program, const std::string& path) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : "";
  // An empty PATH, or an empty entry in it, names no folder here (not the current one).
  std::size_t start = 0;
  // With "/a:/b" (size 5) start goes 0, 3, 6: the last entry ends at the size, and the step past
  // it stops the loop.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string candidate = path.substr(start, end - start);  // the folder, then the file in it
    if (!candidate.empty()) {
      candidate.append("/").append(program);
      if (IsExecutableFile(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x && *x) || (w && *w);
}

pid_t StartOffice(const std::string& programPath, const std::string& pipeName, bool headless) {
  std::vector<std::string> args = {programPath, "--norestore", "--nologo", "--nodefault",
                                   "--accept=pipe,name=" + pipeName + ";urp;"};
  if (headless) args.push_back("--headless");
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change from here until the
  // spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: the office outlives us and gets none of our terminal's signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, programPath.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error number instead of setting errno.
  if (rc != 0) Fail("Cannot start " + programPath + ": " + std::strerror(rc));
  return pid;
}

ConnectPipeFn LoadOfficeModule(const std::string& modulePath) {
  static std::mutex mutex;
  static std::map<std::string, ConnectPipeFn> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  // The key is the path as asked for, so an empty one has its own entry. Failures are not stored,
  // and a later call searches again.
  if (auto it = loaded.find(modulePath); it != loaded.end()) return it->second;

  const char* kName = "ledgerdesk-office.so";
  std::vector<std::string> candidates;
  if (!modulePath.empty()) {
    candidates.push_back(modulePath);
  } else {
    std::error_code ec;
    auto exeDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    if (!ec) {
      candidates.push_back((exeDir / kName).string());
      candidates.push_back((exeDir / "../lib" / kName).lexically_normal().string());
    }
    candidates.push_back(std::string(LD_OFFICE_MODULE_DIR) + "/" + kName);
  }
  std::string error = "not found";
  for (const std::string& c : candidates) {
    // A missing candidate is passed over, but the first one that exists decides: if it fails to
    // load, the search ends and its own error is reported.
    if (!std::filesystem::exists(c)) continue;
    // The module is never unloaded: objects it made may live to the end of the run.
    void* handle = ::dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = ::dlerror();
      break;
    }
    auto fn = reinterpret_cast<ConnectPipeFn>(::dlsym(handle, kConnectPipeSymbol));
    if (!fn) {
      error = c + ": no entry point";
      break;
    }
    loaded[modulePath] = fn;
    return fn;
  }
  Fail("The office module could not be loaded (" + error + ")");
}

}  // namespace ldoffice
