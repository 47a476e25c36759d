/*
 * Keeps several sorted trees of record keys in one index file: finds and walks keys, follows
 * record changes, builds trees from a whole table and checks them against it. A record change
 * computes a key per tag, edits cached 1024-byte blocks and marks them dirty; the flush at its end
 * writes the blocks and then the header. A walker works on its own copy of a leaf and compares the
 * index's generation counter to learn when it must find its entry again. Handles share no memory
 * but a stamp in the file header, odd while pages are being written and even afterwards. A reader
 * therefore refreshes first, reads pages, and repeats the step if the stamp moved meanwhile.
 */
#include "platform/dbf/Mdx.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/dbf/Collation.h"
#include "platform/dbf/FileSystem.h"
#include "platform/dbf/Key.h"

namespace dbf {

namespace {

// Page numbers count units of 512 bytes, but a node or tag header takes a block of two.
// Neighbouring blocks are thus 2 apart in page number: page 10 covers bytes 5120 to 6143 and the
// next block is page 12.
constexpr std::uint32_t kPage = 512;
constexpr std::uint32_t kBlock = 1024;
constexpr std::uint32_t kFirstTagPage = 4;  // pages 0-3: file header and tag table
constexpr std::size_t kMaxTags = 48;
constexpr std::size_t kTagTable = 544;
// A descent that goes deeper is taken for a cycle of damaged page links. With two children a node,
// 40 levels would lead to 2^40 leaves, more than a 32-bit page number can name.
constexpr int kMaxDepth = 40;
constexpr std::uint16_t kMaxCharKey = 100;
// Room for an expression with its closing zero, so a text may have at most 219 characters.
constexpr std::size_t kExprRoom = 220;
constexpr std::size_t kForOffset = 256;  // where a FOR condition is kept in a tag header
constexpr RecNo kAfterAll = 0xFFFFFFFFu;
constexpr std::size_t kStampOffset = 48;   // a change counter in the file header's free bytes
constexpr std::size_t kCacheLimit = 4096;  // blocks kept between operations

// Bytes are taken one by one, lowest first, so neither the alignment of p nor the byte order of
// the machine matters. The cast of the top byte keeps a value of 128 or more from shifting into
// the sign bit of an int.
std::uint32_t Get32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}
std::uint16_t Get16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}
void Put32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
void Put16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v);
  p[1] = static_cast<char>(v >> 8);
}
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
// Text ends at a zero byte or at max, whichever comes first, and loses its trailing blanks. For
// blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is erased.
std::string CString(const char* p, std::size_t max) {
  std::size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  std::string s(p, n);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
// Three bytes: years since 1900, month from 1, day. The year 2024 is stored as 124.
void PutDate(char* p) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  p[0] = static_cast<char>(tm.tm_year);
  p[1] = static_cast<char>(tm.tm_mon + 1);
  p[2] = static_cast<char>(tm.tm_mday);
}

// One tag as read from its header block or made from options. Walkers share the object with the
// index, so a reload writes new contents into it rather than replacing it, and a walker then sees
// the new root.
struct Tag {
  std::string name;
  std::uint32_t headerPage = 0;
  std::uint32_t root = 0;
  std::uint32_t pagesUsed = 0;
  char keyType = 'C';
  std::uint16_t keyLen = 0, maxKeys = 0, entryLen = 0;
  bool unique = false, descending = false;
  std::string exprText, forText;
  Expression expr, cond;
  std::string exprError;  // why the expression cannot be evaluated here (reading still works)
  // Order of character keys; Cmp uses it for C tags, so it must be set before the first
  // comparison.
  const Collation* coll = nullptr;
  // Set when the tag leaves the index while walkers may still hold it; their next checked step
  // then raises an error.
  bool dropped = false;

  // len bytes of a C key (a prefix); N and D keys compare whole. len 0 matches every key.
  int Cmp(const char* a, const char* b, std::size_t len) const {
    if (len == 0) return 0;
    int c;
    if (keyType == 'N')
      c = CompareNumericKeys(a, b);
    else if (keyType == 'D')
      c = CompareDateKeys(a, b);
    else
      c = coll->Compare(a, b, len);
    // Turning the sign round here lets the rest of the code treat a descending tag as ascending:
    // for keys 5 and 9 Cmp gives a positive result, so 9 is stored first.
    return descending ? -c : c;
  }
  TagInfo Info() const { return TagInfo{name, exprText, forText, keyType, descending, unique}; }
};

// A cached node or tag header. page must be set before Touch, which notes that number for Flush.
struct Block {
  char data[kBlock];
  std::uint32_t page = 0;
  bool dirty = false;
};

// A place in a node: in a leaf the entry number, in an inner node the number of the child taken. A
// list of them from root to leaf is the path that inserting and removing use to reach the parents.
struct Pos {
  std::uint32_t page;
  std::uint32_t idx;
};

// A key to look for: the first len bytes of key, and the record number among equal keys
// (0: before all of them; kAfterAll: after all of them).
struct Probe {
  const char* key;
  std::size_t len;
  RecNo recno;
};

// What the build sorts in place of whole keys. An offset stays right when the arena grows and
// moves, which a pointer would not.
struct Entry {
  RecNo recno;
  std::uint32_t at;  // offset of the key in the key arena
};

class MdxIndex;

// A cursor over one tag, limited to a range of keys. It holds the leaf's bytes and the path of
// inner nodes above, so most steps within a leaf touch neither the cache nor the file. It refers
// to the index, which must outlive it.
class Walker : public TagWalker {
 public:
  Walker(MdxIndex& ix, std::shared_ptr<Tag> tag, const Range& range);
  RecNo First() override;
  RecNo Last() override;
  RecNo Next() override;
  RecNo Prior() override;
  RecNo Seek(const std::string& key) override;
  RecNo GoTo(RecNo recno, std::string_view image) override;
  RecNo Current() const override { return state_ == On ? recno_ : 0; }
  // Record numbers that follow on the copied leaf. Neither the range nor the generation is looked
  // at, so the result is a hint of what may come, not a promise: on entry 3 of a 10-entry leaf it
  // gives up to 6 numbers, counting entries from 0.
  std::size_t Ahead(RecNo* out, std::size_t max) const override {
    std::size_t n = 0;
    if (state_ == On)
      for (std::uint32_t i = idx_ + 1; i < leafN_ && n < max; ++i) out[n++] = RecAt(i);
    return n;
  }
  // Gives the address of the counter, not its value, so a caller can go on comparing it without
  // another call.
  const std::uint64_t* Generation() const override;
  // Unlike Ahead, gives just entries that Next would reach on this leaf: it stops at the first key
  // outside the range and gives nothing once the index has changed since the leaf was copied.
  std::size_t Run(RecNo* out, std::size_t max) const override {
    std::size_t n = 0;
    if (state_ == On && gen_ == *Generation())
      for (std::uint32_t i = idx_ + 1; i < leafN_ && n < max && InRange(KeyAt(i)); ++i)
        out[n++] = RecAt(i);
    return n;
  }
  // Moves on by n entries without any check, so n must not exceed what Run has just returned;
  // beyond that idx_ would leave the leaf.
  void Skip(std::size_t n) override {
    if (n == 0) return;
    idx_ += static_cast<std::uint32_t>(n);
    recno_ = RecAt(idx_);
  }

 private:
  // Bof and Eof also say where to start again: Next from Bof goes to the first entry, Prior from
  // Eof to the last.
  enum State { Bof, On, Eof };
  void Check();
  void Place(const std::vector<Pos>& path);
  bool Forward();  // to the next entry; false at the end
  bool Back();
  void DownTo(bool leftmost);
  void LoadLeaf(std::uint32_t page);
  void TakeLeaf(std::uint32_t page);  // leaf_ holds the page's bytes
  bool InRange(const char* key) const;
  RecNo Settle(bool forward);
  bool Resync();  // after the index changed: true when still on the same entry
  // Runs a step that reads pages again until no other handle's change was written while
  // it read (a change under way can show half its pages), from where the walker stood.
  template <class Step>
  RecNo Steady(bool keepPlace, Step step);
  RecNo StepForward();
  RecNo StepBack();
  // A node has 8 bytes before its entries, and an entry starts with a 4-byte number, so key i
  // begins at 12 + i * entryLen. With entries of 16 bytes, key 2 is at byte 44.
  const char* KeyAt(std::uint32_t i) const { return leaf_ + 12 + i * tag_->entryLen; }
  RecNo RecAt(std::uint32_t i) const { return Get32(leaf_ + 8 + i * tag_->entryLen); }

  MdxIndex& ix_;
  std::shared_ptr<Tag> tag_;
  Range::Kind kind_;
  // The key bytes that bound the range, empty for a range over the whole tag. Its size is the
  // number of bytes compared.
  std::string probe_;
  State state_ = Bof;
  // The inner nodes from the root to the leaf's parent, each with the child taken. Empty when the
  // root itself is a leaf, and emptied when a walk runs off either end.
  std::vector<Pos> inner_;
  std::uint32_t leafPage_ = 0, leafN_ = 0, idx_ = 0;
  char leaf_[kBlock];
  RecNo recno_ = 0;
  // The index generation that leaf_ and inner_ belong to. It starts at 0 and the index at 1, so an
  // unplaced walker does not pass for current.
  std::uint64_t gen_ = 0;
  // Leaves taken since the count was last set to 0; TakeLeaf uses it to stop a walk that goes
  // round in damaged links.
  std::uint64_t loads_ = 0;
};

// The index file of one table handle. Nodes are edited in cache_ and reach the file in Flush;
// whole trees from BuildTag and the tag headers written beside them go to the file directly.
class MdxIndex : public ProductionIndex {
 public:
  MdxIndex(FileSystem& fs, std::string path, const TableShape& shape, bool readOnly)
      : fs_(fs), path_(std::move(path)), shape_(shape), readOnly_(readOnly) {
    // The file is not touched here: OpenExisting or CreateNew must run before anything that reads
    // it.
    coll_ = &Collation::ForLanguage(shape.languageDriver);
  }

  void OpenExisting();
  void CreateNew(const std::vector<CreateTagOptions>& tags, RecordSource& records);

  const std::string& path() const override { return path_; }
  std::vector<TagInfo> Tags() const override {
    std::vector<TagInfo> out;
    for (const auto& t : tags_) out.push_back(t->Info());
    return out;
  }
  void Insert(RecNo recno, std::string_view image) override;
  void Update(RecNo recno, std::string_view oldImage, std::string_view newImage) override;
  void Remove(RecNo recno, std::string_view image) override;
  void CreateTag(const CreateTagOptions& tag, RecordSource& records) override;
  void DropTag(const std::string& name) override;
  void Rebuild(RecordSource& records) override;
  // Takes in what other handles wrote. The cache is emptied past its limit just while nothing is
  // dirty, since a dirty block is the sole copy of its change. References to blocks taken earlier
  // do not survive this call.
  void Refresh() override {
    if (Changed()) Reload();
    if (cache_.size() > kCacheLimit && dirty_.empty()) cache_.clear();
  }
  void Sync() override {
    Flush();
    if (!readOnly_) file_->Sync();
  }
  // Moves the stamp on although no tag changed. Other handles on this same file then find it
  // changed, which is what makes their Follow look whether the path now leads to another file.
  void Superseded() override {
    Writable();
    Done();
  }
  // Goes over to the file now at the path when that is no longer the one open. The unchanged case
  // ends early, without asking the file system for an identity.
  void Follow(bool evenIfUnchanged) override {
    if (!evenIfUnchanged && !Changed()) return;
    auto now = fs_.IdentityOf(path_);
    if (!now || !file_ || *now == file_->Identity()) return;
    Flush();
    // The mapping belongs to the old file and would go on showing its stamp. While head_ is empty
    // StampNow reads through file_, so Reload already works on the new one.
    head_.reset();
    file_ = fs_.Open(path_, readOnly_ ? FileMode::Read : FileMode::ReadWrite);
    Reload();
    head_ = file_->Map(kStampOffset + 4);
  }
  // A block's bytes without keeping them: walking a whole tag reads each leaf once.
  // The blocks after it come in the same read: a walk meets the leaves a build wrote
  // one after the other next, and one call for many leaves costs what one for one does.
  void Copy(const Tag& t, std::uint32_t page, char* out) {
    // A cached block comes before the file, as it may hold a change not yet written.
    auto it = cache_.find(page);
    if (it != cache_.end()) {
      std::memcpy(out, it->second->data, kBlock);
      return;
    }
    // The sum is made in 64 bits: a damaged page number near 2^32 would wrap to a small one and
    // pass as inside the file.
    if (page < kFirstTagPage || static_cast<std::uint64_t>(page) + 2 > filePages_)
      Fail(t, "page " + std::to_string(page) + " lies outside the file");
    // The run serves a page that is a block start inside it. With runFirst_ 100 and runPages_ 64
    // that means pages 100, 102 and so on to 162; an odd distance would give halves of two blocks.
    if (runGen_ == gen_ && runPages_ && page >= runFirst_ && page + 2 <= runFirst_ + runPages_ &&
        (page - runFirst_) % 2 == 0) {
      std::memcpy(out, run_.data() + static_cast<std::size_t>(page - runFirst_) * kPage, kBlock);
      return;
    }
    // A run only where the leaves lie one after the other: an index built key by key mixes
    // the pages of its tags, and there a run would be read for one leaf.
    std::uint64_t at = static_cast<std::uint64_t>(page) * kPage;
    // Reading ahead begins when a leaf lies right behind the last one taken. lastLeaf_ starts at
    // 0, and page 2 is below the first tag page, so the first leaf of a walk on a new handle is
    // read alone.
    if (page != lastLeaf_ + 2) {
      if (file_->ReadAt(at, out, kBlock) < kBlock)
        Fail(t, "page " + std::to_string(page) + " is cut short");
      return;
    }
    // The run ends with the file: at page 100 of 110 it is 5 blocks instead of 32.
    std::uint32_t blocks = std::min<std::uint32_t>(kRunBlocks, (filePages_ - page) / 2);
    run_.resize(static_cast<std::size_t>(kRunBlocks) * kBlock);
    // The buffer is about to be overwritten. If the read raises an error, the old run must not
    // look valid over the new bytes.
    runPages_ = 0;
    std::size_t got = file_->ReadAt(at, run_.data(), blocks * kBlock);
    if (got < kBlock) Fail(t, "page " + std::to_string(page) + " is cut short");
    std::memcpy(out, run_.data(), kBlock);
    runFirst_ = page;
    // Whole blocks count, a cut one does not: 3500 bytes read give 3 blocks, that is 6 pages.
    runPages_ = static_cast<std::uint32_t>(got / kBlock) * 2;
    runGen_ = gen_;
  }
  // A walk took this page as its leaf.
  void TookLeaf(std::uint32_t page) { lastLeaf_ = page; }
  // Keeps a copy of an inner page that a walk read through Copy: it reads it again.
  void Keep(std::uint32_t page, const char* data) {
    // A block already cached stays as it is, since it may have been changed since it was read.
    auto& b = cache_[page];
    if (b) return;
    b = std::make_unique<Block>();
    std::memcpy(b->data, data, kBlock);
    b->page = page;
  }
  std::unique_ptr<TagWalker> Walk(const std::string& tag, const Range& range) override {
    return std::make_unique<Walker>(*this, FindTag(tag), range);
  }
  std::vector<std::string> Check(RecordSource& records) override;

  // Used by the walker.
  std::uint64_t generation() const { return gen_; }
  std::vector<Pos> Descend(const Tag& t, const Probe& p);
  const Block& Read(const Tag& t, std::uint32_t page) { return Get(t, page); }
  std::uint32_t CountOf(const Tag& t, const Block& b, std::uint32_t page) {
    return CountOf(t, b.data, page);
  }
  // Raises an error on a count beyond maxKeys. Slot offsets are computed from this count, so nodes
  // must pass here before their entries are touched.
  std::uint32_t CountOf(const Tag& t, const char* data, std::uint32_t page) {
    std::uint32_t n = Get32(data);
    if (n > t.maxKeys)
      Fail(t, "page " + std::to_string(page) + " claims " + std::to_string(n) + " keys");
    return n;
  }
  bool IsInner(const Tag& t, const Block& b, std::uint32_t n) const {
    return IsInner(t, b.data, n);
  }
  // Nodes carry no mark of their kind. An inner node with n keys has n + 1 children, so the slot
  // after its last key holds a page number; a leaf keeps 0 there. A leaf with maxKeys entries has
  // no such slot, which is why inner nodes stop at maxKeys - 1 keys.
  bool IsInner(const Tag& t, const char* data, std::uint32_t n) const {
    return n < t.maxKeys && Get32(data + 8 + n * t.entryLen) != 0;
  }
  std::uint32_t Blocks() const { return filePages_ / 2 + 1; }
  [[noreturn]] void Fail(const std::string& what) const { throw Error(path_ + ": " + what); }
  [[noreturn]] void Fail(const Tag& t, const std::string& what) const {
    throw Error(path_ + ": tag " + t.name + ": " + what);
  }
  const TableShape& shape() const { return shape_; }

 private:
  // Names match without regard to case; an unknown name raises an error, so the result is not
  // null.
  std::shared_ptr<Tag> FindTag(const std::string& name) const {
    for (const auto& t : tags_)
      if (Upper(t->name) == Upper(name)) return t;
    Fail("no tag " + name);
  }
  void Writable() const {
    if (readOnly_) Fail("the index is open read-only");
  }
  // A tag whose expression cannot be evaluated can still be walked, but it must not be changed, as
  // no key could be computed for it.
  void Maintainable(const Tag& t) const {
    if (!t.exprError.empty()) Fail(t, "cannot keep this tag: " + t.exprError);
  }
  Block& Get(const Tag& t, std::uint32_t page);
  // Lists a page once however often it is touched. Flush finds the block through cache_, so it
  // must be there by then.
  void Touch(Block& b) {
    if (!b.dirty) dirty_.push_back(b.page);
    b.dirty = true;
  }
  Block& NewBlock(std::uint32_t& page);
  void Flush();
  void WriteFileHeader();
  void WriteTagTable();
  void WriteTagHeader(Tag& t, char* block) const;
  void SaveRoot(Tag& t);
  std::shared_ptr<Tag> MakeTag(const CreateTagOptions& o) const;
  std::shared_ptr<Tag> ReadTag(std::size_t i);
  void ReadHeader();
  // Whether another handle wrote the file since we last read or wrote it.
  bool Changed();
  void Reload();
  template <class F>
  void Change(F&& apply);
  // Marks the end of one change: the stamp tells other handles to read again.
  void Done() {
    // Walkers of this handle see the new generation and find their entry again; other handles
    // learn of the change from the stamp.
    ++gen_;
    // The header counts as changed even if no node was, so the stamp moves at the end of each
    // change.
    headerDirty_ = true;
    Flush();
  }
  // Readers take no lock. A change first writes an odd stamp, then its pages, then the
  // header with the next even stamp; a read of pages is sound when the stamp was even
  // and the same before and after it.
  void BeginWrite() {
    // Blocks read ahead may be among those written next.
    DropRun();
    // One change may write in several places; the odd stamp goes out before the first of them.
    // From stamp 6 it is 7, and Flush ends the change with 8.
    if (writing_) return;
    char b[4];
    Put32(b, stamp_ | 1);
    file_->WriteAt(kStampOffset, b, 4);
    writing_ = true;
  }
  // For walkers, after a step that read pages: whether no change was written meanwhile
  // (nor is under way).
  bool ReadWasSteady() {
    // stamp_ is the value found when the header was last read, or written by this handle. An odd
    // value passes just when TakeOddStamp has accepted that same one.
    std::uint32_t now = StampNow();
    return now == stamp_ && (!(now & 1) || now == oddTaken_);
  }
  // An odd stamp that stays: a writer died in its change (the table's mark has the index
  // rebuilt at the next open for writing), or another engine's bytes. Read as it is.
  void TakeOddStamp() { oddTaken_ = stamp_; }
  // Drops the pages read so far, which a change under way may have torn.
  void Forget() {
    // Dirty blocks are this handle's own change and are kept.
    DropRun();
    if (dirty_.empty()) cache_.clear();
  }

  // Keys of a tag from a record image; false when the FOR condition leaves it out.
  bool KeyOf(const Tag& t, std::string_view image, char* out) const {
    // out takes keyLen bytes. A tag that cannot be evaluated raises an error here instead of
    // giving false, which would look like a record its condition leaves out.
    Maintainable(t);
    if (!t.cond.empty() && !t.cond.Holds(image)) return false;
    if (t.expr.type() == 'C') {
      std::uint16_t n = t.expr.length();
      // An existing file may have a key length other than the expression's width. The result is
      // then cut or filled with blanks: for 10-byte keys a 12-wide result loses 2 bytes and an
      // 8-wide one gains 2 blanks.
      if (n == t.keyLen) {
        t.expr.KeyOf(image, out);
      } else {
        std::string tmp(n, ' ');
        t.expr.KeyOf(image, tmp.data());
        std::memset(out, ' ', t.keyLen);
        std::memcpy(out, tmp.data(), std::min<std::size_t>(n, t.keyLen));
      }
    } else {
      t.expr.KeyOf(image, out);
    }
    return true;
  }
  // The order of leaf entries: key first, record number among equal keys. With equal keys for
  // records 5 and 9, a probe for record 7 falls between them.
  bool Before(const Tag& t, const char* key, RecNo recno, const Probe& p) const {
    int c = t.Cmp(key, p.key, p.len);
    if (c != 0) return c < 0;
    return recno < p.recno;
  }
  RecNo SubtreeLastRecno(const Tag& t, std::uint32_t page);
  void InsertKey(Tag& t, const char* key, RecNo recno);
  bool RemoveKey(Tag& t, const char* key, RecNo recno);
  void InsertChild(Tag& t, std::vector<Pos>& path, std::size_t level, const char* maxL,
                   std::uint32_t right, const char* maxR);
  void RemoveChild(Tag& t, std::vector<Pos>& path, std::size_t level);
  void PropagateMax(const Tag& t, std::vector<Pos>& path, std::size_t level, const char* key);
  // Writes a fresh tree for t from the records at the end of the file; sets t.root.
  void BuildTag(Tag& t, RecordSource& records);
  void CheckTag(const Tag& t, RecordSource& records, std::vector<std::string>& out);

  FileSystem& fs_;
  std::string path_;
  TableShape shape_;
  bool readOnly_;
  const Collation* coll_;
  std::unique_ptr<File> file_;
  // Makes Changed say yes until a reload succeeds. ReadHeader sets stamp_ before it reads the
  // tags, so after a failure the stamps could agree although the tags are old.
  bool reloadFailed_ = false;
  // The file's first bytes mapped, so that the stamp is read without a call to the system
  // at every page of a walk (the file never shrinks below its header).
  std::unique_ptr<FileView> head_;
  std::uint32_t StampNow();
  bool writing_ = false;        // the odd stamp of the change under way is written
  std::uint32_t oddTaken_ = 0;  // an odd stamp that walkers no longer wait for
  // The bytes of pages 0 to 3 as read, so that fields this code does not set are written back as
  // they were.
  char header_[4 * kPage];
  bool headerDirty_ = false;
  bool tableDirty_ = false;  // the tag table changed: write all of pages 0-3
  std::uint32_t stamp_ = 0;
  std::uint32_t filePages_ = 0;  // pages the file holds (and that we have given out)
  std::vector<std::shared_ptr<Tag>> tags_;
  // Blocks are held by pointer, so a reference from Get stays good while further blocks are added.
  // It ends when the cache is cleared, as Flush and Refresh may do.
  std::unordered_map<std::uint32_t, std::unique_ptr<Block>> cache_;
  // The blocks read with the last leaf a walk asked for (see Copy). Good while gen_ is
  // runGen_, and dropped with the cache and at every write.
  static constexpr std::uint32_t kRunBlocks = 32;
  std::vector<char> run_;
  std::uint32_t runFirst_ = 0, runPages_ = 0, lastLeaf_ = 0;
  std::uint64_t runGen_ = 0;
  void DropRun() { runPages_ = 0; }
  std::vector<std::uint32_t> dirty_;  // pages of cache_ to write at the end of the change
  std::uint64_t gen_ = 1;
  int version_ = 2;
  std::size_t tagStride_ = 32, tagBase_ = kTagTable;

  friend class Walker;
};

// ---------------------------------------------------------------- pages

Block& MdxIndex::Get(const Tag& t, std::uint32_t page) {
  // Gives the cached block, reading it first if needed. Raises an error for a page outside the
  // file or cut short, so a caller has all 1024 bytes.
  auto it = cache_.find(page);
  if (it != cache_.end()) return *it->second;
  if (page < kFirstTagPage || static_cast<std::uint64_t>(page) + 2 > filePages_)
    Fail(t, "page " + std::to_string(page) + " lies outside the file");
  auto b = std::make_unique<Block>();
  std::size_t got = file_->ReadAt(static_cast<std::uint64_t>(page) * kPage, b->data, kBlock);
  if (got < kBlock) Fail(t, "page " + std::to_string(page) + " is cut short");
  b->page = page;
  Block& ref = *b;
  cache_.emplace(page, std::move(b));
  return ref;
}

Block& MdxIndex::NewBlock(std::uint32_t& page) {
  // New blocks are taken at the end; pages that a removal emptied are not used again here. Until
  // Flush the file may be shorter than filePages_ says, and the block lives in the cache alone.
  page = filePages_;
  filePages_ += 2;
  auto b = std::make_unique<Block>();
  std::memset(b->data, 0, kBlock);
  b->page = page;
  Block& ref = *b;
  Touch(ref);
  cache_[page] = std::move(b);
  headerDirty_ = true;
  return ref;
}

void MdxIndex::Flush() {
  // Nothing has been opened yet, so there is nothing to write to.
  if (!file_) return;
  // Nodes first, then the header that says how many pages there are.
  DropRun();
  // The list is taken away and sorted so that pages go out in rising order.
  std::vector<std::uint32_t> dirty;
  dirty.swap(dirty_);
  std::sort(dirty.begin(), dirty.end());
  // The odd stamp must be in the file before the first node, or a reader could mix old and new
  // pages and still find the stamp unchanged.
  if (!dirty.empty() || headerDirty_) BeginWrite();
  for (std::uint32_t page : dirty) {
    Block& b = *cache_[page];
    file_->WriteAt(static_cast<std::uint64_t>(page) * kPage, b.data, kBlock);
    b.dirty = false;
  }
  // writing_ alone is enough reason: BuildTag writes its pages directly, and the odd stamp it left
  // must be closed even if no cached block is dirty.
  if (headerDirty_ || writing_) {
    // The next even number after the odd stamp: 6 and 7 both give 8. An odd stamp left in the file
    // by a change that did not finish is thus closed by the next one.
    if (writing_) stamp_ = (stamp_ | 1) + 1;
    Put32(header_ + kStampOffset, stamp_);
    WriteFileHeader();
    headerDirty_ = false;
    writing_ = false;
  }
  // Nothing is dirty any more, so the blocks can go; references to them end here.
  if (cache_.size() > kCacheLimit) cache_.clear();
}

void MdxIndex::WriteFileHeader() {
  Put32(header_ + 32, filePages_);
  PutDate(header_ + 44);
  // Unless the tag table changed, 64 bytes are enough: they hold the tag count, the page count,
  // the date and the stamp. The stamp goes out in the same write as the page count it belongs to.
  file_->WriteAt(0, header_, tableDirty_ ? sizeof header_ : 64);
  tableDirty_ = false;
}

std::uint32_t MdxIndex::StampNow() {
  // The mapping shows the current stamp at no cost; without one the four bytes are read from the
  // file.
  if (head_) return Get32(reinterpret_cast<const char*>(head_->data()) + kStampOffset);
  char b[4];
  if (file_->ReadAt(kStampOffset, b, 4) < 4) Fail("too short to be a production index");
  return Get32(b);
}

bool MdxIndex::Changed() {
  if (reloadFailed_) return true;
  return StampNow() != stamp_;
}

void MdxIndex::Reload() {
  // Everything held from the old state goes, dirty blocks too. A change of this handle that should
  // last must be flushed before this call.
  DropRun();
  cache_.clear();
  dirty_.clear();
  // ReadHeader appends to tags_ and compares each tag with those already there, so the list must
  // start empty.
  auto old = std::move(tags_);
  tags_.clear();
  try {
    ReadHeader();
  } catch (const Error&) {
    // Read while another process was writing the header, perhaps: keep the tags as they
    // were, and read again at the next step.
    tags_ = std::move(old);
    reloadFailed_ = true;
    throw;
  }
  reloadFailed_ = false;
  for (auto& t : tags_) {
    for (auto& o : old) {
      if (o && o->name == t->name) {
        *o = *t;  // walkers hold the old object
        // The tag that walkers share gets the new root and expression and goes back into the list.
        // A tag that kept its name thus stays usable through a reload, even if its tree was
        // rebuilt elsewhere.
        t = o;
        o.reset();
        break;
      }
    }
  }
  for (auto& o : old)
    if (o) o->dropped = true;
  // Leaves copied before the reload are out of date from here on.
  ++gen_;
}

// ---------------------------------------------------------------- tag headers

void MdxIndex::WriteTagHeader(Tag& t, char* b) const {
  // b must have room for a whole block. Called after the tree is built, since the root and the
  // pages used are written here.
  std::memset(b, 0, kBlock);
  Put32(b, t.root);
  Put32(b + 4, t.pagesUsed);
  // ReadTag looks at two of these bits: 0x08 for descending and 0x40 for unique. A descending
  // unique tag gets 0x48, an ordinary one 0x10.
  b[8] = static_cast<char>((t.descending ? 0x08 : 0x10) | (t.unique ? 0x40 : 0));
  b[9] = t.keyType;
  Put16(b + 12, t.keyLen);
  Put16(b + 14, t.maxKeys);
  Put16(b + 16, t.keyType == 'D' ? 1 : 0);
  Put16(b + 18, t.entryLen);
  Put16(b + 20, 2);
  b[23] = t.unique ? 1 : 0;
  // One byte less than the room, so a zero is left behind the text for CString to stop at.
  std::memcpy(b + 24, t.exprText.data(), std::min(t.exprText.size(), kExprRoom - 1));
  b[246] = 1;
  std::memcpy(b + kForOffset, t.forText.data(), std::min(t.forText.size(), kExprRoom - 1));
}

void MdxIndex::SaveRoot(Tag& t) {
  // The tag header goes through the cache like a node, so a new root is written in the same flush
  // as the nodes it leads to. Calls follow splits that left the root alone as well, because the
  // page count grew.
  Block& h = Get(t, t.headerPage);
  Put32(h.data, t.root);
  Put32(h.data + 4, t.pagesUsed);
  Touch(h);
}

void MdxIndex::WriteTagTable() {
  // Cleared first, so entries of dropped tags do not stay behind the shorter list.
  std::memset(header_ + kTagTable, 0, sizeof header_ - kTagTable);
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    const Tag& t = *tags_[i];
    char* e = header_ + tagBase_ + i * tagStride_;
    Put32(e, t.headerPage);
    if (version_ == 3) {
      std::memcpy(e + 4, t.name.data(), std::min<std::size_t>(t.name.size(), 32));
      e[37] = 0x10;
      e[41] = 2;
      e[42] = t.keyType;
    } else {
      // At most 10 characters are copied, which leaves the eleventh byte that ReadTag looks at
      // zero.
      std::memcpy(e + 4, t.name.data(), std::min<std::size_t>(t.name.size(), 10));
      e[15] = 0x10;
      e[19] = 2;
      e[20] = t.keyType;
    }
  }
  Put16(header_ + 28, static_cast<std::uint16_t>(tags_.size()));
  headerDirty_ = true;
  // Without this the next header write would stop after 64 bytes and leave the table in the file
  // as it was.
  tableDirty_ = true;
}

// Checks the options and works out the layout, without touching the file. The result has no header
// page and no root yet: the caller gives the first, BuildTag the second.
std::shared_ptr<Tag> MdxIndex::MakeTag(const CreateTagOptions& o) const {
  auto t = std::make_shared<Tag>();
  t->name = Upper(o.name);
  if (t->name.empty() || t->name.size() > 10)
    Fail("tag name " + o.name + " must have 1 to 10 characters");
  for (char c : t->name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      Fail("tag name " + o.name + " may hold only letters, digits and _");
  for (const auto& x : tags_)
    if (x->name == t->name) Fail("tag " + t->name + " exists already");
  if (tags_.size() >= kMaxTags - 1) Fail("no room for another tag");
  t->exprText = o.expression;
  t->forText = o.forCondition;
  if (t->exprText.size() >= kExprRoom || t->forText.size() >= kExprRoom)
    Fail("tag " + t->name + ": expression too long");
  // The parser's errors name neither file nor tag. They are caught together with the one raised
  // below and raised again with both.
  try {
    t->expr = Expression::Parse(o.expression, shape_);
    if (!o.forCondition.empty()) {
      t->cond = Expression::Parse(o.forCondition, shape_);
      if (t->cond.type() != 'L') throw Error("FOR " + o.forCondition + " is not a condition");
    }
  } catch (const Error& e) {
    Fail("tag " + t->name + ": " + e.what());
  }
  t->keyType = t->expr.type();
  if (t->keyType == 'L') Fail("tag " + t->name + ": a logical value cannot be a key");
  t->keyLen = t->expr.length();
  if (t->keyLen == 0 || t->keyLen > kMaxCharKey)
    Fail("tag " + t->name + ": key of " + std::to_string(t->keyLen) + " bytes (at most 100)");
  // Record number and key, rounded up to a multiple of 4. A 10-byte key makes entries of 16 bytes.
  t->entryLen = static_cast<std::uint16_t>((4 + t->keyLen + 3) / 4 * 4);
  // The first 8 bytes of a block hold no entries: 1016 / 16 gives 63 entries for a 10-byte key,
  // and 9 for the longest key of 100 bytes with its entries of 104.
  t->maxKeys = static_cast<std::uint16_t>((kBlock - 8) / t->entryLen);
  t->unique = o.unique;
  t->descending = o.descending;
  t->coll = coll_;
  return t;
}

std::shared_ptr<Tag> MdxIndex::ReadTag(std::size_t i) {
  auto t = std::make_shared<Tag>();
  const char* e = header_ + tagBase_ + i * tagStride_;
  if (tagBase_ + i * tagStride_ + 48 > sizeof header_) Fail("tag table runs past its page");
  t->headerPage = Get32(e);
  t->name = version_ == 3 ? CString(e + 4, 32) : CString(e + 4, 11);
  t->coll = coll_;
  // A nameless entry still needs a name for messages and lookups; the third one becomes #3.
  if (t->name.empty()) t->name = "#" + std::to_string(i + 1);
  if (t->headerPage < kFirstTagPage || static_cast<std::uint64_t>(t->headerPage) + 2 > filePages_)
    Fail(*t, "header page " + std::to_string(t->headerPage) + " lies outside the file");
  char h[kBlock];
  if (file_->ReadAt(static_cast<std::uint64_t>(t->headerPage) * kPage, h, kBlock) < kBlock)
    Fail(*t, "header is cut short");
  t->root = Get32(h);
  t->pagesUsed = Get32(h + 4);
  unsigned char format = static_cast<unsigned char>(h[8]);
  t->descending = (format & 0x08) != 0;
  // Either of the two places that WriteTagHeader fills is enough to make the tag unique.
  t->unique = (format & 0x40) != 0 || h[23] != 0;
  t->keyType = h[9] == 'F' ? 'N' : h[9];
  t->keyLen = Get16(h + 12);
  t->maxKeys = Get16(h + 14);
  t->entryLen = Get16(h + 18);
  if (t->keyType != 'C' && t->keyType != 'N' && t->keyType != 'D')
    Fail(*t, std::string("unknown key type ") + h[9]);
  // Slot arithmetic relies on this: an entry holds at least the number and the key, and maxKeys
  // entries fit behind the first 8 bytes. A node needs room for two entries to be split or to have
  // two children.
  if (t->keyLen == 0 || t->entryLen < t->keyLen + 4 || t->maxKeys < 2 ||
      8 + static_cast<std::size_t>(t->maxKeys) * t->entryLen > kBlock)
    Fail(*t, "key length " + std::to_string(t->keyLen) + " / entry length " +
                 std::to_string(t->entryLen) + " / keys per page " + std::to_string(t->maxKeys) +
                 " do not fit a page");
  if ((t->keyType == 'N' && t->keyLen != kNumericKeyLength) ||
      (t->keyType == 'D' && t->keyLen != kDateKeyLength))
    Fail(*t, "key length " + std::to_string(t->keyLen) + " does not fit its key type");
  t->exprText = CString(h + 24, kExprRoom);
  t->forText = CString(h + kForOffset, kExprRoom);
  // A failure here does not stop the opening. The reason is kept in exprError: walking goes on,
  // while changes and rebuilds refuse the tag.
  try {
    t->expr = Expression::Parse(t->exprText, shape_);
    if (!t->forText.empty()) t->cond = Expression::Parse(t->forText, shape_);
    // Keys of another type would be compared wrongly with those in the tree. A differing length is
    // let through, as KeyOf adjusts it.
    char want = t->expr.type();
    if (want != t->keyType) throw Error("expression " + t->exprText + " gives another key type");
  } catch (const Error& err) {
    t->exprError = err.what();
  }
  return t;
}

void MdxIndex::OpenExisting() {
  file_ = fs_.Open(path_, readOnly_ ? FileMode::Read : FileMode::ReadWrite);
  ReadHeader();
  // Mapped after ReadHeader, which has made sure that the file is long enough to hold the stamp.
  head_ = file_->Map(kStampOffset + 4);
}

// Reads the header pages and then the tags. tags_ must be empty on entry, since the tags found are
// appended.
void MdxIndex::ReadHeader() {
  std::uint64_t size = file_->Size();
  std::memset(header_, 0, sizeof header_);
  // Two pages are the least; a file that ends before page 4 leaves zeros in the rest of header_.
  if (size < 2 * kPage || file_->ReadAt(0, header_, sizeof header_) < 2 * kPage)
    Fail("too short to be a production index");
  // Limited before the cast, so that a huge file does not wrap to a small page count.
  filePages_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(size / kPage, 0xFFFFFFF0u));
  version_ = static_cast<unsigned char>(header_[0]);
  if (version_ != 2 && version_ != 3)
    Fail("version byte " + std::to_string(version_) + " is not an index's");
  if (Get16(header_ + 22) != kBlock || Get16(header_ + 20) != 2)
    Fail("blocks of " + std::to_string(Get16(header_ + 22)) + " bytes are not supported");
  std::size_t declared = static_cast<unsigned char>(header_[26]);
  tagStride_ = std::max<std::size_t>(declared, 32);
  // The base moves with the entry size: 544 for entries of 32 bytes, 560 for entries of 48.
  tagBase_ = kTagTable + tagStride_ - 32;
  std::size_t count = Get16(header_ + 28);
  if (count > kMaxTags) Fail("claims " + std::to_string(count) + " tags");
  // The stamp comes from the same read as the rest of the header and before the tag headers. A
  // change written while those are read therefore shows as a difference afterwards.
  stamp_ = Get32(header_ + kStampOffset);
  for (std::size_t i = 0; i < count; ++i) {
    auto t = ReadTag(i);
    // Two tags on the same page would damage each other at the first change, so such a file is
    // refused.
    for (const auto& o : tags_) {
      if (o->headerPage == t->headerPage || o->root == t->root || o->root == t->headerPage ||
          t->root == o->headerPage)
        Fail("tags " + o->name + " and " + t->name + " share their pages");
    }
    if (t->root == t->headerPage) Fail(*t, "its root is its own header");
    tags_.push_back(std::move(t));
  }
}

// ---------------------------------------------------------------- the tree

std::vector<Pos> MdxIndex::Descend(const Tag& t, const Probe& p) {
  // The path from the root to the leaf where the probe belongs. The last place is the first entry
  // not before the probe; it may equal the entry count, and then the entry wanted, if there is
  // one, is the first of a later leaf.
  std::vector<Pos> path;
  std::uint32_t page = t.root;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) Fail(t, "pages form a cycle");
    const Block& b = Get(t, page);
    std::uint32_t n = CountOf(t, b, page);
    bool inner = IsInner(t, b, n);
    // A binary search over the n keys. In an inner node, ending at n takes the last child, whose
    // key is not compared: anything above the other keys belongs there.
    std::uint32_t lo = 0, hi = n;
    while (lo < hi) {
      std::uint32_t mid = (lo + hi) / 2;
      const char* e = b.data + 8 + mid * t.entryLen;
      bool before;
      if (!inner) {
        before = Before(t, e + 4, Get32(e), p);
      } else {
        // Inner entries hold a child's highest key but no record number, so on equal keys the
        // child's last record decides. Say two children both end in SMITH, with last records 12
        // and 40: a probe for record 20 passes the first and enters the second. The two extreme
        // record numbers need no such look.
        int c = t.Cmp(e + 4, p.key, p.len);
        if (c != 0)
          before = c < 0;
        else if (p.recno == 0 || p.recno == kAfterAll)
          before = p.recno == kAfterAll;
        else
          before = SubtreeLastRecno(t, Get32(e)) < p.recno;
      }
      if (before)
        lo = mid + 1;
      else
        hi = mid;
    }
    path.push_back({page, lo});
    if (!inner) return path;
    page = Get32(b.data + 8 + lo * t.entryLen);
  }
}

RecNo MdxIndex::SubtreeLastRecno(const Tag& t, std::uint32_t page) {
  // Follows the last child down to a leaf and takes its last entry; an empty leaf gives 0, which
  // sorts before any real record.
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) Fail(t, "pages form a cycle");
    const Block& b = Get(t, page);
    std::uint32_t n = CountOf(t, b, page);
    if (!IsInner(t, b, n)) return n == 0 ? 0 : Get32(b.data + 8 + (n - 1) * t.entryLen);
    page = Get32(b.data + 8 + n * t.entryLen);
  }
}

// Tells the parents that the highest key of the node at path[level] is now key. Going up stops at
// the first ancestor where the child is not the last, as that ancestor's own highest key is
// unchanged. The last child's key is kept too, in the slot behind the counted ones.
void MdxIndex::PropagateMax(const Tag& t, std::vector<Pos>& path, std::size_t level,
                            const char* key) {
  std::string k(key, t.keyLen);  // the key may live in a block that changes below
  for (std::size_t l = level; l > 0; --l) {
    Block& p = Get(t, path[l - 1].page);
    std::uint32_t n = CountOf(t, p, path[l - 1].page);
    std::uint32_t ci = path[l - 1].idx;
    std::memcpy(p.data + 8 + ci * t.entryLen + 4, k.data(), t.keyLen);
    Touch(p);
    if (ci < n) return;  // the parent's own highest key is that of its last child
  }
}

void MdxIndex::InsertKey(Tag& t, const char* key, RecNo recno) {
  if (t.unique) {
    // Record number 0 leads to the first entry with this key, whichever record holds it.
    auto path = Descend(t, {key, t.keyLen, 0});
    const Block& b = Get(t, path.back().page);
    std::uint32_t n = CountOf(t, b, path.back().page);
    if (path.back().idx < n &&
        t.Cmp(b.data + 12 + path.back().idx * t.entryLen, key, t.keyLen) == 0)
      return;  // a unique tag keeps the record that came first
  }
  auto path = Descend(t, {key, t.keyLen, recno});
  std::uint32_t page = path.back().page, idx = path.back().idx;
  Block& b = Get(t, page);
  std::uint32_t n = CountOf(t, b, page);
  const std::uint32_t L = t.entryLen, M = t.maxKeys;
  // The same record with the same key is there already, so inserting twice leaves one entry.
  if (idx < n && Get32(b.data + 8 + idx * L) == recno &&
      t.Cmp(b.data + 12 + idx * L, key, t.keyLen) == 0)
    return;
  std::vector<char> entry(L, 0);
  Put32(entry.data(), recno);
  std::memcpy(entry.data() + 4, key, t.keyLen);
  if (n < M) {
    std::memmove(b.data + 8 + (idx + 1) * L, b.data + 8 + idx * L, (n - idx) * L);
    std::memcpy(b.data + 8 + idx * L, entry.data(), L);
    Put32(b.data, n + 1);
    // The slot behind the last entry must be 0, or IsInner would take this leaf for an inner node.
    // With the last slot filled there is none left to clear.
    if (n + 1 < M) Put32(b.data + 8 + (n + 1) * L, 0);
    Touch(b);
    // The new entry is the highest of its leaf, so the keys above must rise with it.
    if (idx == n) PropagateMax(t, path, path.size() - 1, key);
    return;
  }
  // Split: the upper part goes to a new page. Appending at the end keeps the left page
  // full, so keys that come in order fill their pages.
  std::vector<char> all((M + 1) * L);
  std::memcpy(all.data(), b.data + 8, idx * L);
  std::memcpy(all.data() + idx * L, entry.data(), L);
  std::memcpy(all.data() + (idx + 1) * L, b.data + 8 + idx * L, (M - idx) * L);
  // With 63 entries a page, an insert in the middle leaves 32 and 32, while one behind the last
  // entry leaves 63 and 1.
  std::uint32_t left = idx == M ? M : (M + 1) / 2, right = M + 1 - left;
  std::uint32_t rpage;
  Block& r = NewBlock(rpage);
  Block& lb = Get(t, page);
  std::memset(lb.data, 0, kBlock);
  Put32(lb.data, left);
  std::memcpy(lb.data + 8, all.data(), left * L);
  Touch(lb);
  Put32(r.data, right);
  std::memcpy(r.data + 8, all.data() + left * L, right * L);
  t.pagesUsed += 2;
  // The keys passed are the highest of each half: entry left - 1, and the last of the M + 1
  // entries.
  InsertChild(t, path, path.size() - 1, all.data() + (left - 1) * L + 4, rpage,
              all.data() + (M)*L + 4);
  SaveRoot(t);
}

// Puts a new node right behind the one at path[level], which has just been split and now ends at
// maxL. A full parent is split too, and the call repeats one level higher.
void MdxIndex::InsertChild(Tag& t, std::vector<Pos>& path, std::size_t level, const char* maxL,
                           std::uint32_t right, const char* maxR) {
  const std::uint32_t L = t.entryLen, M = t.maxKeys;
  std::string kl(maxL, t.keyLen), kr(maxR, t.keyLen);
  // The root itself was split. A new root gets both halves as children: one counted key, and the
  // second child with its key in the slot behind it. This is the one place where inserting makes
  // the tree higher.
  if (level == 0) {
    std::uint32_t rootPage;
    Block& nr = NewBlock(rootPage);
    Put32(nr.data, 1);
    Put32(nr.data + 8, path[0].page);
    std::memcpy(nr.data + 12, kl.data(), t.keyLen);
    Put32(nr.data + 8 + L, right);
    std::memcpy(nr.data + 12 + L, kr.data(), t.keyLen);
    t.root = rootPage;
    t.pagesUsed += 2;
    return;
  }
  Pos& pp = path[level - 1];
  Block& p = Get(t, pp.page);
  std::uint32_t n = CountOf(t, p, pp.page);
  std::uint32_t ci = pp.idx;
  bool last = ci == n;
  // The n + 1 children plus the new one. A gap is left behind child ci, filled below.
  std::vector<char> slots((n + 2) * L);
  std::memcpy(slots.data(), p.data + 8, (ci + 1) * L);
  std::memcpy(slots.data() + (ci + 2) * L, p.data + 8 + (ci + 1) * L, (n - ci) * L);
  // The right half keeps the parent's old highest key for this child, when it has one.
  std::string rkey = last ? kr : std::string(p.data + 12 + ci * L, t.keyLen);
  std::memcpy(slots.data() + ci * L + 4, kl.data(), t.keyLen);
  Put32(slots.data() + (ci + 1) * L, right);
  std::memcpy(slots.data() + (ci + 1) * L + 4, rkey.data(), t.keyLen);
  std::uint32_t total = n + 2;
  // An inner node holds up to M children, counted as M - 1 keys, so that IsInner still finds its
  // last child.
  if (total <= M) {
    std::memset(p.data, 0, kBlock);
    Put32(p.data, total - 1);
    std::memcpy(p.data + 8, slots.data(), total * L);
    Touch(p);
    // Just a new last child can raise this node's highest key; in the other case the nodes above
    // are right already.
    if (last) {
      pp.idx = ci + 1;
      PropagateMax(t, path, level - 1, rkey.data());
    }
    return;
  }
  // With M = 63 a full node and the new child make 64 slots, which become two nodes of 32 children
  // and 31 counted keys.
  std::uint32_t left = total / 2, rcount = total - left;
  std::uint32_t rpage;
  Block& r = NewBlock(rpage);
  Block& lb = Get(t, pp.page);
  std::memset(lb.data, 0, kBlock);
  Put32(lb.data, left - 1);
  std::memcpy(lb.data + 8, slots.data(), left * L);
  Touch(lb);
  Put32(r.data, rcount - 1);
  std::memcpy(r.data + 8, slots.data() + left * L, rcount * L);
  t.pagesUsed += 2;
  // A half's highest key is that of its last child, the one slot its key count leaves out.
  std::string nl(slots.data() + (left - 1) * L + 4, t.keyLen);
  std::string nr(slots.data() + (total - 1) * L + 4, t.keyLen);
  InsertChild(t, path, level - 1, nl.data(), rpage, nr.data());
}

bool MdxIndex::RemoveKey(Tag& t, const char* key, RecNo recno) {
  // Looks for this key and this record together, and returns false without a change if they are
  // not there, as when a unique tag kept another record.
  auto path = Descend(t, {key, t.keyLen, recno});
  std::uint32_t page = path.back().page, idx = path.back().idx;
  Block& b = Get(t, page);
  std::uint32_t n = CountOf(t, b, page);
  const std::uint32_t L = t.entryLen;
  if (idx >= n || Get32(b.data + 8 + idx * L) != recno ||
      t.Cmp(b.data + 12 + idx * L, key, t.keyLen) != 0)
    return false;
  std::memmove(b.data + 8 + idx * L, b.data + 8 + (idx + 1) * L, (n - idx - 1) * L);
  // Clearing the freed slot keeps the node a leaf: the place behind its last entry is now looked
  // at by IsInner, also when the leaf was full before.
  std::memset(b.data + 8 + (n - 1) * L, 0, L);
  Put32(b.data, n - 1);
  Touch(b);
  // Leaves are not merged with their neighbours, however few entries remain. If the highest entry
  // went, the one before it becomes the key in the parents.
  if (n - 1 > 0) {
    if (idx == n - 1) PropagateMax(t, path, path.size() - 1, b.data + 12 + (n - 2) * L);
  } else if (path.size() > 1) {
    RemoveChild(t, path, path.size() - 2);  // the empty page is left unused
    SaveRoot(t);
  }
  return true;
}

// Takes the child that path[level] points at out of that node.
void MdxIndex::RemoveChild(Tag& t, std::vector<Pos>& path, std::size_t level) {
  const std::uint32_t L = t.entryLen;
  Pos& pp = path[level];
  Block& p = Get(t, pp.page);
  std::uint32_t n = CountOf(t, p, pp.page);
  std::uint32_t ci = pp.idx;
  // A node left without children must go as well, so the removal moves up. At the root the zeroed
  // block reads as a leaf with no entries.
  if (n == 0) {  // its only child went
    if (level == 0) {
      std::memset(p.data, 0, kBlock);  // an empty root leaf
      Touch(p);
    } else {
      RemoveChild(t, path, level - 1);
    }
    return;
  }
  std::memmove(p.data + 8 + ci * L, p.data + 8 + (ci + 1) * L, (n - ci) * L);
  std::memset(p.data + 8 + n * L, 0, L);
  Put32(p.data, n - 1);
  Touch(p);
  // The last child went, so the one before it is now the last and its key becomes the node's
  // highest for the levels above.
  if (ci == n) {
    pp.idx = ci - 1;
    PropagateMax(t, path, level, p.data + 12 + (ci - 1) * L);
  }
  // The old root's page is left unused. The caller stores the new root with SaveRoot.
  if (level == 0 && n - 1 == 0) t.root = Get32(p.data + 8);  // a root with one child steps down
}

// ---------------------------------------------------------------- keeping the tags

// One change of the records, applied to every tag. A change that fails half way is not
// written: what it did in memory is dropped and the tags are read again from the file.
template <class F>
void MdxIndex::Change(F&& apply) {
  Writable();
  // Edits must start from the pages as they are now, not from blocks cached before another
  // handle's change.
  Refresh();
  // Done for the whole list first, so one tag that cannot be kept stops the change before a block
  // is edited.
  for (auto& t : tags_) Maintainable(*t);
  try {
    std::vector<char> a(kMaxCharKey), b(kMaxCharKey);
    for (auto& t : tags_) apply(*t, a.data(), b.data());
    Done();
  } catch (...) {
    cache_.clear();
    dirty_.clear();
    // A later flush must not write a header for a change that was dropped. Reload takes the page
    // count from the file's size again, which gives back pages handed out meanwhile.
    headerDirty_ = tableDirty_ = false;
    try {
      Reload();
    } catch (const Error&) {
      // The file itself is unsound; the error that brought us here says so.
    }
    throw;
  }
}

void MdxIndex::Insert(RecNo recno, std::string_view image) {
  Change([&](Tag& t, char* key, char*) {
    if (KeyOf(t, image, key)) InsertKey(t, key, recno);
  });
}

void MdxIndex::Remove(RecNo recno, std::string_view image) {
  // The image must be the one the entry was made from. From another image the key may differ, and
  // RemoveKey then finds nothing and leaves the entry.
  Change([&](Tag& t, char* key, char*) {
    if (KeyOf(t, image, key)) RemoveKey(t, key, recno);
  });
}

void MdxIndex::Update(RecNo recno, std::string_view oldImage, std::string_view newImage) {
  // The FOR condition can change its answer with the record: a record that no longer meets it is
  // just removed, one that newly meets it is just inserted.
  Change([&](Tag& t, char* a, char* b) {
    bool hadKey = KeyOf(t, oldImage, a);
    bool hasKey = KeyOf(t, newImage, b);
    // Compares bytes, not sort order, so a key that changes to another spelling of equal rank is
    // still replaced.
    if (hadKey && hasKey && std::memcmp(a, b, t.keyLen) == 0) return;
    // The old key must go first. If both keys sort as equal, InsertKey would find this record
    // there already and do nothing, and the removal would then take away the entry.
    if (hadKey) RemoveKey(t, a, recno);
    if (hasKey) InsertKey(t, b, recno);
  });
}

// ---------------------------------------------------------------- building

void MdxIndex::BuildTag(Tag& t, RecordSource& records) {
  DropRun();
  RecNo count = records.Count();
  // Keys lie one behind the other in a single buffer, and the small entries that point at them are
  // what gets sorted.
  std::vector<char> arena;
  std::vector<Entry> entries;
  entries.reserve(count);
  arena.reserve(static_cast<std::size_t>(count) * t.keyLen);
  std::vector<char> key(kMaxCharKey);
  for (RecNo r = 1; r <= count; ++r) {
    std::string img = records.Image(r);
    if (!KeyOf(t, img, key.data())) continue;
    entries.push_back({r, static_cast<std::uint32_t>(arena.size())});
    arena.insert(arena.end(), key.data(), key.data() + t.keyLen);
  }
  const char* base = arena.data();
  // Entries were added in record order, and a stable sort keeps that order among equal keys.
  // Descend relies on record numbers rising there.
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
    return t.Cmp(base + x.at, base + y.at, t.keyLen) < 0;
  });
  if (t.unique) {
    // Of equal keys the first stays, which is the lowest record number.
    auto end = std::unique(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
      return t.Cmp(base + x.at, base + y.at, t.keyLen) == 0;
    });
    entries.erase(end, entries.end());
  }
  const std::uint32_t L = t.entryLen, M = t.maxKeys;
  // Pages about nine tenths full leave room for keys that come later.
  std::uint32_t fill = std::max<std::uint32_t>(2, M * 9 / 10);
  std::uint32_t first = filePages_;
  std::vector<char> out;
  struct Child {
    std::uint32_t page;
    std::string max;
  };
  std::vector<Child> level;
  // Adds a zeroed block and tells the page it will have in the file. The pointer is good until the
  // next call, which may move the buffer.
  auto emit = [&](std::uint32_t& page) -> char* {
    page = first + static_cast<std::uint32_t>(out.size() / kPage);
    out.resize(out.size() + kBlock, 0);
    return out.data() + out.size() - kBlock;
  };
  std::size_t total = entries.size();
  // An empty tag still gets one leaf, so that it has a root.
  std::size_t leaves = std::max<std::size_t>(1, (total + fill - 1) / fill);
  std::size_t at = 0;
  for (std::size_t i = 0; i < leaves; ++i) {
    // Entries are spread evenly instead of leaving a short last leaf: 113 entries at 56 a page
    // need 3 leaves, of 38, 38 and 37.
    std::size_t take = total / leaves + (i < total % leaves ? 1 : 0);
    std::uint32_t page;
    char* b = emit(page);
    Put32(b, static_cast<std::uint32_t>(take));
    for (std::size_t j = 0; j < take; ++j) {
      char* e = b + 8 + j * L;
      Put32(e, entries[at + j].recno);
      std::memcpy(e + 4, base + entries[at + j].at, t.keyLen);
    }
    std::string max =
        take ? std::string(base + entries[at + take - 1].at, t.keyLen) : std::string();
    level.push_back({page, max});
    at += take;
  }
  // Each round puts the nodes of the level below under new parents, until a single node is left.
  while (level.size() > 1) {
    std::vector<Child> up;
    std::size_t nodes = (level.size() + fill - 1) / fill;
    std::size_t k = 0;
    for (std::size_t i = 0; i < nodes; ++i) {
      std::size_t take = level.size() / nodes + (i < level.size() % nodes ? 1 : 0);
      std::uint32_t page;
      char* b = emit(page);
      // One less than the number of children. The last child and its key sit in the slot behind
      // the counted ones, as Descend and IsInner expect.
      Put32(b, static_cast<std::uint32_t>(take - 1));
      for (std::size_t j = 0; j < take; ++j) {
        char* e = b + 8 + j * L;
        Put32(e, level[k + j].page);
        std::memcpy(e + 4, level[k + j].max.data(), level[k + j].max.size());
      }
      up.push_back({page, level[k + take - 1].max});
      k += take;
    }
    level.swap(up);
  }
  t.root = level[0].page;
  // The odd stamp goes out before the new tree, which is written in one piece and not through the
  // cache.
  BeginWrite();
  file_->WriteAt(static_cast<std::uint64_t>(first) * kPage, out.data(), out.size());
  filePages_ += static_cast<std::uint32_t>(out.size() / kPage);
  // Counts from the tag's header, so the caller must have placed that right in front of the tree:
  // header page 4 with a single leaf gives 8 - 4 = 4.
  t.pagesUsed = filePages_ - t.headerPage;
  headerDirty_ = true;
}

void MdxIndex::CreateNew(const std::vector<CreateTagOptions>& tags, RecordSource& records) {
  if (shape_.level == Level::III) Fail("a dBASE III table has no production index");
  // Every tag is checked before the file is created, so a bad expression leaves no new file
  // behind.
  std::vector<std::shared_ptr<Tag>> made;
  for (const auto& o : tags) {
    made.push_back(MakeTag(o));
    tags_.push_back(made.back());  // so that MakeTag sees the names given before
  }
  tags_.clear();
  file_ = fs_.Open(path_, FileMode::CreateNew);
  version_ = shape_.level == Level::VII ? 3 : 2;
  std::memset(header_, 0, sizeof header_);
  header_[0] = static_cast<char>(version_);
  PutDate(header_ + 1);
  std::string base = shape_.tableName;
  if (base.empty()) {
    // Without a table name the file's own is used: a path ending in /cust.mdx gives cust.
    base = path_.substr(path_.find_last_of('/') + 1);
    base = base.substr(0, base.find_last_of('.'));
  }
  std::memcpy(header_ + 4, base.data(), std::min<std::size_t>(base.size(), 15));
  Put16(header_ + 20, 2);
  Put16(header_ + 22, kBlock);
  header_[24] = 1;
  header_[25] = static_cast<char>(kMaxTags);
  // dBASE 7 entries are 48 bytes: name of 32, key format at 37, key type at 42.
  tagStride_ = version_ == 3 ? 48 : 32;
  tagBase_ = kTagTable + tagStride_ - 32;
  header_[26] = static_cast<char>(tagStride_);
  header_[31] = static_cast<char>(shape_.languageDriver);
  header_[529] = 1;
  filePages_ = kFirstTagPage;
  tags_ = made;
  // A tag is laid out as its header block followed by its tree. The header is written second,
  // because the root is known just after the build.
  for (auto& t : tags_) {
    t->headerPage = filePages_;
    filePages_ += 2;
    BuildTag(*t, records);
    char h[kBlock];
    WriteTagHeader(*t, h);
    BeginWrite();
    file_->WriteAt(static_cast<std::uint64_t>(t->headerPage) * kPage, h, kBlock);
  }
  WriteTagTable();
  Flush();
}

void MdxIndex::CreateTag(const CreateTagOptions& o, RecordSource& records) {
  DropRun();
  Writable();
  // The page count must be current before pages are given out, or the new tree could be laid over
  // one that another handle added.
  Refresh();
  auto t = MakeTag(o);
  t->headerPage = filePages_;
  filePages_ += 2;
  BuildTag(*t, records);
  char h[kBlock];
  WriteTagHeader(*t, h);
  BeginWrite();
  file_->WriteAt(static_cast<std::uint64_t>(t->headerPage) * kPage, h, kBlock);
  // The tag joins the list and the table after its pages are written, and the even stamp that
  // follows lets other handles read it.
  tags_.push_back(t);
  WriteTagTable();
  Done();
}

void MdxIndex::DropTag(const std::string& name) {
  DropRun();
  Writable();
  Refresh();
  auto t = FindTag(name);
  // Walkers that share the tag stop with an error at their next checked step.
  t->dropped = true;
  tags_.erase(std::find(tags_.begin(), tags_.end(), t));
  WriteTagTable();  // its pages stay unused until the next rebuild
  Done();
}

void MdxIndex::Rebuild(RecordSource& records) {
  Writable();
  Refresh();
  // The old trees are about to be overwritten, so a tag that cannot be computed anew must stop the
  // rebuild before that.
  for (auto& t : tags_) Maintainable(*t);
  Flush();
  // Cached blocks describe pages that are about to get other contents.
  cache_.clear();
  DropRun();
  // Page numbers are given out from the start again, which wins back the pages left by dropped
  // tags and emptied nodes.
  filePages_ = kFirstTagPage;
  for (auto& t : tags_) {
    t->headerPage = filePages_;
    filePages_ += 2;
    BuildTag(*t, records);
    char h[kBlock];
    WriteTagHeader(*t, h);
    BeginWrite();
    file_->WriteAt(static_cast<std::uint64_t>(t->headerPage) * kPage, h, kBlock);
  }
  // Cuts off what the old trees used beyond the new end.
  file_->Truncate(static_cast<std::uint64_t>(filePages_) * kPage);
  WriteTagTable();
  Done();
}

// ---------------------------------------------------------------- checking

// Another engine makes numeric keys through a double (1234.56 as 1234.559999999999).
bool SameValue(const Tag& t, const char* a, const char* b) {
  // Character and date keys must compare as equal; numbers get some room for rounding.
  if (t.keyType != 'N') return t.Cmp(a, b, t.keyLen) == 0;
  double x = NumericKeyValue(a), y = NumericKeyValue(b);
  // The tolerance grows with the value: about 0.0000012 at 1234.56, and 0.000000001 near 0.
  return std::fabs(x - y) <= 1e-9 * (1 + std::fabs(y));
}

// Walks the whole tree in key order, compares every entry with the record it names, and then looks
// for records without an entry. Problems are added to out as text instead of being raised.
void MdxIndex::CheckTag(const Tag& t, RecordSource& records, std::vector<std::string>& out) {
  auto problem = [&](const std::string& s) {
    // The list is shared by the tags of one check, so the limit of 50 is for the index as a whole.
    if (out.size() < 50) out.push_back(path_ + ": tag " + t.name + ": " + s);
  };
  if (!t.exprError.empty()) {
    problem("cannot check the keys: " + t.exprError);
    return;
  }
  RecNo count = records.Count();
  // Indexed by record number, with place 0 unused.
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(count) + 1, 0);
  std::unordered_set<std::uint32_t> visited;
  std::string prevKey;
  RecNo prevRec = 0;
  bool havePrev = false;
  std::vector<char> want(kMaxCharKey);
  std::size_t bad = 0;
  // Walks the subtree at page; returns false when it is damaged. maxOut gets its highest key.
  std::function<bool(std::uint32_t, int, std::string&)> walk = [&](std::uint32_t page, int depth,
                                                                   std::string& maxOut) -> bool {
    if (depth > kMaxDepth) {
      problem("tree deeper than " + std::to_string(kMaxDepth));
      return false;
    }
    // Catches cycles and also a page that hangs under two parents, which a depth limit alone would
    // miss.
    if (!visited.insert(page).second) {
      problem("page " + std::to_string(page) + " reached twice");
      return false;
    }
    const Block* bp;
    std::uint32_t n;
    // Damage that would stop a walker is turned into an entry of the report here.
    try {
      bp = &Get(t, page);
      n = CountOf(t, *bp, page);
    } catch (const Error& e) {
      problem(e.what());
      return false;
    }
    Block b = *bp;  // the cache may drop it while the children are read
    if (IsInner(t, b, n)) {
      for (std::uint32_t i = 0; i <= n; ++i) {
        std::string childMax;
        if (!walk(Get32(b.data + 8 + i * t.entryLen), depth + 1, childMax)) return false;
        // The bytes are compared first and the sort order second, so a key that differs in bytes
        // but ranks the same is accepted. The last child is left out, as its key separates
        // nothing.
        if (i < n && !childMax.empty() &&
            std::memcmp(childMax.data(), b.data + 12 + i * t.entryLen, t.keyLen) != 0 &&
            t.Cmp(childMax.data(), b.data + 12 + i * t.entryLen, t.keyLen) != 0)
          problem("page " + std::to_string(page) + " entry " + std::to_string(i + 1) +
                  ": the key is not the highest of its child");
        if (!childMax.empty()) maxOut = childMax;
      }
      return true;
    }
    for (std::uint32_t i = 0; i < n; ++i) {
      const char* e = b.data + 8 + i * t.entryLen;
      RecNo r = Get32(e);
      const char* k = e + 4;
      // prevKey carries over from leaf to leaf, so the order is checked across page borders too.
      // Equal keys must have rising record numbers.
      if (havePrev) {
        int c = t.Cmp(prevKey.data(), k, t.keyLen);
        if (c > 0 || (c == 0 && prevRec >= r)) {
          if (c == 0 && t.unique)
            problem("unique tag holds a key twice (record " + std::to_string(r) + ")");
          else
            problem("keys out of order at record " + std::to_string(r));
        }
      }
      prevKey.assign(k, t.keyLen);
      prevRec = r;
      havePrev = true;
      // Must come before seen is indexed with r.
      if (r < 1 || r > count) {
        problem("a key points at record " + std::to_string(r) + " of " + std::to_string(count));
        continue;
      }
      if (seen[r]++) {
        problem("record " + std::to_string(r) + " appears more than once");
        continue;
      }
      std::string img = records.Image(r);
      if (!KeyOf(t, img, want.data())) {
        problem("record " + std::to_string(r) + " is in the tag but its FOR condition fails");
      } else if (std::memcmp(want.data(), k, t.keyLen) != 0 && !SameValue(t, want.data(), k)) {
        // At most 5 such lines a tag, so one wrong expression does not use up the whole list.
        if (++bad <= 5) problem("record " + std::to_string(r) + " has another key in the tag");
      }
    }
    if (n > 0) maxOut.assign(b.data + 12 + (n - 1) * t.entryLen, t.keyLen);
    return true;
  };
  std::string max;
  // In a tree that could not be walked to the end, missing records would tell nothing.
  if (!walk(t.root, 0, max)) return;
  // A unique tag leaves out records with repeated keys by design, so a missing record is no
  // problem there.
  if (t.unique) return;
  std::size_t missing = 0;
  for (RecNo r = 1; r <= count; ++r) {
    if (seen[r]) continue;
    std::string img = records.Image(r);
    if (!KeyOf(t, img, want.data())) continue;
    // The first 3 are named, then one line gives the sum: with 10 missing, three lines and then
    // the count of 10.
    if (++missing <= 3) problem("record " + std::to_string(r) + " is not in the tag");
  }
  if (missing > 3) problem(std::to_string(missing) + " records are not in the tag");
}

std::vector<std::string> MdxIndex::Check(RecordSource& records) {
  Flush();
  std::vector<std::string> out;
  for (const auto& t : tags_) CheckTag(*t, records, out);
  return out;
}

// ---------------------------------------------------------------- walking

const std::uint64_t* Walker::Generation() const { return &ix_.gen_; }

// Turns the range into key bytes once. For the whole tag probe_ stays empty, and a length of 0
// makes any key compare as equal.
Walker::Walker(MdxIndex& ix, std::shared_ptr<Tag> tag, const Range& range)
    : ix_(ix), tag_(std::move(tag)), kind_(range.kind) {
  if (kind_ == Range::Kind::All) return;
  const Tag& t = *tag_;
  if (t.keyType == 'C') {
    probe_ = range.key.substr(0, t.keyLen);
    // An exact key is filled with blanks to full length, so AB does not match ABC; otherwise the
    // shorter text stays and matches whatever begins with it.
    if (kind_ == Range::Kind::Exact) probe_.resize(t.keyLen, ' ');
  } else {
    probe_.assign(t.keyLen, 0);
    if (t.keyType == 'N')
      NumericKeyFromText(range.key, probe_.data());
    else
      DateKeyFromText(range.key, probe_.data());
    // Numbers and dates have no useful prefix, so any limited range on them is for one value.
    kind_ = Range::Kind::Exact;
  }
}

void Walker::Check() {
  if (tag_->dropped) throw Error(ix_.path() + ": tag " + tag_->name + " was dropped");
}

bool Walker::InRange(const char* key) const {
  if (kind_ == Range::Kind::All) return true;
  return tag_->Cmp(key, probe_.data(), probe_.size()) == 0;
}

void Walker::LoadLeaf(std::uint32_t page) {
  ix_.Copy(*tag_, page, leaf_);
  TakeLeaf(page);
}

void Walker::TakeLeaf(std::uint32_t page) {
  // In a file of 100 pages Blocks() is 51, so the walk stops at its 111th leaf.
  if (++loads_ > static_cast<std::uint64_t>(ix_.Blocks()) * 2 + 8)
    ix_.Fail(*tag_, "pages form a cycle");
  leafPage_ = page;
  // Lets Copy see that the next leaf lies right behind this one and read ahead.
  ix_.TookLeaf(page);
  leafN_ = Get32(leaf_);
  if (leafN_ > tag_->maxKeys)
    ix_.Fail(*tag_, "page " + std::to_string(page) + " claims " + std::to_string(leafN_) + " keys");
}

// Takes over a path from Descend: its last place is the leaf, the rest become inner_. The
// generation is noted so that later steps can tell whether the copy still holds.
void Walker::Place(const std::vector<Pos>& path) {
  inner_.assign(path.begin(), path.end() - 1);
  LoadLeaf(path.back().page);
  idx_ = path.back().idx;
  gen_ = ix_.generation();
}

// From the child that inner_ points at down to a leaf along the leftmost (or rightmost)
// path, keeping the inner nodes passed; takes the leaf. Each page passed is copied, not
// kept: the inner ones are few and kept as the walk reads them again, the leaves are many.
void Walker::DownTo(bool leftmost) {
  for (;;) {
    Pos& p = inner_.back();
    const Block& b = ix_.Read(*tag_, p.page);
    std::uint32_t page = Get32(b.data + 8 + p.idx * tag_->entryLen);
    // leaf_ also serves as the buffer for the inner nodes passed, so leafN_ and idx_ fit it again
    // just after TakeLeaf and the caller's setting of idx_.
    ix_.Copy(*tag_, page, leaf_);
    std::uint32_t n = ix_.CountOf(*tag_, leaf_, page);
    if (!ix_.IsInner(*tag_, leaf_, n)) return TakeLeaf(page);
    ix_.Keep(page, leaf_);
    if (inner_.size() > static_cast<std::size_t>(kMaxDepth)) ix_.Fail(*tag_, "pages form a cycle");
    inner_.push_back({page, leftmost ? 0 : n});
  }
}

bool Walker::Forward() {
  // idx_ may already stand behind the last entry when Settle calls; the loop then moves on in the
  // same way. It repeats while the leaf reached is empty.
  ++idx_;
  while (idx_ >= leafN_) {
    // Up to the nearest node with a child to the right, then down its leftmost path.
    while (!inner_.empty()) {
      Pos& p = inner_.back();
      const Block& b = ix_.Read(*tag_, p.page);
      std::uint32_t n = ix_.CountOf(*tag_, b, p.page);
      if (p.idx < n) break;
      inner_.pop_back();
    }
    if (inner_.empty()) return false;
    ++inner_.back().idx;
    DownTo(true);
    idx_ = 0;
  }
  return true;
}

bool Walker::Back() {
  // The mirror of Forward: up to a node with a child to the left, then down its rightmost path.
  // idx_ is set behind the last entry there, and the step below then lands on it.
  while (idx_ == 0) {
    while (!inner_.empty() && inner_.back().idx == 0) inner_.pop_back();
    if (inner_.empty()) return false;
    --inner_.back().idx;
    DownTo(false);
    idx_ = leafN_;
  }
  --idx_;
  return true;
}

// After a descent: the entry at idx_ (or the next one) when forward, else the one before.
RecNo Walker::Settle(bool forward) {
  // After a descent idx_ is the first entry not before the probe. Going forward that is the entry
  // wanted; going backward it is one too far.
  bool ok = forward ? (idx_ < leafN_ || Forward()) : Back();
  if (!ok || !InRange(KeyAt(idx_))) {
    state_ = forward ? Eof : Bof;
    return 0;
  }
  state_ = On;
  recno_ = RecAt(idx_);
  return recno_;
}

template <class Step>
RecNo Walker::Steady(bool keepPlace, Step step) {
  constexpr int kTries = 20;  // a change takes microseconds; a writer that died mid-change
                              // leaves its odd stamp, and then the pages are read as they are
  State state = state_;
  RecNo recno = recno_;
  std::uint32_t idx = idx_, leafN = leafN_, leafPage = leafPage_;
  std::vector<Pos> inner;
  std::vector<char> leaf;
  // A step overwrites the leaf and the path, so a relative move needs them back before it can be
  // tried again.
  if (keepPlace) {
    inner = inner_;
    leaf.assign(leaf_, leaf_ + kBlock);
  }
  for (int tries = 0;; ++tries) {
    RecNo r = step();
    if (ix_.ReadWasSteady()) return r;
    // After 20 pauses of 200 microseconds, about 4 milliseconds, the last result is returned. The
    // stamp is accepted, so if it is a lasting odd one, later steps do not wait for it again.
    if (tries == kTries) {
      ix_.TakeOddStamp();
      return r;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The pages go first: Refresh reloads just when the stamp differs, and blocks read during the
    // change may be cached although it does not.
    ix_.Forget();
    ix_.Refresh();
    if (keepPlace) {
      state_ = state;
      recno_ = recno;
      idx_ = idx;
      leafN_ = leafN;
      leafPage_ = leafPage;
      inner_ = inner;
      std::memcpy(leaf_, leaf.data(), kBlock);
      gen_ = ix_.generation() - 1;  // the next step finds its entry again by its key
    }
  }
}

RecNo Walker::First() {
  return Steady(false, [&] {
    // Refresh comes before Check, because a reload is what finds out that another handle dropped
    // the tag.
    ix_.Refresh();
    Check();
    loads_ = 0;
    const std::string& p = probe_;
    // Record number 0 leads to the first entry of the range; with an empty probe that is the first
    // of the tag.
    Place(ix_.Descend(*tag_, {p.data(), p.size(), 0}));
    return Settle(true);
  });
}

RecNo Walker::Last() {
  return Steady(false, [&] {
    ix_.Refresh();
    Check();
    loads_ = 0;
    const std::string& p = probe_;
    // The highest record number leads behind the last entry of the range, and Settle then steps
    // back onto it.
    Place(ix_.Descend(*tag_, {p.data(), p.size(), kAfterAll}));
    return Settle(false);
  });
}

bool Walker::Resync() {
  if (gen_ == ix_.generation()) return true;
  // Copied before Place, which overwrites the leaf the key lies in.
  std::string key(KeyAt(idx_), tag_->keyLen);
  RecNo r = recno_;
  loads_ = 0;
  Place(ix_.Descend(*tag_, {key.data(), key.size(), r}));
  // False means the entry is gone; idx_ then stands where it would be, on the entry that followed
  // it.
  return idx_ < leafN_ && RecAt(idx_) == r && tag_->Cmp(KeyAt(idx_), key.data(), key.size()) == 0;
}

RecNo Walker::Next() {
  Check();
  if (state_ == Bof) return First();
  if (state_ == Eof) return 0;
  // Steps within the copied leaf read neither stamp nor file. Another handle's change is noticed
  // when the walk leaves the leaf or the index is refreshed for another reason.
  if (idx_ + 1 < leafN_ && gen_ == ix_.generation()) return StepForward();  // on this page
  return Steady(true, [&] {
    ix_.Refresh();                       // about to read another page: see others' writes
    if (!Resync()) return Settle(true);  // our entry went; we stand on the one after it
    return StepForward();
  });
}

RecNo Walker::StepForward() {
  // Leaving the range ends the walk just like the end of the tag. Current then gives 0.
  if (!Forward() || !InRange(KeyAt(idx_))) {
    state_ = Eof;
    return 0;
  }
  recno_ = RecAt(idx_);
  return recno_;
}

RecNo Walker::StepBack() {
  if (!Back() || !InRange(KeyAt(idx_))) {
    state_ = Bof;
    return 0;
  }
  recno_ = RecAt(idx_);
  return recno_;
}

RecNo Walker::Prior() {
  Check();
  if (state_ == Eof) return Last();
  if (state_ == Bof) return 0;
  if (idx_ > 0 && gen_ == ix_.generation()) return StepBack();
  return Steady(true, [&] {
    ix_.Refresh();
    // The result does not matter here: whether the entry is still there or gone, the one before
    // idx_ is the one wanted.
    Resync();
    return StepBack();
  });
}

RecNo Walker::Seek(const std::string& key) {
  ix_.Refresh();
  Check();
  const Tag& t = *tag_;
  std::string probe;
  if (t.keyType == 'C') {
    // Not filled with blanks, so a short key finds the first entry that begins with it or comes
    // after.
    probe = key.substr(0, t.keyLen);
  } else {
    probe.assign(t.keyLen, 0);
    if (t.keyType == 'N')
      NumericKeyFromText(key, probe.data());
    else
      DateKeyFromText(key, probe.data());
  }
  // Keeps the search inside the range. With a range of keys that begin with B, seeking A goes to
  // the first of them and seeking C gives 0. A key shorter than the range's, but equal as far as
  // it goes, also starts at the first. For a descending tag before and after follow the tag's own
  // order.
  if (kind_ != Range::Kind::All) {
    std::size_t n = std::min(probe.size(), probe_.size());
    int c = t.Cmp(probe.data(), probe_.data(), n);
    if (c < 0 || (c == 0 && probe.size() < probe_.size())) return First();
    if (c > 0) {
      state_ = Eof;
      return 0;
    }
  }
  return Steady(false, [&] {
    ix_.Refresh();
    loads_ = 0;
    Place(ix_.Descend(t, {probe.data(), probe.size(), 0}));
    return Settle(true);
  });
}

// Places the walker on the entry of one record, whose key is computed from image. Returns 0 when
// the tag or the range does not hold the record.
RecNo Walker::GoTo(RecNo recno, std::string_view image) {
  ix_.Refresh();
  Check();
  const Tag& t = *tag_;
  std::vector<char> key(kMaxCharKey);
  // Decided from the image alone, before the walker moves.
  if (!ix_.KeyOf(t, image, key.data()) || !InRange(key.data())) return 0;
  return Steady(false, [&]() -> RecNo {
    ix_.Refresh();
    loads_ = 0;
    Place(ix_.Descend(t, {key.data(), t.keyLen, recno}));
    // The entry can be missing although the condition holds: a unique tag keeps one record of each
    // key.
    if (idx_ >= leafN_ || RecAt(idx_) != recno) return 0;
    state_ = On;
    recno_ = recno;
    return recno;
  });
}

}  // namespace

// Errors on the way leave as exceptions, and the half-opened index is freed with them, so a
// returned index has its header and tags read.
std::unique_ptr<ProductionIndex> ProductionIndex::Open(FileSystem& fs, const std::string& mdxPath,
                                                       const TableShape& shape, bool readOnly) {
  auto ix = std::make_unique<MdxIndex>(fs, mdxPath, shape, readOnly);
  ix->OpenExisting();
  return ix;
}

// The new index is open for writing and already holds the trees of its tags.
std::unique_ptr<ProductionIndex> ProductionIndex::Create(FileSystem& fs, const std::string& mdxPath,
                                                         const TableShape& shape,
                                                         const std::vector<CreateTagOptions>& tags,
                                                         RecordSource& records) {
  auto ix = std::make_unique<MdxIndex>(fs, mdxPath, shape, false);
  ix->CreateNew(tags, records);
  return ix;
}

}  // namespace dbf
