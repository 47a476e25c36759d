/*
 * Provides throwaway folders for tests, optionally filled with the sample database, and writes the
 * engine configuration that leads the engine to one.
 */
#include "tests/support/SampleDatabase.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/dbftool/AssetTables.h"

namespace testsupport {

TempFolder::TempFolder(bool sample) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ledgerdesk-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern + "/";
  if (sample && dbftool::Sample(path_) != 0)
    throw std::runtime_error("cannot write the sample database to " + path_);
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string WriteEngineConfig(const std::string& dir, const std::string& aliasPath) {
  std::string file = dir + "engine.cfg";
  std::ofstream out(file);
  if (!aliasPath.empty()) out << "[asset]\nTYPE=STANDARD\nPATH=" << aliasPath << "\nDRIVER=dbase\n";
  return file;
}

}  // namespace testsupport
