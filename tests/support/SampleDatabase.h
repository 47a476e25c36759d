// Test folders holding the sample database (the one scripts/run writes), and the engine
// configuration that points the alias "asset" at such a folder.
#pragma once

#include <string>

namespace testsupport {

// A new folder under the system's temporary folder, removed with everything in it when
// the object goes. With sample set, it holds the eight tables of the sample database.
class TempFolder {
 public:
  explicit TempFolder(bool sample = false);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Ends with "/".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Writes an engine configuration file with one alias, "asset", pointing at aliasPath (or
// none when aliasPath is empty); returns the file's path, for LEDGERDESK_ENGINE_CONFIG.
std::string WriteEngineConfig(const std::string& dir, const std::string& aliasPath);

}  // namespace testsupport
