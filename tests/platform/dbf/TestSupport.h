// Shared by the engine's tests: fixture paths, scratch folders, file reading.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace dbftest {

// The result ends in a slash, so callers append a bare file name.
inline std::string FixtureDir(const std::string& sub) {
  return std::string(LD_SOURCE_DIR) + "/tests/fixtures/tdbf/" + sub + "/";
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
// an error.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A fresh folder under the build tree, removed when the test ends.
class ScratchDir {
 public:
  ScratchDir() {
    std::string base = std::string(LD_BINARY_DIR) + "/scratch";
    std::filesystem::create_directories(base);
    std::string tmpl = base + "/dbf-XXXXXX";
    // mkdtemp writes the chosen name over the X's inside tmpl, so tmpl must be writable and is
    // read again only after the call.
    path_ = mkdtemp(tmpl.data()) ? tmpl + "/" : std::string();
    if (path_.empty()) ADD_FAILURE() << "cannot make a scratch folder";
  }
  ~ScratchDir() {
    // File system errors land in ec instead of being thrown out of the destructor. An empty path_
    // means no folder was made.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Copies a fixture folder's files into dir.
inline void CopyFixtures(const std::string& sub, const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(FixtureDir(sub))) {
    std::filesystem::path to = std::filesystem::path(dir) / e.path().filename();
    std::filesystem::copy_file(e.path(), to, std::filesystem::copy_options::overwrite_existing);
    // copy_file carries the source's permissions over, so a read-only fixture would otherwise give
    // a copy that cannot be opened for writing.
    std::filesystem::permissions(to, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
}

}  // namespace dbftest
