// The aliases file: one section per alias, keys TYPE, PATH and DRIVER, e.g.
//   [asset]
//   PATH=/srv/assets
// Lines starting with ; or # are comments. Settings of the whole engine come before the
// first section:
//   SYNC EACH POST=TRUE
// The engine reads the file once and never writes it.
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/dbf/Engine.h"

namespace dbf {

namespace {

// Folds only A to Z, whatever the locale. Map keys and lookups must both pass through here, or
// names that differ in case would not meet.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// An empty path stays empty; adding the separator there would turn "no path" into the root
// directory.
std::string WithSeparator(std::string path) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

// Holds the aliases in a map keyed by lower-case name, while each Alias keeps its own spelling.
// The mutex guards the map, because AddAlias can change it while other threads look names up;
// lookups return copies, so no caller holds a reference into it.
class ConfigurationImpl : public Configuration {
 public:
  explicit ConfigurationImpl(const std::string& file) { Load(file); }

  bool HasAlias(const std::string& name) const override {
    std::lock_guard<std::mutex> g(mu_);
    return aliases_.count(Lower(name)) != 0;
  }
  std::optional<Alias> FindAlias(const std::string& name) const override {
    std::lock_guard<std::mutex> g(mu_);
    auto it = aliases_.find(Lower(name));
    if (it == aliases_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<Alias> Aliases() const override {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<Alias> out;
    for (const auto& [k, a] : aliases_) out.push_back(a);
    return out;
  }
  void AddAlias(const Alias& alias) override {
    if (Trim(alias.name).empty()) throw Error("an alias needs a name");
    // The lock covers both the check for a duplicate and the insertion, so two threads cannot both
    // add the same name.
    std::lock_guard<std::mutex> g(mu_);
    std::string key = Lower(Trim(alias.name));
    if (aliases_.count(key)) throw Error("the alias " + alias.name + " exists already");
    Alias a = alias;
    a.name = Trim(a.name);
    a.path = WithSeparator(a.path);
    aliases_.emplace(key, a);
  }
  // Needs no lock: the flag is set only by Load, which runs inside the constructor.
  bool SyncEachPost() const override { return syncEachPost_; }

 private:
  void Load(const std::string& file) {
    std::ifstream in(file);
    if (!in) return;  // no file: no persistent aliases
    std::string line;
    Alias* cur = nullptr;
    bool inSection = false;
    while (std::getline(in, line)) {
      line = Trim(line);
      if (line.empty() || line[0] == ';' || line[0] == '#') continue;
      if (line.front() == '[' && line.back() == ']') {
        std::string name = Trim(line.substr(1, line.size() - 2));
        cur = nullptr;
        inSection = true;
        if (name.empty()) continue;
        // A repeated section, in any case, continues the first one: it keeps the first spelling of
        // the name, and later keys overwrite earlier ones.
        auto [it, fresh] = aliases_.emplace(Lower(name), Alias{});
        if (fresh) it->second.name = name;
        cur = &it->second;
        continue;
      }
      // Splits at the first '=', so a value may itself contain '='.
      std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = Lower(Trim(line.substr(0, eq)));
      std::string value = Trim(line.substr(eq + 1));
      // Counts only before the first section header; below one, the same key is ignored like any
      // unknown key.
      if (!inSection && key == "sync each post") {
        std::string v = Lower(value);
        syncEachPost_ = v == "true" || v == "yes" || v == "on" || v == "1";
        continue;
      }
      // No current alias means a key before the first section or under a header with an empty
      // name; it is dropped.
      if (!cur) continue;
      if (key == "type")
        cur->type = value;
      else if (key == "path")
        cur->path = WithSeparator(value);
      else if (key == "driver")
        cur->driver = value;
    }
  }

  mutable std::mutex mu_;
  std::map<std::string, Alias> aliases_;
  bool syncEachPost_ = false;
};

}  // namespace

// A variable set to an empty string counts as unset and the next choice is tried.
std::string Configuration::ConfigPath() {
  if (const char* p = std::getenv("LEDGERDESK_ENGINE_CONFIG"); p && *p) return p;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    return std::string(x) + "/ledgerdesk/engine.cfg";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/ledgerdesk/engine.cfg";
}

Configuration& Configuration::Instance() {
  // Built once, on the first call, so later changes to the environment or the file have no effect
  // in this process.
  static ConfigurationImpl config(ConfigPath());
  return config;
}

}  // namespace dbf
