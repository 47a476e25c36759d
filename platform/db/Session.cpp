/*
 * Leads from a session name to the files of a directory: the session list finds and activates a
 * session, the session turns an alias into a TDatabase, and the database turns table names into
 * paths. Sessions enter the shared list when constructed and leave it when destroyed. A session
 * reuses the databases it has opened, and a database closes its remaining tables when it is
 * destroyed. Session and database names are compared without regard to case.
 */
#include "platform/db/Session.h"

#include <algorithm>

#include "platform/db/Table.h"
#include "platform/dbf/Engine.h"
#include "platform/dbf/FileSystem.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

namespace {
bool SameText(const AnsiString& a, const AnsiString& b) { return a.UpperCase() == b.UpperCase(); }
const AnsiString kDefaultName = "Default";

std::string Trimmed(const std::string& s) {
  std::size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
}  // namespace

// --- TDatabase ---------------------------------------------------------------------

TDatabase::TDatabase(TSession* session, const AnsiString& databaseName, std::string directory)
    : TComponent(session),
      session_(session),
      databaseName_(databaseName),
      directory_(std::move(directory)) {
  // TablePath appends the file name directly, so the slash must be there. An empty directory stays
  // empty, since adding a slash would turn it into the root.
  if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
}

TDatabase::~TDatabase() {
  // Walks a copy, because closing a table may call RemoveTable and change tables_ during the loop.
  // No exception may leave the destructor, and one failing table must not keep the others open.
  for (TTable* t : std::vector<TTable*>(tables_)) {
    try {
      t->Close();
    } catch (...) {  // closing only releases; nothing to report while a session ends
    }
  }
}

void TDatabase::AddTable(TTable* table) { tables_.push_back(table); }

void TDatabase::RemoveTable(TTable* table) {
  tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

// Tries the name as given first, then whatever FindSibling offers for it. If neither exists the
// plain path is returned without an error, leaving the caller to deal with the absent file.
std::string TDatabase::TablePath(const AnsiString& tableName) const {
  const std::string name = rtl::Cp936ToUtf8(tableName.bytes());
  std::string path = directory_ + name;
  dbf::FileSystem& fs = dbf::FileSystem::Default();
  if (!fs.Exists(path)) {
    if (auto other = fs.FindSibling(path, name)) return *other;
  }
  return path;
}

// --- TSession ----------------------------------------------------------------------

TSession::TSession(TComponent* owner) : TComponent(owner) { Sessions().sessions_.push_back(this); }

TSession::~TSession() {
  auto& list = Sessions().sessions_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TSession::SetActive(bool active) {
  // A name already set is kept; only a nameless session gets an automatic one. Deactivating merely
  // clears the flag and leaves databases_ as it is.
  if (active && autoSessionName_ && sessionName_.IsEmpty()) MakeAutoSessionName();
  active_ = active;
}

void TSession::SetSessionName(const AnsiString& name) {
  if (SameText(name, sessionName_)) return;
  // Any number of sessions may be nameless, so only a real name is checked for duplicates.
  if (!name.IsEmpty())
    for (TSession* other : Sessions().sessions_)
      if (other != this && SameText(other->SessionName(), name))
        DatabaseError(FormatS("Duplicate session name '%s'", {name}), Name());
  sessionName_ = name;
}

void TSession::SetAutoSessionName(bool on) {
  autoSessionName_ = on;
  // During loading the owner's name and its tables may not be in place yet, so Loaded makes the
  // name instead.
  if (on && !Loading()) MakeAutoSessionName();
}

// Takes the first free number: with owner Main, and Main_1 held by another session, this one
// becomes Main_2. Finding itself under a candidate counts as free, so a repeated call can keep the
// same name.
void TSession::MakeAutoSessionName() {
  AnsiString base = Owner() && !Owner()->Name().IsEmpty() ? Owner()->Name() : AnsiString("Session");
  for (int n = 1;; ++n) {
    AnsiString candidate = base + "_" + IntToStr(n);
    TSession* other = Sessions().FindSession(candidate);
    if (!other || other == this) {
      sessionName_ = candidate;
      break;
    }
  }
  if (!Owner()) return;
  // Tables find their session by name, so those with the same owner are given the new one,
  // replacing any session name they had.
  for (int i = 0; i < Owner()->ComponentCount(); ++i)
    if (auto* table = dynamic_cast<TTable*>(Owner()->Components(i)))
      table->SetSessionName(sessionName_);
}

// A configuration that cannot be read counts as having no such alias, whereas GetAliasNames
// reports a dbf::Error to its caller.
bool TSession::IsAlias(const AnsiString& name) const {
  try {
    return dbf::Configuration::Instance().HasAlias(name.bytes());
  } catch (...) {
    return false;
  }
}

void TSession::AddStandardAlias(const AnsiString& name, const AnsiString& path,
                                const AnsiString& defaultDriver) {
  dbf::Alias alias;
  alias.name = name.bytes();
  alias.type = "STANDARD";
  alias.path = rtl::Cp936ToUtf8(path.bytes());
  // A directory handed over in the file system's own spelling is taken as it stands.
  dbf::FileSystem& fs = dbf::FileSystem::Default();
  // The raw bytes are used only if conversion changed the path, the converted one does not exist
  // and the raw one does. A plain ASCII path converts to itself and skips the disk checks.
  if (alias.path != path.bytes() && !fs.Exists(alias.path) && fs.Exists(path.bytes()))
    alias.path = path.bytes();
  alias.driver = defaultDriver.IsEmpty() ? std::string("dbase") : defaultDriver.bytes();
  try {
    dbf::Configuration::Instance().AddAlias(alias);
  } catch (const dbf::Error& e) {
    throw EDBEngineError(AnsiString(e.what()));
  }
}

// Each parameter has the form key=value. Blanks around the key and its case are ignored, but the
// value is kept exactly: " path =/data" sets the path to /data. Entries without "=" and unknown
// keys are skipped, a repeated key takes its last value, and DEFAULT DRIVER overrides the driver
// argument.
void TSession::AddAlias(const AnsiString& name, const AnsiString& driver,
                        const std::vector<AnsiString>& params) {
  AnsiString path, defaultDriver = driver;
  for (const AnsiString& p : params) {
    const std::string& s = p.bytes();
    std::size_t eq = s.find('=');
    if (eq == std::string::npos) continue;
    AnsiString key = AnsiString(Trimmed(s.substr(0, eq))).UpperCase();
    AnsiString value(s.substr(eq + 1));
    if (key == "PATH")
      path = value;
    else if (key == "DEFAULT DRIVER")
      defaultDriver = value;
  }
  AddStandardAlias(name, path, defaultDriver);
}

std::vector<AnsiString> TSession::GetAliasNames() const {
  std::vector<AnsiString> names;
  try {
    for (const dbf::Alias& a : dbf::Configuration::Instance().Aliases()) names.emplace_back(a.name);
  } catch (const dbf::Error& e) {
    throw EDBEngineError(AnsiString(e.what()));
  }
  return names;
}

TDatabase* TSession::FindDatabase(const AnsiString& databaseName) const {
  for (TDatabase* d : databases_)
    if (SameText(d->DatabaseName(), databaseName)) return d;
  return nullptr;
}

TDatabase* TSession::OpenDatabase(const AnsiString& databaseName) {
  // An open database is returned as it is, with the directory it got when first opened, without
  // consulting the alias again.
  if (TDatabase* d = FindDatabase(databaseName)) return d;
  if (!active_) SetActive(true);
  std::optional<dbf::Alias> alias;
  try {
    alias = dbf::Configuration::Instance().FindAlias(databaseName.bytes());
  } catch (const dbf::Error& e) {
    throw EDBEngineError(AnsiString(e.what()));
  }
  if (!alias) throw EDBEngineError(FormatS("Unknown database: %s", {databaseName}));
  auto* d = new TDatabase(this, databaseName, alias->path);
  databases_.push_back(d);
  return d;
}

bool TSession::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "Active") {
    active_ = value.AsBoolean();  // applied in Loaded, after the name
    return true;
  }
  if (name == "AutoSessionName") {
    autoSessionName_ = value.AsBoolean();
    return true;
  }
  if (name == "SessionName") {
    SetSessionName(value.AsString());
    return true;
  }
  if (name == "KeepConnections" || name == "NetFileDir" || name == "PrivateDir") return true;
  return TComponent::SetProperty(name, value);
}

// The name comes before activation, and an automatic name replaces any SessionName read from the
// layout.
void TSession::Loaded() {
  TComponent::Loaded();
  if (autoSessionName_) MakeAutoSessionName();
  SetActive(active_);
}

// --- TSessionList ------------------------------------------------------------------

TSession* TSessionList::FindSession(const AnsiString& sessionName) const {
  // An empty name means the default session, which is created on first use and so needs no place
  // in a layout.
  if (sessionName.IsEmpty() || SameText(sessionName, kDefaultName)) return &DefaultSession();
  for (TSession* s : sessions_)
    if (SameText(s->SessionName(), sessionName)) return s;
  return nullptr;
}

TSession* TSessionList::OpenSession(const AnsiString& sessionName) const {
  TSession* s = FindSession(sessionName);
  if (!s) throw EDatabaseError(FormatS("Invalid session name %s", {sessionName}));
  if (!s->Active()) s->SetActive(true);
  return s;
}

TSessionList& Sessions() {
  static TSessionList* list = new TSessionList;  // outlives every session
  return *list;
}

TSession& DefaultSession() {
  // This setup must not look up "Default" through FindSession, which would call back into
  // DefaultSession while its static is still being initialised. SetSessionName walks the list
  // directly and so avoids that.
  static TSession* session = [] {
    auto* s = new TSession(nullptr);
    s->SetName("Session");
    s->SetSessionName(kDefaultName);
    s->SetActive(true);
    return s;
  }();
  return *session;
}
