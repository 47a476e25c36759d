// Running the independent readers from the tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

namespace dbftest {

inline constexpr const char* kNoPeer =
    "dbfpeer is not built: it needs fpc and the peer's sources (CMake variable LD_DBFPEER_DIR)";

// The built peer, or empty when there is none.
inline std::string PeerOrSkip() {
  std::string peer = LD_DBFPEER;
  if (peer.empty() || access(peer.c_str(), X_OK) != 0) return {};
  return peer;
}

// Runs a shell command; gives its exit status and what it printed (stdout and stderr).
inline std::pair<int, std::string> Run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return {-1, "cannot start: " + command};
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

}  // namespace dbftest
