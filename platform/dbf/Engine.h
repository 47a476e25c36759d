// The storage engine's public surface: what the table layer (platform/db) and dbftool use.
// dBASE III+, IV and 7 tables (.dbf), memo files (.dbt) and the production index (.mdx).
// Knows nothing of Qt or of field components; text is code page bytes (std::string).
//
// Every failure is a dbf::Error whose message names the file and the fault. Files are
// reached only through the file layer (FileSystem.h), so tests can put a faulty one under
// the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dbf {

class FileSystem;

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A lock that another handle or process holds.
class LockError : public Error {
 public:
  using Error::Error;
};

enum class Level { III = 3, IV = 4, VII = 7 };
enum class OpenMode { ReadWrite, ReadOnly };

using RecNo = std::uint32_t;  // 1-based physical record number; 0 means none

struct FieldDef {
  std::string name;  // as the file spells it (upper case for files we create)
  char type = 'C';   // C D N F L M, and at level 7 also I O + @
  std::uint16_t length = 0;
  std::uint8_t decimals = 0;
};

struct Date {
  int year = 0, month = 0, day = 0;
  friend bool operator==(const Date&, const Date&) = default;
};
struct Timestamp {
  Date date;
  int msecOfDay = 0;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

// A field value as stored: Null for a blank field (all spaces, or no memo).
// C and M give the bytes with trailing spaces removed; N and F a double;
// I and + an integer; O a double; L a bool (T t Y y true, F f N n false, else Null).
using Value =
    std::variant<std::monostate, std::string, double, std::int64_t, bool, Date, Timestamp>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

struct Record {
  RecNo recno = 0;
  bool deleted = false;
  std::vector<Value> values;  // one per field, in file order
};

struct TagInfo {
  std::string name;
  std::string expression;    // e.g. "TYPE", "UPPER(ASSETNO)", "TYPE+ASSETNO"
  std::string forCondition;  // empty when none
  char keyType = 'C';        // C, N or D
  bool descending = false;
  bool unique = false;
};

struct CreateTagOptions {
  std::string name;
  std::string expression;
  std::string forCondition;
  bool descending = false;
  bool unique = false;
};

// Where a cursor walks: physical order, or a tag's order narrowed to a key range.
struct Range {
  // Character keys compare as bytes of the key after the tag's expression (and with the
  // order of the table's language driver). For a range on a C tag:
  //   exact:  all keys equal to `key` (padded as the tag pads it)
  //   prefix: all keys that begin with `key`
  enum class Kind { All, Exact, Prefix } kind = Kind::All;
  std::string key;
};

class Table;

// A position in a table's order. Skips deleted records. Cheap to make; walking costs
// what the walk reads, not what the table holds. A cursor stays valid while other
// handles append or change records (it sees their writes at its next step).
class Cursor {
 public:
  virtual ~Cursor() = default;
  // Each returns the record number reached, or 0 when there is none (the position is
  // then before the first or after the last record).
  virtual RecNo First() = 0;
  virtual RecNo Last() = 0;
  virtual RecNo Next() = 0;
  virtual RecNo Prior() = 0;
  // Puts the cursor on this record (as if walked to it); 0 when the record is not in
  // this cursor's view (deleted, outside the range).
  virtual RecNo GoTo(RecNo recno) = 0;
  // In tag order: the first record whose key is >= key (0 when none).
  virtual RecNo Seek(const std::string& key) = 0;
  virtual RecNo Current() const = 0;
};

class Table {
 public:
  virtual ~Table() = default;

  // Opens path (the .dbf); its .dbt and production .mdx are found beside it without
  // regard to the case of their extension.
  static std::unique_ptr<Table> Open(const std::string& path, OpenMode mode = OpenMode::ReadWrite,
                                     FileSystem* fs = nullptr);
  // Creates a new empty table (failing if the file exists) with a production index when
  // tags are given (level IV and VII only).
  static std::unique_ptr<Table> Create(const std::string& path, Level level,
                                       const std::vector<FieldDef>& fields,
                                       std::uint8_t languageDriver = 0x4D,
                                       const std::vector<CreateTagOptions>& tags = {},
                                       FileSystem* fs = nullptr);

  virtual const std::string& path() const = 0;
  virtual Level level() const = 0;
  virtual bool readOnly() const = 0;
  virtual std::uint8_t languageDriver() const = 0;  // 0x4D = code page 936
  virtual const std::vector<FieldDef>& fields() const = 0;
  virtual int FieldIndex(const std::string& name) const = 0;  // without regard to case; -1

  // Record count as the header says now (re-read, so other handles' appends count);
  // deleted records included.
  virtual RecNo RecordCount() = 0;
  virtual Record Read(RecNo recno) = 0;
  // The same into a record that is reused, so that a walk allocates nothing per record.
  virtual void ReadInto(RecNo recno, Record& into);
  // The record's bytes as stored (delete flag first), valid until the next call on this
  // table; with StoredText (FieldCodec.h) a walk reads text without decoding values.
  virtual std::string_view RawRecord(RecNo recno);
  // Where each field starts in RawRecord's bytes.
  virtual const std::vector<std::uint16_t>& FieldOffsets() const;

  // Writing. Each keeps every tag of the production index consistent, and each returns
  // only after the record is in the file, so a table opened afterwards reads it.
  virtual RecNo Append(const std::vector<Value>& values) = 0;
  virtual void Update(RecNo recno, const std::vector<Value>& values) = 0;
  virtual void Delete(RecNo recno) = 0;  // sets the deleted flag
  virtual void Undelete(RecNo recno) = 0;
  virtual void Pack() = 0;  // drops deleted records and rebuilds the tags

  // Record locks for editing; LockError names the table when another holder has it.
  virtual void LockRecord(RecNo recno) = 0;
  virtual void UnlockRecord(RecNo recno) = 0;

  // The production index.
  virtual std::vector<TagInfo> Tags() const = 0;
  virtual bool HasTag(const std::string& name) const = 0;  // without regard to case
  virtual void CreateTag(const CreateTagOptions& tag) = 0;
  virtual void DropTag(const std::string& name) = 0;
  virtual void Reindex() = 0;

  // Cursors: physical order when tag is empty, else the tag's order over the range.
  virtual std::unique_ptr<Cursor> OpenCursor(const std::string& tag = {}, Range range = {}) = 0;

  // Every structural invariant and every tag against the records; empty when sound.
  virtual std::vector<std::string> Check() = 0;

  // What opening found and mended (e.g. an index rebuilt after an interrupted write).
  virtual std::vector<std::string> Notices() const { return {}; }
  // With this on, each write returns only after the files are synced to the disk. Tables
  // start with the configuration's setting.
  virtual void SetSyncEachPost(bool on) { (void)on; }
};

// The engine's configuration: persistent aliases from a small text file that the engine
// reads and never writes. Registering adds an alias for the rest of the process.
struct Alias {
  std::string name;
  std::string type = "STANDARD";
  std::string path;  // directory, with its trailing separator
  std::string driver = "dbase";
};

class Configuration {
 public:
  // The process-wide configuration, read on first use from ConfigPath().
  static Configuration& Instance();
  // $LEDGERDESK_ENGINE_CONFIG, else $XDG_CONFIG_HOME/ledgerdesk/engine.cfg, else
  // ~/.config/ledgerdesk/engine.cfg.
  static std::string ConfigPath();

  virtual ~Configuration() = default;
  virtual bool HasAlias(const std::string& name) const = 0;  // without regard to case
  virtual std::optional<Alias> FindAlias(const std::string& name) const = 0;
  virtual std::vector<Alias> Aliases() const = 0;
  // Raises Error for an empty name or one that exists already.
  virtual void AddAlias(const Alias& alias) = 0;
  // Whether every table syncs each post to the disk (off unless the file turns it on).
  virtual bool SyncEachPost() const = 0;
};

}  // namespace dbf
