#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>

#include "platform/dbf/Engine.h"
#include "platform/dbf/FieldCodec.h"
#include "platform/dbf/FileSystem.h"
#include "platform/dbf/Locks.h"
#include "platform/dbf/Mdx.h"
#include "platform/dbf/Memo.h"

namespace dbf {

namespace {

constexpr std::uint8_t kLive = ' ';
constexpr std::uint8_t kDeleted = '*';
constexpr std::uint8_t kEof = 0x1A;
// dBASE's "incomplete transaction" byte. Set before a write whose cut the next open must
// mend, cleared after it; the value says what to mend.
constexpr int kPendingByte = 14;
enum Pending : std::uint8_t {
  kPendNone = 0,
  kPendIndex = 1,   // the tags may lag the records: rebuild them
  kPendCount = 2,   // an append was counting its record: recount from the file's length
  kPendRecord = 3,  // a record was being overwritten: put back the journal's old image
};
constexpr char kJournalMagic[4] = {'L', 'D', 'J', '1'};

std::uint32_t Fnv(const std::string& bytes) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(std::uint32_t v, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLe16(std::uint16_t v, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Hex(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
  return buf;
}

std::string BaseName(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string::size_type dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string WithExtension(const std::string& path, const std::string& ext) {
  std::string::size_type slash = path.rfind('/');
  std::string::size_type dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

void StampDate(std::uint8_t* p) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  p[0] = static_cast<std::uint8_t>(tm.tm_year);
  p[1] = static_cast<std::uint8_t>(tm.tm_mon + 1);
  p[2] = static_cast<std::uint8_t>(tm.tm_mday);
}

// The size a field of this type must have, or 0 when the type has a free size.
std::uint16_t FixedSize(char type) {
  switch (type) {
    case 'D':
      return 8;
    case 'L':
      return 1;
    case 'M':
      return 10;
    case 'I':
    case '+':
      return 4;
    case 'O':
    case '@':
      return 8;
    default:
      return 0;
  }
}

bool TypeAllowed(char type, Level level) {
  switch (type) {
    case 'C':
    case 'D':
    case 'N':
    case 'L':
    case 'M':
      return true;
    case 'F':
      return level != Level::III;
    case 'I':
    case '+':
    case 'O':
    case '@':
      return level == Level::VII;
    default:
      return false;
  }
}

// The language driver names of level 7 headers that we know.
struct LanguageName {
  std::uint8_t id;
  const char* name;
};
constexpr LanguageName kLanguageNames[] = {{0x4D, "DB936CN0"}};

std::string LanguageNameOf(std::uint8_t id) {
  for (const auto& l : kLanguageNames)
    if (l.id == id) return l.name;
  return {};
}

class TableImpl;

// Walks physical order, skipping deleted records.
class PhysicalCursor : public Cursor {
 public:
  explicit PhysicalCursor(TableImpl& t) : t_(t) {}
  RecNo First() override;
  RecNo Last() override;
  RecNo Next() override;
  RecNo Prior() override;
  RecNo GoTo(RecNo recno) override;
  RecNo Seek(const std::string& key) override;
  RecNo Current() const override { return cur_; }

 private:
  RecNo Forward(RecNo from);
  RecNo Backward(RecNo from);
  TableImpl& t_;
  std::string scratch_;
  RecNo cur_ = 0;
  enum { kBefore, kOn, kAfter } where_ = kBefore;
};

// Walks a tag, skipping deleted records (and keys of records the table does not hold).
class TagCursor : public Cursor {
 public:
  TagCursor(TableImpl& t, std::unique_ptr<TagWalker> w)
      : t_(t), w_(std::move(w)), gen_(w_->Generation()) {}
  RecNo First() override {
    Drop();
    return Steady(false, [&] { return ahead_ = 0, SkipForward(w_->First()); });
  }
  RecNo Last() override {
    Drop();
    return Steady(false, [&] { return ahead_ = 0, SkipBackward(w_->Last()); });
  }
  RecNo Next() override;
  RecNo Prior() override {
    Catch();
    return Steady(true, [&] { return ahead_ = 0, SkipBackward(w_->Prior()); });
  }
  RecNo GoTo(RecNo recno) override;
  RecNo Seek(const std::string& key) override {
    Drop();
    return Steady(false, [&] { return ahead_ = 0, SkipForward(w_->Seek(key)); });
  }
  RecNo Current() const override { return cur_; }

 private:
  static constexpr std::size_t kAhead = 16;
  static constexpr std::size_t kRun = 128;
  RecNo SkipForward(RecNo r);
  RecNo SkipBackward(RecNo r);
  void ReadAhead();
  // Takes the entries after the current one on the page in hand, their records asked for.
  void Take();
  // Moves the walker over the entries handed out, before it is asked for anything else.
  void Catch() {
    if (taken_) w_->Skip(taken_);
    Drop();
  }
  void Drop() { taken_ = run_ = 0; }
  // Readers take no lock, so a step can read the pages of another process's change half
  // written and fail. The step is tried again after a pause, from the record it stood
  // on; only a fault that stays is an error.
  template <class Step>
  RecNo Steady(bool fromCurrent, Step step);
  TableImpl& t_;
  std::unique_ptr<TagWalker> w_;
  RecNo cur_ = 0;
  std::size_t ahead_ = 0;     // entries ahead whose records were asked for
  const std::uint64_t* gen_;  // the index's change counter, or null
  RecNo runRecs_[kRun];
  std::size_t run_ = 0, taken_ = 0;  // entries taken, and of them handed out
  std::uint64_t runGen_ = 0;
};

class TableImpl final : public Table, public RecordSource {
 public:
  TableImpl(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  ~TableImpl() override = default;

  void Load(OpenMode mode);
  void CreateFile(Level level, const std::vector<FieldDef>& fields, std::uint8_t lang,
                  const std::vector<CreateTagOptions>& tags);

  // Table
  const std::string& path() const override { return path_; }
  Level level() const override { return level_; }
  bool readOnly() const override { return readOnly_; }
  std::uint8_t languageDriver() const override { return lang_; }
  const std::vector<FieldDef>& fields() const override { return fields_; }
  int FieldIndex(const std::string& name) const override {
    std::string want = Upper(name);
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (Upper(fields_[i].name) == want) return static_cast<int>(i);
    return -1;
  }
  RecNo RecordCount() override { return HeaderCount(); }
  Record Read(RecNo recno) override {
    Record r;
    ReadInto(recno, r);
    return r;
  }
  void ReadInto(RecNo recno, Record& into) override;
  std::string_view RawRecord(RecNo recno) override {
    RequireRecord(recno);
    return {reinterpret_cast<const char*>(RecordAt(recno, scratch_)), recordSize_};
  }
  const std::vector<std::uint16_t>& FieldOffsets() const override { return offsets_; }
  RecNo Append(const std::vector<Value>& values) override;
  void Update(RecNo recno, const std::vector<Value>& values) override;
  void Delete(RecNo recno) override { SetDeleted(recno, true); }
  void Undelete(RecNo recno) override { SetDeleted(recno, false); }
  void Pack() override;
  void LockRecord(RecNo recno) override;
  void UnlockRecord(RecNo recno) override;
  std::vector<TagInfo> Tags() const override;
  bool HasTag(const std::string& name) const override;
  void CreateTag(const CreateTagOptions& tag) override;
  void DropTag(const std::string& name) override;
  void Reindex() override;
  std::unique_ptr<Cursor> OpenCursor(const std::string& tag, Range range) override;
  std::vector<std::string> Check() override;
  std::vector<std::string> Notices() const override { return notices_; }
  void SetSyncEachPost(bool on) override { syncEachPost_ = on; }

  // RecordSource
  RecNo Count() override { return HeaderCount(); }
  std::string Image(RecNo recno) override {
    return std::string(reinterpret_cast<const char*>(RecordAt(recno, scratch_)), recordSize_);
  }

  // For the cursors. Both are asked once or twice a record in every walk: the common case
  // (the mapping reaches it) is kept inline.
  RecNo HeaderCount() { return mapSize_ >= 8 ? Le32(mapData_ + 4) : HeaderCountRead(); }
  RecNo HeaderCountRead();
  // The record's bytes: in the mapping when it reaches them, else read into scratch.
  const std::uint8_t* RecordAt(RecNo recno, std::string& scratch) {
    std::uint64_t off = headerSize_ + static_cast<std::uint64_t>(recno - 1) * recordSize_;
    if (off + recordSize_ <= mapSize_) return mapData_ + off;
    return RecordBeyondMap(recno, off, scratch);
  }
  const std::uint8_t* RecordBeyondMap(RecNo recno, std::uint64_t off, std::string& scratch);
  // Asks the memory for the record's bytes before they are read, where the mapping holds
  // them: a walk in a tag's order jumps about the file.
  void Prefetch(RecNo recno) {
    std::uint64_t off = headerSize_ + static_cast<std::uint64_t>(recno - 1) * recordSize_;
    if (recno == 0 || off + recordSize_ > mapSize_) return;
    std::size_t stretch = static_cast<std::size_t>(off / kStretch);
    if (stretch >= mapped_.size()) mapped_.resize(mapSize_ / kStretch + 1);
    if (!mapped_[stretch]) {
      // Mapping the stretch around it costs less than the faults of its pages one by one.
      view_->WillRead(stretch * kStretch, kStretch);
      mapped_[stretch] = true;
    }
    const std::uint8_t* p = mapData_ + off;
    for (std::uint64_t at = 0; at < recordSize_ && at < 256; at += 64) __builtin_prefetch(p + at);
    __builtin_prefetch(p + recordSize_ - 1);
  }
  // A walk in file order maps the next stretch of records in one go as it reaches it.
  void WillWalk(RecNo recno) {
    constexpr std::uint64_t kStretch = 1 << 20;
    std::uint64_t off = headerSize_ + static_cast<std::uint64_t>(recno - 1) * recordSize_;
    if (off < walkedTo_ || off >= mapSize_) return;
    view_->WillRead(static_cast<std::size_t>(off), kStretch);
    walkedTo_ = off + kStretch;
  }
  bool Live(RecNo recno) {
    return recno >= 1 && recno <= HeaderCount() && RecordAt(recno, scratch_)[0] != kDeleted;
  }

 private:
  friend class TagCursor;
  void RequireWritable() const {
    if (readOnly_) throw Error(path_ + ": the table is open read-only");
  }
  void RequireRecord(RecNo recno) {
    RecNo n = HeaderCount();
    if (recno < 1 || recno > n)
      throw Error(path_ + ": there is no record " + std::to_string(recno) + " (the table holds " +
                  std::to_string(n) + ")");
  }
  // A change takes the record's lock for itself unless this handle already holds it.
  LockSet::Mode ChangeLockMode(RecNo recno) const {
    return locked_.count(recno) ? LockSet::Mode::None : LockSet::Mode::Throw;
  }
  void Remap(std::uint64_t need);
  ProductionIndex* Index() const;
  TableShape Shape() const;
  std::string ImageOf(const std::vector<Value>& values, const std::string* old);
  void ReadImage(RecNo recno, std::string& image);
  void WriteHeaderCount(std::uint32_t count);
  void SetPending(Pending pending);
  void WriteJournal(RecNo recno, const std::string& oldImage);
  void RebuildIndex();
  void SetDeleted(RecNo recno, bool deleted);
  void Durable();
  void AfterPost();
  void RecoverIfCut();
  void MendIfCut();

  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<File> file_;
  std::unique_ptr<FileView> view_;
  // The mapping's bytes, kept here for the reads of every record.
  const std::uint8_t* mapData_ = nullptr;
  std::size_t mapSize_ = 0;
  void SetView(std::unique_ptr<FileView> view) {
    view_ = std::move(view);
    mapData_ = view_ ? view_->data() : nullptr;
    mapSize_ = view_ ? view_->size() : 0;
    walkedTo_ = 0;
    mapped_.clear();
  }
  std::uint64_t walkedTo_ = 0;  // how far a walk in file order has asked the mapping for
  static constexpr std::size_t kStretch = 256 << 10;
  std::vector<bool> mapped_;  // stretches of the mapping a tag walk has asked for
  Level level_ = Level::IV;
  bool readOnly_ = false;
  bool syncEachPost_ = false;
  std::uint8_t version_ = 3;
  std::uint8_t lang_ = 0;
  std::uint16_t headerSize_ = 0;
  std::uint16_t recordSize_ = 0;
  std::size_t fixedSize_ = 32;
  std::size_t descSize_ = 32;
  std::vector<FieldDef> fields_;
  std::vector<std::uint16_t> offsets_;
  std::vector<std::size_t> autoIncrement_;  // fields of type +
  std::unique_ptr<MemoFile> memo_;
  std::string mdxPath_;
  mutable std::unique_ptr<ProductionIndex> index_;
  std::set<RecNo> locked_;
  std::vector<std::string> notices_;
  std::string scratch_;
  std::unique_ptr<LockSet> locks_;
  std::unique_ptr<File> journal_;
};

// ---------------------------------------------------------------------- opening

void TableImpl::Load(OpenMode mode) {
  readOnly_ = mode == OpenMode::ReadOnly;
  file_ = fs_.Open(path_, readOnly_ ? FileMode::Read : FileMode::ReadWrite);
  const std::uint64_t fileSize = file_->Size();
  std::uint8_t fixed[68] = {};
  std::size_t got = file_->ReadAt(0, fixed, sizeof fixed);
  if (got < 32) throw Error(path_ + ": the file is too short for a table header");
  version_ = fixed[0];
  switch (version_ & 0x07) {
    case 3:
      level_ = Level::IV;
      fixedSize_ = 32;
      descSize_ = 32;
      break;
    case 4:
      level_ = Level::VII;
      fixedSize_ = 68;
      descSize_ = 48;
      break;
    default:
      throw Error(path_ + ": unknown version byte " + Hex(version_));
  }
  headerSize_ = Le16(fixed + 8);
  recordSize_ = Le16(fixed + 10);
  if (headerSize_ < fixedSize_ + 1)
    throw Error(path_ + ": the header size " + std::to_string(headerSize_) + " is too small");
  if (headerSize_ > fileSize)
    throw Error(path_ + ": the header claims " + std::to_string(headerSize_) +
                " bytes but the file has " + std::to_string(fileSize));
  std::vector<std::uint8_t> header(headerSize_);
  if (file_->ReadAt(0, header.data(), header.size()) != header.size())
    throw Error(path_ + ": the header is cut short");

  std::size_t pos = fixedSize_;
  bool terminated = false;
  std::uint32_t sum = 1;
  while (pos < header.size()) {
    if (header[pos] == 0x0D) {
      terminated = true;
      break;
    }
    if (pos + descSize_ > header.size()) break;
    const std::uint8_t* d = header.data() + pos;
    FieldDef f;
    std::size_t nameLen = level_ == Level::VII ? 32 : 11;
    f.name.assign(reinterpret_cast<const char*>(d),
                  strnlen(reinterpret_cast<const char*>(d), nameLen));
    if (level_ == Level::VII) {
      f.type = static_cast<char>(d[32]);
      f.length = d[33];
      f.decimals = d[34];
    } else {
      f.type = static_cast<char>(d[11]);
      f.length = d[16];
      f.decimals = d[17];
    }
    std::string what =
        path_ + ": field " + std::to_string(fields_.size() + 1) + " (" + f.name + ")";
    Level typeLevel = level_ == Level::VII ? Level::VII : Level::IV;
    if (!TypeAllowed(f.type, typeLevel))
      throw Error(what + " has the unknown type " + Hex(static_cast<unsigned char>(f.type)));
    if (f.length == 0 || (FixedSize(f.type) && f.length != FixedSize(f.type)))
      throw Error(what + " has the size " + std::to_string(f.length));
    if (f.type == '+') autoIncrement_.push_back(fields_.size());
    offsets_.push_back(static_cast<std::uint16_t>(sum));
    sum += f.length;
    fields_.push_back(std::move(f));
    pos += descSize_;
  }
  if (!terminated) throw Error(path_ + ": the field list has no terminator (0D)");
  if (fields_.empty()) throw Error(path_ + ": the table has no fields");
  if (sum > recordSize_)
    throw Error(path_ + ": the record size " + std::to_string(recordSize_) +
                " is smaller than the fields need (" + std::to_string(sum) + ")");

  // "03" is level III or IV: IV when anything only IV has is there.
  bool hasF = std::any_of(fields_.begin(), fields_.end(), [](auto& f) { return f.type == 'F'; });
  if (level_ == Level::IV) {
    if (version_ == 0x83)
      level_ = Level::III;
    else if (version_ == 0x03 && fixed[29] == 0 && !(fixed[28] & 1) && !hasF)
      level_ = Level::III;
  }
  lang_ = fixed[29];
  if (level_ == Level::VII && lang_ == 0) {
    std::string name(reinterpret_cast<const char*>(fixed + 32),
                     strnlen(reinterpret_cast<const char*>(fixed + 32), 32));
    for (const auto& l : kLanguageNames)
      if (name == l.name) lang_ = l.id;
  }

  std::uint32_t count = Le32(fixed + 4);
  std::uint64_t holds = (fileSize - headerSize_) / recordSize_;
  // A cut append may have left a torn count; the recovery below counts again.
  bool recount = fixed[kPendingByte] == kPendCount && !readOnly_;
  if (count > holds && !recount)
    throw Error(path_ + ": the header claims " + std::to_string(count) +
                " records but the file holds " + std::to_string(holds));

  if (std::any_of(fields_.begin(), fields_.end(), [](auto& f) { return f.type == 'M'; })) {
    std::string dbt = BaseName(path_) + ".dbt";
    auto found = fs_.FindSibling(path_, dbt);
    if (!found) throw Error(path_ + ": its memo file " + dbt + " is missing");
    memo_ = MemoFile::Open(fs_, *found, level_ == Level::III, readOnly_);
  }
  if (fixed[28] & 1) {
    std::string mdx = BaseName(path_) + ".mdx";
    auto found = fs_.FindSibling(path_, mdx);
    if (!found) throw Error(path_ + ": its production index " + mdx + " is missing");
    mdxPath_ = *found;
  }
  locks_ = std::make_unique<LockSet>(*file_, path_);
  locks_->Open(readOnly_);
  SetView(file_->Map(static_cast<std::size_t>(fileSize)));
  if (fixed[kPendingByte]) RecoverIfCut();
}

// A write that a killed process left half done: mend the records, then rebuild the tags.
void TableImpl::RecoverIfCut() {
  if (readOnly_) {
    if (locks_->WriterAtWork()) return;  // the mark is that writer's own
    notices_.push_back(path_ +
                       ": an interrupted write left its mark; open the table for writing "
                       "to mend it");
    return;
  }
  LockSet::Hold hold(*locks_, LockSet::kHeader, LockSet::Mode::Try);
  if (!hold.held()) return;  // a writer is at work: the mark is its own, or it mends it
  MendIfCut();
}

// Under the header lock no other writer is at work, so a mark found now is a dead
// writer's (or a post of ours that failed half way): mend it before writing anything.
void TableImpl::MendIfCut() {
  std::uint8_t b = 0;
  if (mapSize_ > kPendingByte)
    b = mapData_[kPendingByte];
  else
    file_->ReadAt(kPendingByte, &b, 1);
  if (b == kPendNone) return;
  std::string what;
  if (b == kPendCount) {
    // The record and its end mark were written before the count.
    std::uint64_t size = file_->Size();
    RecNo count = static_cast<RecNo>((size - headerSize_) / recordSize_);
    WriteHeaderCount(count);
    what = "the record count was set again from the file";
  } else if (b == kPendRecord) {
    std::string j;
    if (auto found = fs_.FindSibling(path_, BaseName(path_) + ".jnl")) {
      auto jf = fs_.Open(*found, FileMode::Read);
      j.resize(static_cast<std::size_t>(jf->Size()));
      j.resize(jf->ReadAt(0, j.data(), j.size()));
    }
    if (j.size() == 16u + recordSize_ && j.compare(0, 4, kJournalMagic, 4) == 0 &&
        Le32(reinterpret_cast<const std::uint8_t*>(j.data()) + 8) == recordSize_ &&
        Le32(reinterpret_cast<const std::uint8_t*>(j.data()) + 12 + recordSize_) ==
            Fnv(j.substr(4, 8 + recordSize_))) {
      RecNo recno = Le32(reinterpret_cast<const std::uint8_t*>(j.data()) + 4);
      if (recno >= 1 && recno <= HeaderCount()) {
        std::uint64_t off = headerSize_ + static_cast<std::uint64_t>(recno - 1) * recordSize_;
        file_->WriteAt(off, j.data() + 12, recordSize_);
        what = "record " + std::to_string(recno) + " was put back as it was";
      }
    }
  }
  if (!mdxPath_.empty()) {
    RebuildIndex();
    what += what.empty() ? "the index was rebuilt" : "; the index was rebuilt";
  }
  SetPending(kPendNone);
  notices_.push_back(path_ + ": an interrupted write was found; " + what);
}

TableShape TableImpl::Shape() const {
  TableShape s;
  s.level = level_;
  s.languageDriver = lang_;
  s.fields = fields_;
  s.offsets = offsets_;
  s.recordSize = recordSize_;
  s.tableName = Upper(BaseName(path_));
  return s;
}

// Every change and every new cursor comes here first, so a handle follows a rebuild that
// another handle put in place.
ProductionIndex* TableImpl::Index() const {
  if (index_)
    index_->Follow();
  else if (!mdxPath_.empty())
    index_ = ProductionIndex::Open(fs_, mdxPath_, Shape(), readOnly_);
  return index_.get();
}

// ---------------------------------------------------------------------- creating

void TableImpl::CreateFile(Level level, const std::vector<FieldDef>& fieldsIn, std::uint8_t lang,
                           const std::vector<CreateTagOptions>& tags) {
  if (fieldsIn.empty()) throw Error(path_ + ": a table needs at least one field");
  if (!tags.empty() && level == Level::III)
    throw Error(path_ + ": a level III table has no production index");
  level_ = level;
  fixedSize_ = level == Level::VII ? 68 : 32;
  descSize_ = level == Level::VII ? 48 : 32;
  std::size_t maxName = level == Level::VII ? 31 : 10;
  std::uint32_t sum = 1;
  std::set<std::string> names;
  bool hasMemo = false;
  for (const FieldDef& in : fieldsIn) {
    FieldDef f = in;
    f.name = Upper(f.name);
    std::string what = path_ + ": field " + f.name;
    if (f.name.empty() || f.name.size() > maxName)
      throw Error(what + ": a field name has 1 to " + std::to_string(maxName) + " characters");
    if (!names.insert(f.name).second) throw Error(what + " is given twice");
    if (!TypeAllowed(f.type, level))
      throw Error(what + ": type " + std::string(1, f.type) + " is not available at this level");
    if (std::uint16_t fs = FixedSize(f.type)) {
      if (f.length != 0 && f.length != fs)
        throw Error(what + ": type " + std::string(1, f.type) + " has the size " +
                    std::to_string(fs));
      f.length = fs;
      f.decimals = 0;
    } else if (f.type == 'C') {
      if (f.length < 1 || f.length > 254)
        throw Error(what + ": a character field has 1 to 254 bytes");
      f.decimals = 0;
    } else {
      if (f.length < 1 || f.length > 20) throw Error(what + ": a number has 1 to 20 digits");
      if (f.decimals > 0 && f.decimals + 2 > f.length)
        throw Error(what + ": too many decimals for the size");
    }
    hasMemo = hasMemo || f.type == 'M';
    if (f.type == '+') autoIncrement_.push_back(fields_.size());
    offsets_.push_back(static_cast<std::uint16_t>(sum));
    sum += f.length;
    if (sum > 65535) throw Error(path_ + ": the record would be longer than 65535 bytes");
    fields_.push_back(std::move(f));
  }
  std::size_t hsize = fixedSize_ + descSize_ * fields_.size() + 1;
  if (hsize > 65535) throw Error(path_ + ": too many fields");
  headerSize_ = static_cast<std::uint16_t>(hsize);
  recordSize_ = static_cast<std::uint16_t>(sum);
  lang_ = lang;
  switch (level) {
    case Level::III:
      version_ = hasMemo ? 0x83 : 0x03;
      break;
    case Level::IV:
      version_ = hasMemo ? 0x8B : 0x03;
      break;
    case Level::VII:
      version_ = hasMemo ? 0x8C : 0x04;
      break;
  }

  std::vector<std::uint8_t> h(hsize + 1, 0);
  h[0] = version_;
  StampDate(h.data() + 1);
  PutLe16(headerSize_, h.data() + 8);
  PutLe16(recordSize_, h.data() + 10);
  h[28] = tags.empty() ? 0 : 1;
  if (level == Level::VII) {
    std::string name = LanguageNameOf(lang);
    if (name.empty()) h[29] = lang;
    std::memcpy(h.data() + 32, name.data(), name.size());
  } else {
    h[29] = lang;
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    std::uint8_t* d = h.data() + fixedSize_ + i * descSize_;
    const FieldDef& f = fields_[i];
    std::memcpy(d, f.name.data(), f.name.size());
    if (level == Level::VII) {
      d[32] = static_cast<std::uint8_t>(f.type);
      d[33] = static_cast<std::uint8_t>(f.length);
      d[34] = f.decimals;
      if (f.type == '+') PutLe32(1, d + 42);
    } else {
      d[11] = static_cast<std::uint8_t>(f.type);
      d[16] = static_cast<std::uint8_t>(f.length);
      d[17] = f.decimals;
    }
  }
  h[hsize - 1] = 0x0D;
  h[hsize] = kEof;

  std::string dbt = WithExtension(path_, ".dbt");
  std::string mdx = WithExtension(path_, ".mdx");
  if (hasMemo && fs_.Exists(dbt)) throw Error(dbt + ": the memo file exists already");
  if (!tags.empty() && fs_.Exists(mdx)) throw Error(mdx + ": the index file exists already");
  file_ = fs_.Open(path_, FileMode::CreateNew);
  try {
    file_->WriteAt(0, h.data(), h.size());
    if (hasMemo) memo_ = MemoFile::Create(fs_, dbt, level == Level::III);
    locks_ = std::make_unique<LockSet>(*file_, path_);
    locks_->Open(false);
    if (!tags.empty()) {
      index_ = ProductionIndex::Create(fs_, mdx, Shape(), tags, *this);
      mdxPath_ = mdx;
    }
  } catch (...) {
    index_.reset();
    memo_.reset();
    locks_.reset();
    file_.reset();
    fs_.Remove(path_);
    if (hasMemo) fs_.Remove(dbt);
    throw;
  }
}

// ---------------------------------------------------------------------- reading

RecNo TableImpl::HeaderCountRead() {
  std::uint8_t b[4];
  if (file_->ReadAt(4, b, 4) != 4) throw Error(path_ + ": the header is cut short");
  return Le32(b);
}

void TableImpl::Remap(std::uint64_t need) {
  std::uint64_t size = file_->Size();
  if (size < need) return;
  std::uint64_t have = view_ ? view_->size() : 0;
  // Map again only when the file has grown by a good part, so appends stay cheap.
  if (size - have >= std::max<std::uint64_t>(1 << 20, have / 8)) {
    SetView(nullptr);
    SetView(file_->Map(static_cast<std::size_t>(size)));
  }
}

const std::uint8_t* TableImpl::RecordBeyondMap(RecNo recno, std::uint64_t off,
                                               std::string& scratch) {
  if (view_) {
    Remap(off + recordSize_);
    if (off + recordSize_ <= mapSize_) return mapData_ + off;
  }
  scratch.resize(recordSize_);
  if (file_->ReadAt(off, scratch.data(), recordSize_) != recordSize_)
    throw Error(path_ + ": record " + std::to_string(recno) + " lies past the end of the file");
  return reinterpret_cast<const std::uint8_t*>(scratch.data());
}

void TableImpl::ReadInto(RecNo recno, Record& into) {
  RequireRecord(recno);
  const std::uint8_t* p = RecordAt(recno, scratch_);
  into.recno = recno;
  into.deleted = p[0] == kDeleted;
  into.values.resize(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FieldDef& f = fields_[i];
    const std::uint8_t* fp = p + offsets_[i];
    Value& v = into.values[i];
    if (f.type == 'C') {
      // Reuse the string already there: a walk then makes no allocation per field.
      std::string_view t = TrimRight(std::string_view(reinterpret_cast<const char*>(fp), f.length));
      if (t.empty()) {
        v = std::monostate{};
      } else if (auto s = std::get_if<std::string>(&v)) {
        s->assign(t);
      } else {
        v = std::string(t);
      }
    } else if (f.type == 'M') {
      std::uint32_t block = MemoBlock(fp, f.length);
      if (block == 0 || !memo_) {
        v = std::monostate{};
      } else {
        std::string text = memo_->Read(block);
        if (text.empty())
          v = std::monostate{};
        else
          v = std::move(text);
      }
    } else {
      v = DecodeField(f, fp);
    }
  }
}

// ---------------------------------------------------------------------- writing

std::string TableImpl::ImageOf(const std::vector<Value>& values, const std::string* old) {
  if (values.size() > fields_.size())
    throw Error(path_ + ": " + std::to_string(values.size()) + " values for " +
                std::to_string(fields_.size()) + " fields");
  std::string image(recordSize_, ' ');
  if (old) {
    image[0] = (*old)[0];
    // Bytes past the last field belong to no field we know: a change keeps them.
    std::size_t end = offsets_.back() + fields_.back().length;
    image.replace(end, std::string::npos, *old, end, std::string::npos);
  }
  auto* p = reinterpret_cast<std::uint8_t*>(image.data());
  static const Value kBlank;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const FieldDef& f = fields_[i];
    const Value& v = i < values.size() ? values[i] : kBlank;
    std::uint8_t* fp = p + offsets_[i];
    if (f.type == 'M') {
      std::string text;
      if (auto s = std::get_if<std::string>(&v))
        text = *s;
      else if (!IsNull(v))
        throw Error(path_ + ": field " + f.name + ": a memo takes text");
      if (old) {
        // An unchanged memo keeps its blocks.
        auto oldp = reinterpret_cast<const std::uint8_t*>(old->data()) + offsets_[i];
        std::uint32_t oldBlock = MemoBlock(oldp, f.length);
        std::string oldText = oldBlock && memo_ ? memo_->Read(oldBlock) : std::string();
        if (oldText == text) {
          std::memcpy(fp, oldp, f.length);
          continue;
        }
      }
      EncodeMemoBlock(text.empty() ? 0 : memo_->Write(text), fp, f.length);
    } else {
      EncodeField(f, v, fp, lang_ == 0x4D, path_ + ": field " + f.name);
    }
  }
  return image;
}

void TableImpl::ReadImage(RecNo recno, std::string& image) {
  image.resize(recordSize_);
  std::uint64_t off = headerSize_ + static_cast<std::uint64_t>(recno - 1) * recordSize_;
  if (file_->ReadAt(off, image.data(), recordSize_) != recordSize_)
    throw Error(path_ + ": record " + std::to_string(recno) + " lies past the end of the file");
}

void TableImpl::WriteHeaderCount(std::uint32_t count) {
  std::uint8_t h[8];
  StampDate(h + 1);
  PutLe32(count, h + 4);
  file_->WriteAt(1, h + 1, 7);
}

void TableImpl::SetPending(Pending pending) {
  std::uint8_t b = pending;
  file_->WriteAt(kPendingByte, &b, 1);
}

// The old image of a record about to be overwritten, for the next open to put back when
// the overwrite is cut.
void TableImpl::WriteJournal(RecNo recno, const std::string& oldImage) {
  if (!journal_) {
    std::string path = WithExtension(path_, ".jnl");
    if (auto found = fs_.FindSibling(path_, BaseName(path_) + ".jnl")) path = *found;
    journal_ = fs_.Open(path, fs_.Exists(path) ? FileMode::ReadWrite : FileMode::CreateNew);
  }
  std::string j(kJournalMagic, 4);
  std::uint8_t n[8];
  PutLe32(recno, n);
  PutLe32(static_cast<std::uint32_t>(oldImage.size()), n + 4);
  j.append(reinterpret_cast<char*>(n), 8).append(oldImage);
  PutLe32(Fnv(j.substr(4)), n);
  j.append(reinterpret_cast<char*>(n), 4);
  journal_->WriteAt(0, j.data(), j.size());
  if (syncEachPost_) journal_->Sync();
}

// Builds the tags into a new file and puts it in place of the old one in one rename, so
// a cut rebuild leaves the old file whole.
void TableImpl::RebuildIndex() {
  ProductionIndex* index = Index();
  std::vector<CreateTagOptions> tags;
  for (const TagInfo& t : index->Tags())
    tags.push_back({t.name, t.expression, t.forCondition, t.descending, t.unique});
  if (tags.empty()) {
    index->Rebuild(*this);
    return;
  }
  std::string tmp = mdxPath_ + ".new";
  fs_.Remove(tmp);
  ProductionIndex::Create(fs_, tmp, Shape(), tags, *this).reset();
  // The same index object opens the new file, so that cursors on it go on walking.
  index->Superseded();
  fs_.Rename(tmp, mdxPath_);
  index->Follow(true);
}

// With the sync setting on, a post returns only once all its files are on the disk, and
// each step of the write order reaches the disk before the next step begins, so that a
// power cut leaves what a killed process leaves.
void TableImpl::Durable() {
  if (!syncEachPost_) return;
  if (memo_) memo_->Sync();
  file_->Sync();
}

// The index was synced before its pending mark was cleared.
void TableImpl::AfterPost() { Durable(); }

RecNo TableImpl::Append(const std::vector<Value>& valuesIn) {
  RequireWritable();
  LockSet::Hold hold(*locks_, LockSet::kHeader, LockSet::Mode::Wait);
  MendIfCut();
  ProductionIndex* index = Index();
  // Read the header afresh: another handle may have appended.
  std::uint8_t h[12];
  if (file_->ReadAt(0, h, sizeof h) != sizeof h) throw Error(path_ + ": the header is cut short");
  RecNo count = Le32(h + 4);
  if (count == 0xFFFFFFFFu) throw Error(path_ + ": the table is full");
  std::uint64_t off = headerSize_ + static_cast<std::uint64_t>(count) * recordSize_;
  if (file_->Size() < off) throw Error(path_ + ": the file is shorter than its record count");

  std::vector<Value> values = valuesIn;
  values.resize(fields_.size());
  std::vector<std::uint32_t> nextAuto;
  for (std::size_t fi : autoIncrement_) {
    std::uint8_t c[4];
    file_->ReadAt(fixedSize_ + fi * descSize_ + 42, c, 4);
    std::uint32_t next = Le32(c);
    if (IsNull(values[fi]))
      values[fi] = static_cast<std::int64_t>(next);
    else if (auto i = std::get_if<std::int64_t>(&values[fi]); i && *i >= next)
      next = static_cast<std::uint32_t>(*i);
    nextAuto.push_back(next + 1);
  }
  std::string image = ImageOf(values, nullptr);
  image.push_back(static_cast<char>(kEof));
  // Order: the record and the end mark, then the count, then the index. A cut before the
  // count loses only this record; a cut in the index leaves the pending mark for the next
  // open to find.
  file_->WriteAt(off, image.data(), image.size());
  image.pop_back();
  for (std::size_t k = 0; k < autoIncrement_.size(); ++k) {
    std::uint8_t c[4];
    PutLe32(nextAuto[k], c);
    file_->WriteAt(fixedSize_ + autoIncrement_[k] * descSize_ + 42, c, 4);
  }
  Durable();
  SetPending(kPendCount);
  WriteHeaderCount(count + 1);
  if (index) {
    SetPending(kPendIndex);
    Durable();
    index->Insert(count + 1, image);
    if (syncEachPost_) index->Sync();
  }
  SetPending(kPendNone);
  AfterPost();
  return count + 1;
}

void TableImpl::Update(RecNo recno, const std::vector<Value>& values) {
  RequireWritable();
  RequireRecord(recno);
  LockSet::Hold record(*locks_, recno, ChangeLockMode(recno));
  LockSet::Hold hold(*locks_, LockSet::kHeader, LockSet::Mode::Wait);
  MendIfCut();
  ProductionIndex* index = Index();
  std::string old;
  ReadImage(recno, old);
  std::string image = ImageOf(values, &old);
  if (image == old) return;
  WriteJournal(recno, old);
  SetPending(kPendRecord);
  Durable();
  std::uint64_t off = headerSize_ + static_cast<std::uint64_t>(recno - 1) * recordSize_;
  file_->WriteAt(off, image.data(), image.size());
  if (index) {
    // The mark that puts the old record back rebuilds the tags as well, so the index
    // needs no step of its own on the disk before it changes.
    SetPending(kPendIndex);
    index->Update(recno, old, image);
    if (syncEachPost_) index->Sync();
  }
  SetPending(kPendNone);
  AfterPost();
}

void TableImpl::SetDeleted(RecNo recno, bool deleted) {
  RequireWritable();
  RequireRecord(recno);
  LockSet::Hold record(*locks_, recno, ChangeLockMode(recno));
  LockSet::Hold hold(*locks_, LockSet::kHeader, LockSet::Mode::Wait);
  MendIfCut();
  ProductionIndex* index = Index();
  std::string old;
  ReadImage(recno, old);
  std::string image = old;
  image[0] = static_cast<char>(deleted ? kDeleted : kLive);
  if (image == old) return;
  // One byte cannot be torn: only the tags need the mark.
  if (index) {
    SetPending(kPendIndex);
    Durable();
  }
  std::uint64_t off = headerSize_ + static_cast<std::uint64_t>(recno - 1) * recordSize_;
  file_->WriteAt(off, image.data(), 1);
  if (index) {
    index->Update(recno, old, image);
    if (syncEachPost_) index->Sync();
    SetPending(kPendNone);
  }
  AfterPost();
}

void TableImpl::Pack() {
  RequireWritable();
  ProductionIndex* index = Index();
  // Declared first so that they outlive the holds below, which refer to them.
  std::unique_ptr<File> oldFile;
  std::unique_ptr<LockSet> oldLocks;
  {
    LockSet::Hold hold(*locks_, LockSet::kHeader, LockSet::Mode::Wait);
    MendIfCut();
    index = Index();
    if (!locks_->TryExclusive())
      throw LockError(path_ + ": the table is in use by another user; packing needs it alone");
    struct Restore {
      LockSet& l;
      ~Restore() { l.EndExclusive(); }
    } restore{*locks_};
    // The packed table is written beside the old one and renamed over it, so a cut pack
    // leaves the old table whole. Its pending mark tells the next open to rebuild the tags.
    std::string tmp = path_ + ".pack";
    fs_.Remove(tmp);
    auto nf = fs_.Open(tmp, FileMode::CreateNew);
    auto nl = std::make_unique<LockSet>(*nf, path_);
    try {
      nl->Open(false);
      nl->TryExclusive();
      nl->TryLock(LockSet::kHeader);
      std::vector<std::uint8_t> header(headerSize_);
      if (file_->ReadAt(0, header.data(), header.size()) != header.size())
        throw Error(path_ + ": the header is cut short");
      RecNo count = Le32(header.data() + 4);
      std::string image, out;
      RecNo kept = 0;
      std::uint64_t at = headerSize_;
      for (RecNo r = 1; r <= count; ++r) {
        ReadImage(r, image);
        if (static_cast<std::uint8_t>(image[0]) == kDeleted) continue;
        ++kept;
        out += image;
        if (out.size() >= (1 << 20)) {
          nf->WriteAt(at, out.data(), out.size());
          at += out.size();
          out.clear();
        }
      }
      out.push_back(static_cast<char>(kEof));
      nf->WriteAt(at, out.data(), out.size());
      StampDate(header.data() + 1);
      PutLe32(kept, header.data() + 4);
      header[kPendingByte] = index ? kPendIndex : kPendNone;
      nf->WriteAt(0, header.data(), header.size());
      nf->Sync();
      fs_.Rename(tmp, path_);
    } catch (...) {
      nl.reset();
      nf.reset();
      fs_.Remove(tmp);
      throw;
    }
    SetView(nullptr);
    oldFile = std::move(file_);
    oldLocks = std::move(locks_);
    file_ = std::move(nf);
    locks_ = std::move(nl);
    SetView(file_->Map(static_cast<std::size_t>(file_->Size())));
    locked_.clear();
    if (index) {
      RebuildIndex();
      if (syncEachPost_) Index()->Sync();
      SetPending(kPendNone);
    }
    AfterPost();
    locks_->Unlock(LockSet::kHeader);
    locks_->EndExclusive();
  }
}

// ---------------------------------------------------------------------- locks

void TableImpl::LockRecord(RecNo recno) {
  RequireRecord(recno);
  if (locked_.count(recno)) return;
  if (!locks_->TryLock(recno))
    throw LockError(path_ + ": record " + std::to_string(recno) + " is locked by another user");
  locked_.insert(recno);
}

void TableImpl::UnlockRecord(RecNo recno) {
  if (locked_.erase(recno)) locks_->Unlock(recno);
}

// ---------------------------------------------------------------------- the index

std::vector<TagInfo> TableImpl::Tags() const {
  ProductionIndex* index = Index();
  return index ? index->Tags() : std::vector<TagInfo>{};
}

bool TableImpl::HasTag(const std::string& name) const {
  std::string want = Upper(name);
  for (const TagInfo& t : Tags())
    if (Upper(t.name) == want) return true;
  return false;
}

void TableImpl::CreateTag(const CreateTagOptions& tag) {
  RequireWritable();
  if (level_ == Level::III) throw Error(path_ + ": a level III table has no production index");
  LockSet::Hold hold(*locks_, LockSet::kHeader, LockSet::Mode::Wait);
  MendIfCut();
  if (ProductionIndex* index = Index()) {
    SetPending(kPendIndex);
    index->CreateTag(tag, *this);
    SetPending(kPendNone);
    return;
  }
  std::string mdx = WithExtension(path_, ".mdx");
  if (auto stale = fs_.FindSibling(path_, BaseName(path_) + ".mdx")) fs_.Remove(*stale);
  index_ = ProductionIndex::Create(fs_, mdx, Shape(), {tag}, *this);
  mdxPath_ = mdx;
  std::uint8_t b = 0;
  file_->ReadAt(28, &b, 1);
  b |= 1;
  file_->WriteAt(28, &b, 1);
}

void TableImpl::DropTag(const std::string& name) {
  RequireWritable();
  ProductionIndex* index = Index();
  if (!index) throw Error(path_ + ": the table has no tag " + name);
  LockSet::Hold hold(*locks_, LockSet::kHeader, LockSet::Mode::Wait);
  MendIfCut();
  Index()->DropTag(name);  // mending may have put a new index in place
}

void TableImpl::Reindex() {
  RequireWritable();
  ProductionIndex* index = Index();
  if (!index) return;
  LockSet::Hold hold(*locks_, LockSet::kHeader, LockSet::Mode::Wait);
  MendIfCut();
  SetPending(kPendIndex);
  RebuildIndex();
  SetPending(kPendNone);
}

std::unique_ptr<Cursor> TableImpl::OpenCursor(const std::string& tag, Range range) {
  if (tag.empty()) return std::make_unique<PhysicalCursor>(*this);
  ProductionIndex* index = Index();
  if (!index) throw Error(path_ + ": the table has no index, so no tag " + tag);
  for (int attempt = 0;; ++attempt) {
    try {
      index->Refresh();
      return std::make_unique<TagCursor>(*this, index->Walk(tag, range));
    } catch (const Error&) {
      // As for a cursor's steps: another process's change may be half written.
      if (attempt == 5) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
    }
  }
}

std::vector<std::string> TableImpl::Check() {
  // Writers wait while the check reads, so it sees no post half done; a mark it finds is
  // then a dead writer's.
  locks_->LockHeaderShared();
  struct Release {
    LockSet& l;
    ~Release() { l.Unlock(LockSet::kHeader); }
  } release{*locks_};
  std::vector<std::string> problems;
  std::uint64_t size = file_->Size();
  std::uint8_t h[32];
  file_->ReadAt(0, h, 32);
  RecNo count = Le32(h + 4);
  std::uint64_t need = headerSize_ + static_cast<std::uint64_t>(count) * recordSize_;
  if (size < need) {
    problems.push_back(path_ + ": the header claims " + std::to_string(count) +
                       " records but the file is too short for them");
    return problems;
  }
  if (h[kPendingByte])
    problems.push_back(path_ + ": an interrupted write left its pending mark in the header");
  std::string image;
  int bad = 0;
  for (RecNo r = 1; r <= count; ++r) {
    ReadImage(r, image);
    auto flag = static_cast<std::uint8_t>(image[0]);
    if (flag != kLive && flag != kDeleted && ++bad <= 5)
      problems.push_back(path_ + ": record " + std::to_string(r) + " has the delete flag " +
                         Hex(flag));
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].type != 'M' || !memo_) continue;
      std::uint32_t block =
          MemoBlock(reinterpret_cast<const std::uint8_t*>(image.data()) + offsets_[i], 10);
      if (!block) continue;
      try {
        memo_->Read(block);
      } catch (const Error& e) {
        if (++bad <= 5)
          problems.push_back(std::string(e.what()) + " (record " + std::to_string(r) + ")");
      }
    }
  }
  if (!mdxPath_.empty()) {
    try {
      ProductionIndex* index = Index();
      index->Refresh();
      for (std::string& p : index->Check(*this)) problems.push_back(std::move(p));
    } catch (const Error& e) {
      problems.push_back(e.what());
    }
  }
  return problems;
}

// ---------------------------------------------------------------------- cursors

RecNo PhysicalCursor::Forward(RecNo from) {
  RecNo n = t_.HeaderCount();
  for (RecNo r = from; r >= 1 && r <= n; ++r) {
    t_.WillWalk(r);
    if (t_.RecordAt(r, scratch_)[0] != kDeleted) {
      where_ = kOn;
      return cur_ = r;
    }
  }
  where_ = kAfter;
  return cur_ = 0;
}

RecNo PhysicalCursor::Backward(RecNo from) {
  RecNo n = t_.HeaderCount();
  if (from > n) from = n;
  for (RecNo r = from; r >= 1; --r) {
    if (t_.RecordAt(r, scratch_)[0] != kDeleted) {
      where_ = kOn;
      return cur_ = r;
    }
  }
  where_ = kBefore;
  return cur_ = 0;
}

RecNo PhysicalCursor::First() { return Forward(1); }
RecNo PhysicalCursor::Last() { return Backward(0xFFFFFFFFu); }
RecNo PhysicalCursor::Next() {
  if (where_ == kAfter) return 0;
  return Forward(where_ == kBefore ? 1 : cur_ + 1);
}
RecNo PhysicalCursor::Prior() {
  if (where_ == kBefore) return 0;
  if (where_ == kAfter) return Last();
  if (cur_ <= 1) {
    where_ = kBefore;
    return cur_ = 0;
  }
  return Backward(cur_ - 1);
}
RecNo PhysicalCursor::GoTo(RecNo recno) {
  if (!t_.Live(recno)) return 0;
  where_ = kOn;
  return cur_ = recno;
}
RecNo PhysicalCursor::Seek(const std::string&) {
  throw Error(t_.path() + ": physical order has no key to seek");
}

template <class Step>
RecNo TagCursor::Steady(bool fromCurrent, Step step) {
  for (int attempt = 0;; ++attempt) {
    RecNo at = cur_;
    try {
      return step();
    } catch (const Error&) {
      if (attempt == 5) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
      if (fromCurrent && at) {
        cur_ = at;
        ahead_ = 0;
        try {
          w_->GoTo(at, t_.Image(at));
        } catch (const Error&) {
        }
      }
    }
  }
}

RecNo TagCursor::Next() {
  // The rest of the page's entries were taken in one call: hand them out while the
  // index stays as it was.
  while (taken_ < run_ && *gen_ == runGen_) {
    RecNo r = runRecs_[taken_++];
    if (taken_ + kAhead - 1 < run_) t_.Prefetch(runRecs_[taken_ + kAhead - 1]);
    if (t_.Live(r)) return cur_ = r;
  }
  Catch();
  RecNo r = Steady(true, [&] {
    ReadAhead();
    return SkipForward(w_->Next());
  });
  if (r && gen_) Take();
  return r;
}

void TagCursor::Take() {
  run_ = w_->Run(runRecs_, kRun);
  taken_ = 0;
  runGen_ = *gen_;
  ahead_ = 0;
  for (std::size_t i = 0; i < run_ && i < kAhead; ++i) t_.Prefetch(runRecs_[i]);
}

// The records of the next entries on the page are asked for ahead of the walk, so that
// their reads overlap instead of waiting one after the other.
void TagCursor::ReadAhead() {
  if (ahead_ > 0) --ahead_;  // the walk moved on by one
  if (ahead_ > kAhead / 2) return;
  RecNo next[kAhead];
  std::size_t n = w_->Ahead(next, kAhead);
  for (; ahead_ < n; ++ahead_) t_.Prefetch(next[ahead_]);
}

RecNo TagCursor::SkipForward(RecNo r) {
  while (r != 0 && !t_.Live(r)) r = w_->Next();
  return cur_ = r;
}
RecNo TagCursor::SkipBackward(RecNo r) {
  while (r != 0 && !t_.Live(r)) r = w_->Prior();
  return cur_ = r;
}
RecNo TagCursor::GoTo(RecNo recno) {
  if (!t_.Live(recno)) return 0;
  Catch();
  std::string image = t_.Image(recno);
  ahead_ = 0;
  RecNo r = w_->GoTo(recno, image);
  if (r) cur_ = r;
  return r;
}

}  // namespace

// ---------------------------------------------------------------------- entry points

std::unique_ptr<Table> Table::Open(const std::string& path, OpenMode mode, FileSystem* fs) {
  auto t = std::make_unique<TableImpl>(fs ? *fs : FileSystem::Default(), path);
  t->Load(mode);
  t->SetSyncEachPost(Configuration::Instance().SyncEachPost());
  return t;
}

std::unique_ptr<Table> Table::Create(const std::string& path, Level level,
                                     const std::vector<FieldDef>& fields,
                                     std::uint8_t languageDriver,
                                     const std::vector<CreateTagOptions>& tags, FileSystem* fs) {
  auto t = std::make_unique<TableImpl>(fs ? *fs : FileSystem::Default(), path);
  t->CreateFile(level, fields, languageDriver, tags);
  t->SetSyncEachPost(Configuration::Instance().SyncEachPost());
  return t;
}

void Table::ReadInto(RecNo recno, Record& into) { into = Read(recno); }

std::string_view Table::RawRecord(RecNo) {
  throw Error(path() + ": this table gives no raw records");
}

const std::vector<std::uint16_t>& Table::FieldOffsets() const {
  throw Error(path() + ": this table gives no field offsets");
}

}  // namespace dbf
