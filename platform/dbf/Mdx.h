// The production index (.mdx) of a table: up to 48 tags, each a B-tree of keys over the
// table's records. The table calls it for every append, change and delete, and walks a
// tag through a TagWalker. It reads the records only through a RecordSource, so it knows
// nothing of the .dbf file itself.
//
// Keys of a tag are kept in the order of the table's language driver, and equal keys in
// record-number order, so that walking a run of equal keys costs what walking unique keys
// costs. Every failure is a dbf::Error that names the .mdx file and the fault.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/Engine.h"

namespace dbf {

class FileSystem;

// What the index needs to know of the table to evaluate key expressions on a record.
struct TableShape {
  Level level = Level::IV;
  std::uint8_t languageDriver = 0;  // 0x4D = code page 936; 0 = plain byte order
  std::vector<FieldDef> fields;
  std::vector<std::uint16_t> offsets;  // byte offset of each field in the record image
  std::uint16_t recordSize = 0;        // the image includes the 1-byte delete flag at offset 0
  std::string tableName;               // base name written into a new file's header
};

// The records of the table, as raw images (delete flag included), for building tags and
// for checking them.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual RecNo Count() = 0;
  virtual std::string Image(RecNo recno) = 0;
};

// A position in one tag's order, narrowed to a key range. Every call returns the record
// number reached, or 0 when there is none. Deleted records are not skipped here (the
// tag holds them); the cursor above decides. A walker sees the index's later changes
// at its next step.
class TagWalker {
 public:
  virtual ~TagWalker() = default;
  virtual RecNo First() = 0;
  virtual RecNo Last() = 0;
  virtual RecNo Next() = 0;
  virtual RecNo Prior() = 0;
  // The first entry whose key is >= key (in the tag's order) within the range. The key
  // is given as its value: for a character tag the bytes (padded as the tag pads them;
  // a shorter key finds the first key that begins with it), for a numeric tag the number
  // as text ("-12.5"), for a date tag "YYYYMMDD".
  virtual RecNo Seek(const std::string& key) = 0;
  // Puts the walker on the entry of this record, whose current image is given; 0 when
  // its key is not in the range (or the record is not in the tag).
  virtual RecNo GoTo(RecNo recno, std::string_view image) = 0;
  virtual RecNo Current() const = 0;
  // The record numbers of up to max entries after the current one on the page in hand,
  // without reading a page: the records a forward walk will want next.
  virtual std::size_t Ahead(RecNo* out, std::size_t max) const {
    (void)out;
    (void)max;
    return 0;
  }
  // For a walk forward without a call a record: the record numbers of up to max entries
  // after the current one on the page in hand that are in the range, and the index's
  // change counter (null: this walker gives none). They are the next steps while the
  // counter stays; Skip(n) then moves the walker over n of them as n steps of Next would
  // have, and it may be called after the counter moved (its next step finds its place).
  virtual const std::uint64_t* Generation() const { return nullptr; }
  virtual std::size_t Run(RecNo* out, std::size_t max) const { return Ahead(out, max); }
  virtual void Skip(std::size_t n) {
    while (n--) Next();
  }
};

class ProductionIndex {
 public:
  virtual ~ProductionIndex() = default;

  // Opens an existing .mdx; raises Error naming the file when it is not a sound index.
  static std::unique_ptr<ProductionIndex> Open(FileSystem& fs, const std::string& mdxPath,
                                               const TableShape& shape, bool readOnly);
  // Creates a new .mdx (replacing none: fails if the file exists) with these tags, built
  // from the records.
  static std::unique_ptr<ProductionIndex> Create(FileSystem& fs, const std::string& mdxPath,
                                                 const TableShape& shape,
                                                 const std::vector<CreateTagOptions>& tags,
                                                 RecordSource& records);

  virtual const std::string& path() const = 0;
  virtual std::vector<TagInfo> Tags() const = 0;

  // Keeping the tags consistent. The images are the full record images (delete flag
  // included). A unique tag keeps one record per key (the first one that came).
  virtual void Insert(RecNo recno, std::string_view image) = 0;
  virtual void Update(RecNo recno, std::string_view oldImage, std::string_view newImage) = 0;
  virtual void Remove(RecNo recno, std::string_view image) = 0;

  virtual void CreateTag(const CreateTagOptions& tag, RecordSource& records) = 0;
  virtual void DropTag(const std::string& name) = 0;  // without regard to case
  virtual void Rebuild(RecordSource& records) = 0;

  // Reads the file again when another handle wrote it since (cheap when none did), so
  // that the next step sees their writes.
  virtual void Refresh() = 0;
  // Opens the file at the index's path again when it is another file than the one this
  // handle has (a handle rebuilt the index into a new file and put it in place), so that
  // this handle's next changes and walks reach it. Walkers go on in the new file. Looks
  // only when the file's stamp moved, unless told to look anyway.
  virtual void Follow(bool evenIfUnchanged = false) { (void)evenIfUnchanged; }
  // Before a new file is put in place of this one: moves this file's stamp, so that the
  // other handles on it look for the new one.
  virtual void Superseded() {}
  // Every change so far is on the disk when this returns (each change is written to the
  // file before it returns; this also syncs the file).
  virtual void Sync() = 0;

  // tag is found without regard to case; Error when there is no such tag.
  virtual std::unique_ptr<TagWalker> Walk(const std::string& tag, const Range& range) = 0;

  // Every tag's structure and every key against the records; empty when sound.
  virtual std::vector<std::string> Check(RecordSource& records) = 0;
};

}  // namespace dbf
