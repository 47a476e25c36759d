// Sessions and databases. A session is the context a table works in; every session of
// the process sees the same aliases, those of the engine's configuration, and an alias
// registered through any session lasts for the rest of the run (the configuration file
// is never written). A database is the implicit connection of one session to one alias,
// made when a table of that session first opens through it.
//
// Paths and table names are text in code page 936, like every AnsiString; the file
// system of this platform spells names in UTF-8, so they are converted where a file is
// reached (an alias directory read from the engine's configuration is the file system's
// already).
//
// The default session is `DefaultSession()` (session name "Default"). A window's own
// session component is usually named "Session" in its layout; that is the member of the
// window class, so the default session is a function here rather than a global named
// Session.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"

class TSession;
class TTable;

class TDatabase : public TComponent {
 public:
  TDatabase(TSession* session, const AnsiString& databaseName, std::string directory);
  const char* ClassName() const override { return "TDatabase"; }
  const AnsiString& DatabaseName() const { return databaseName_; }
  TSession* Session() const { return session_; }
  // The directory of the alias as the file system names it, ending in a separator.
  const std::string& Directory() const { return directory_; }
  // The path of a table file of this database: the directory joined with the name; a
  // file whose name differs only in case is found as the classic platform finds it.
  std::string TablePath(const AnsiString& tableName) const;

  // The tables open through this database; they close when it goes (with its session).
  ~TDatabase() override;
  void AddTable(TTable* table);
  void RemoveTable(TTable* table);

 private:
  std::vector<TTable*> tables_;
  TSession* session_;
  AnsiString databaseName_;
  std::string directory_;
};

class TSession : public TComponent {
 public:
  explicit TSession(TComponent* owner);
  ~TSession() override;
  const char* ClassName() const override { return "TSession"; }

  bool Active() const { return active_; }
  void SetActive(bool active);
  const AnsiString& SessionName() const { return sessionName_; }
  // Raises EDatabaseError when another session of the process has the name.
  void SetSessionName(const AnsiString& name);
  // On: the session names itself "<owner>_<n>" with the first n that no other session
  // has, and sets that name on every table its owner owns.
  bool AutoSessionName() const { return autoSessionName_; }
  void SetAutoSessionName(bool on);

  // Whether the engine's configuration has the alias (without regard to case). Never
  // raises: when the engine cannot answer, the alias counts as missing.
  bool IsAlias(const AnsiString& name) const;
  // Registers a standard alias for the rest of the run; path is text (code page 936).
  // Raises EDBEngineError with the engine's text when the engine refuses it (empty name,
  // a name that exists).
  void AddStandardAlias(const AnsiString& name, const AnsiString& path,
                        const AnsiString& defaultDriver);
  // The classic form: params holds "PATH=..." and "DEFAULT DRIVER=..." entries.
  void AddAlias(const AnsiString& name, const AnsiString& driver,
                const std::vector<AnsiString>& params);
  std::vector<AnsiString> GetAliasNames() const;

  // The database of this session for an alias, connected on first use. Raises
  // EDBEngineError "Unknown database: <name>" when no alias has the name.
  TDatabase* OpenDatabase(const AnsiString& databaseName);
  TDatabase* FindDatabase(const AnsiString& databaseName) const;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;

 private:
  void MakeAutoSessionName();
  bool active_ = false;
  bool autoSessionName_ = false;
  AnsiString sessionName_;
  std::vector<TDatabase*> databases_;  // owned as components
};

// Every session of the process.
class TSessionList {
 public:
  // nullptr when none has the name; "" and "Default" name the default session.
  TSession* FindSession(const AnsiString& sessionName) const;
  // Raises EDatabaseError "Invalid session name <name>" when none has it.
  TSession* OpenSession(const AnsiString& sessionName) const;
  int Count() const { return static_cast<int>(sessions_.size()); }
  TSession* Sessions(int i) const { return sessions_.at(static_cast<std::size_t>(i)); }

 private:
  friend class TSession;
  std::vector<TSession*> sessions_;
};

TSessionList& Sessions();
// The application's default session, made on first use; lives as long as the process.
TSession& DefaultSession();
