// A real office for the tests: headless, with a profile of its own in a temporary folder
// and a pipe of its own, ended by its process id. Skips the test with a clear message where
// LibreOffice (or the office module) is missing. Needs no test framework, so that the
// benchmarks use it too.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/office/OfficeLauncher.h"

extern char** environ;

namespace ldtest {

// Why office tests cannot run here, or empty when they can.
inline std::string OfficeMissing() {
  const char* path = std::getenv("PATH");
  if (ldoffice::FindProgram("soffice", path ? path : "").empty())
    return "LibreOffice is not installed (no soffice on PATH)";
  try {
    ldoffice::LoadOfficeModule("");
  } catch (const std::exception& e) {
    return std::string("the office module is not available: ") + e.what();
  }
  return {};
}

#define LD_SKIP_WITHOUT_OFFICE()                          \
  do {                                                    \
    std::string why = ldtest::OfficeMissing();            \
    if (!why.empty()) GTEST_SKIP() << "Skipped: " << why; \
  } while (0)

// Whether an office answers on the pipe now.
inline bool Answers(const std::string& pipe) {
  try {
    ldoffice::Office* o = ldoffice::LoadOfficeModule("")(pipe.c_str());
    delete o;
    return o != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

// Waits up to `seconds` for cond() to hold.
template <typename Cond>
bool WaitFor(Cond cond, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return cond();
}

inline std::string UniqueName(const char* what) {
  static int n = 0;
  return std::string("ldtest-") + what + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(++n);
}

inline std::filesystem::path MakeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ldoffice-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

// Ends a process group started by the tests: politely first, then for good.
inline void EndGroup(pid_t pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    int status;
    if (::waitpid(pid, &status, WNOHANG) != 0 && ::kill(-pid, 0) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, WNOHANG);
}

// Starts a program in a session of its own with the given environment; 0 when it cannot.
// `passFd`, when given, becomes the program's file descriptor 3.
inline pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env, int passFd = -1) {
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  // Its output must not hold the test runner's pipes open.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  if (passFd >= 0) posix_spawn_file_actions_adddup2(&files, passFd, 3);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0].c_str(), &files, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : 0;
}

// Ends the process group `pgid` when this process ends, however it ends (a crash, or the
// test runner's time limit): a small watcher process waits for our end of a pipe to close.
// Release() when the group has been ended the ordinary way.
class GroupWatch {
 public:
  explicit GroupWatch(pid_t pgid) {
    int fds[2];
    if (pgid <= 0 || ::pipe2(fds, O_CLOEXEC) != 0) return;
    watcher_ = ::fork();
    if (watcher_ == 0) {
      ::close(fds[1]);
      char c;
      while (::read(fds[0], &c, 1) > 0) {
      }
      ::kill(-pgid, SIGKILL);
      ::_exit(0);
    }
    ::close(fds[0]);
    fd_ = fds[1];
  }
  ~GroupWatch() { Release(); }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    if (watcher_ > 0) ::waitpid(watcher_, nullptr, 0);
    fd_ = -1;
    watcher_ = 0;
  }

 private:
  int fd_ = -1;
  pid_t watcher_ = 0;
};

// Our environment without DISPLAY, plus `extra`.
inline std::vector<std::string> EnvironmentWith(const std::string& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
  if (!extra.empty()) env.push_back(extra);
  return env;
}

// A virtual display on a free number, for an office that shows its windows.
class TestDisplay {
 public:
  // Xvfb takes a display number only when its lock is free, and says through a pipe when it
  // accepts clients; one that finds the number taken ends, and the next number is tried.
  // High numbers, away from the displays that people and other tests use.
  TestDisplay() {
    const char* path = std::getenv("PATH");
    std::string xvfb = ldoffice::FindProgram("Xvfb", path ? path : "");
    if (xvfb.empty()) return;
    const int base = 300 + static_cast<int>(::getpid() % 300) * 2;
    for (int n = base; n < base + 20; ++n) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) return;
      pid_ = Spawn({xvfb, ":" + std::to_string(n), "-displayfd", "3", "-nolisten", "tcp", "-screen",
                    "0", "1024x768x24"},
                   EnvironmentWith(""), fds[1]);
      ::close(fds[1]);
      watch_ = std::make_unique<GroupWatch>(pid_);
      std::string number;
      char c;
      while (pid_ && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
      ::close(fds[0]);
      if (number == std::to_string(n)) {
        name_ = ":" + number;
        return;
      }
      EndGroup(pid_);
      watch_.reset();
      pid_ = 0;
    }
  }
  ~TestDisplay() {
    EndGroup(pid_);
    watch_.reset();
  }
  // Empty when no display could be made.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = 0;
  std::unique_ptr<GroupWatch> watch_;
  std::string name_;
};

class TestOffice {
 public:
  // Starts the office and waits until it answers on its pipe (display: empty = headless).
  explicit TestOffice(const std::string& display = "") : pipe_(UniqueName("pipe")) {
    profile_ = MakeTempDir();
    const char* path = std::getenv("PATH");
    std::string soffice = ldoffice::FindProgram("soffice", path ? path : "");
    std::vector<std::string> args = {soffice,
                                     "--norestore",
                                     "--nologo",
                                     "--nodefault",
                                     "--accept=pipe,name=" + pipe_ + ";urp;",
                                     "-env:UserInstallation=file://" + profile_.string()};
    if (display.empty()) args.push_back("--headless");
    std::vector<std::string> env = EnvironmentWith(display.empty() ? "" : "DISPLAY=" + display);
    // The plain X11 window system of the office: the desktop ones look for a session bus,
    // which offices started side by side under test can wait on for good.
    if (!display.empty()) env.push_back("SAL_USE_VCLPLUGIN=gen");
    pid_ = Spawn(args, env);
    if (!pid_) throw std::runtime_error("cannot start soffice");
    watch_ = std::make_unique<GroupWatch>(pid_);
    if (!WaitFor([&] { return Answers(pipe_); }, 60)) {
      bool alive = ::kill(-pid_, 0) == 0;
      End();
      throw std::runtime_error("the test office did not answer on its pipe within 60 s (" +
                               std::string(alive ? "still running" : "it ended") +
                               (display.empty() ? ", headless)" : ", display " + display + ")"));
    }
  }
  ~TestOffice() { End(); }
  const std::string& Pipe() const { return pipe_; }
  pid_t Pid() const { return pid_; }

 private:
  std::string pipe_;
  std::filesystem::path profile_;
  pid_t pid_ = 0;
  std::unique_ptr<GroupWatch> watch_;

  void End() {
    EndGroup(pid_);
    watch_.reset();
    std::error_code ec;
    std::filesystem::remove_all(profile_, ec);
  }
};

}  // namespace ldtest
