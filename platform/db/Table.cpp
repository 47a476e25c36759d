/*
 * Shows one table file as a navigable, editable view for the data set base class. Opening resolves
 * session, database and path in turn, opens the file and looks up the index tag; applying the
 * filter then creates the cursor, so no fetch can run before that step. Fetches move this shared
 * cursor and skip records that fail the filter, while counts and lookups walk on their own and
 * leave it in place. Record numbers link the calls, with 0 meaning no record.
 */
#include "platform/db/Table.h"

#include <unistd.h>

#include <algorithm>

#include "platform/db/Session.h"
#include "platform/db/Values.h"
#include "platform/dbf/FieldCodec.h"
#include "platform/rtl/Exceptions.h"

namespace {
bool SameText(const std::string& a, const std::string& b) {
  return AnsiString(a).UpperCase() == AnsiString(b).UpperCase();
}

// The text a filter compares: what the file holds, as the field shows it.
std::string FilterText(const dbf::Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (dbf::IsNull(v)) return {};
  if (auto* d = std::get_if<double>(&v)) return FloatToStr(*d).bytes();
  if (auto* i = std::get_if<std::int64_t>(&v)) return IntToStr(*i).bytes();
  if (auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  if (auto* d = std::get_if<dbf::Date>(&v)) {
    // A date that is no calendar day counts as blank text and never reaches EncodeDate.
    if (!IsValidDate(d->year, d->month, d->day)) return {};
    return DateToStr(EncodeDate(d->year, d->month, d->day)).bytes();
  }
  return {};
}

// Whether a stored value equals a key that a caller gives as a variant.
bool ValueEquals(const dbf::Value& v, const Variant& key) {
  // Null equals only null; it does not match an empty string given as the key.
  if (dbf::IsNull(v)) return key.IsNull();
  if (key.IsNull()) return false;
  // Stored text matches only a string key, so the number 5 does not find "5". Other stored types
  // are compared by their text, so a stored number does match a string key with the same digits.
  if (auto* s = std::get_if<std::string>(&v))
    return key.type() == Variant::Type::String && *s == key.AsString().bytes();
  return FilterText(v) == key.AsString().bytes();
}
}  // namespace

TTable::TTable(TComponent* owner) : TDataSet(owner) {}

TTable::~TTable() {
  try {
    // Closing belongs here and not in the base destructor: by then the object is no longer a
    // TTable, and virtual calls would miss the overrides of this class.
    Close();
  } catch (...) {  // closing releases handles; nothing to report at destruction
  }
}

void TTable::CheckInactive(const char* what) const {
  (void)what;
  // The setters call this before they store anything, so the names cannot drift from the file that
  // is open.
  if (Active()) Error("Cannot perform this operation on an open dataset");
}

void TTable::SetDatabaseName(const AnsiString& name) {
  CheckInactive("DatabaseName");
  databaseName_ = name;
}
void TTable::SetTableName(const AnsiString& name) {
  CheckInactive("TableName");
  tableName_ = name;
}
void TTable::SetIndexName(const AnsiString& name) {
  CheckInactive("IndexName");
  indexName_ = name;
}
void TTable::SetSessionName(const AnsiString& name) {
  CheckInactive("SessionName");
  sessionName_ = name;
}
void TTable::SetReadOnly(bool readOnly) {
  CheckInactive("ReadOnly");
  readOnly_ = readOnly;
}

// Asks the engine's handle rather than readOnly_, because InternalOpen may have fallen back to
// read-only although ReadOnly is off.
bool TTable::CanModify() const { return Active() && table_ && !table_->readOnly(); }

bool TTable::SetProperty(const std::string& name, const TPropValue& value) {
  // Goes through the setters, so a property set on an open table is refused here too.
  if (name == "DatabaseName")
    SetDatabaseName(value.AsString());
  else if (name == "TableName")
    SetTableName(value.AsString());
  else if (name == "IndexName")
    SetIndexName(value.AsString());
  else if (name == "SessionName")
    SetSessionName(value.AsString());
  else if (name == "ReadOnly")
    SetReadOnly(value.AsBoolean());
  else if (name == "Exclusive" || name == "TableType")
    return true;  // always shared dBASE
  else
    return TDataSet::SetProperty(name, value);
  return true;
}

// --- opening -----------------------------------------------------------------------

std::vector<dbf::FieldDef> TTable::InternalOpen() {
  // Names are resolved only now, at opening, so the properties may be set in any order beforehand.
  TSession* session = Sessions().OpenSession(sessionName_);
  database_ = session->OpenDatabase(databaseName_);
  database_->AddTable(this);
  path_ = database_->TablePath(tableName_);
  const std::string& path = path_;
  table_ = Engine([&] {
    if (readOnly_) return dbf::Table::Open(path, dbf::OpenMode::ReadOnly);
    try {
      return dbf::Table::Open(path, dbf::OpenMode::ReadWrite);
    } catch (const dbf::Error&) {
      // A file we may read but not write opens read-only, as the classic engine does.
      if (::access(path.c_str(), R_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        return dbf::Table::Open(path, dbf::OpenMode::ReadOnly);
      // Any other failure keeps its own error: a missing file fails the R_OK test, and a writable
      // file that the engine rejects fails the W_OK one.
      throw;
    }
  });
  tag_.clear();
  tagField_.clear();
  if (!indexName_.IsEmpty()) {
    const std::vector<dbf::TagInfo> tags = Engine([&] { return table_->Tags(); });
    for (const dbf::TagInfo& t : tags) {
      if (!SameText(t.name, indexName_.bytes())) continue;
      // Takes the engine's spelling of the tag, not the caller's, since cursors are opened by this
      // name.
      tag_ = t.name;
      // A tag whose key is one character field serves a filter on that field.
      if (t.forCondition.empty() && t.keyType == 'C' && !t.descending) {
        // An expression such as UPPER(NAME) is not a field name, so the index is negative and
        // tagField_ stays empty. The tag still orders the view, but a filter is then checked
        // record by record.
        int i = table_->FieldIndex(t.expression);
        if (i >= 0 && table_->fields()[static_cast<std::size_t>(i)].type == 'C')
          tagField_ = table_->fields()[static_cast<std::size_t>(i)].name;
      }
    }
    // A named index that is not found is an error, not a silent change to file order. The handle
    // is dropped first so that the file does not stay open behind the exception.
    if (tag_.empty()) {
      table_.reset();
      throw EDBEngineError(FormatS("Index does not exist. Index: %s. File: %s",
                                   {indexName_, AnsiString::FromUtf8(path_)}));
    }
  }
  filter_.reset();
  rangeFilter_ = false;
  return table_->fields();
}

// The cursor is released before the table it came from. database_ may still be null here, when
// opening failed before a database was found.
void TTable::InternalClose() {
  cursor_.reset();
  table_.reset();
  filter_.reset();
  rangeFilter_ = false;
  if (database_) database_->RemoveTable(this);
  database_ = nullptr;
}

// Works in locals and commits at the end, so a filter that does not parse or names an unknown
// field raises with the former filter and cursor untouched. The text is parsed even when Filtered
// is off, but the field is looked up only when it is on.
void TTable::InternalApplyFilter() {
  std::optional<FilterCondition> c;
  try {
    // The option is a negative one: partial comparison is allowed when its bit is clear.
    c = ParseFilter(Filter(), (FilterOptions() & foNoPartialCompare) == 0);
  } catch (const EDatabaseError& e) {
    Error(e.Message());
  }
  std::optional<ActiveFilter> next;
  bool range = false;
  if (c && Filtered()) {
    int i = table_->FieldIndex(c->fieldName.bytes());
    if (i < 0) Error(FormatS("Field '%s' not found", {c->fieldName}));
    next = ActiveFilter{*c, i};
    // Compares field positions, not spellings. With a tag on CITY, a prefix condition "Par" on
    // CITY becomes a key range; the same condition on NAME leaves the range off and is tested per
    // record.
    range = !tagField_.empty() && table_->FieldIndex(tagField_) == i;
  }
  filter_ = std::move(next);
  rangeFilter_ = range;
  // A cursor's range is given when it opens, so a changed filter needs a new cursor, and the old
  // position goes with the old one.
  OpenCursor();
}

void TTable::OpenCursor() {
  cursor_ = Engine([&] { return table_->OpenCursor(tag_, ViewRange()); });
}

dbf::Range TTable::ViewRange() const {
  dbf::Range range;
  // rangeFilter_ is set only together with filter_, and both are cleared together, so filter_
  // holds a value here.
  if (rangeFilter_) {
    range.kind = filter_->condition.prefix ? dbf::Range::Kind::Prefix : dbf::Range::Kind::Exact;
    range.key = filter_->condition.value;
  }
  return range;
}

// --- the view ----------------------------------------------------------------------

bool TTable::PassesValues(const std::vector<dbf::Value>& values) const {
  if (!filter_) return true;
  return filter_->condition.Matches(
      FilterText(values[static_cast<std::size_t>(filter_->fieldIndex)]));
}

bool TTable::Passes(std::uint32_t recno) {
  if (!filter_) return true;
  const auto fi = static_cast<std::size_t>(filter_->fieldIndex);
  const dbf::FieldDef& def = table_->fields()[fi];
  // Both ways must yield the same text for a character field, or the view would differ from the
  // walks that use PassesValues.
  if (def.type == 'C') {  // the stored text, without decoding the record
    std::string_view raw = table_->RawRecord(recno);
    return filter_->condition.Matches(dbf::StoredText(
        def, reinterpret_cast<const std::uint8_t*>(raw.data()) + table_->FieldOffsets()[fi]));
  }
  return PassesValues(table_->Read(recno).values);
}

// r must be the record the cursor stands on, because Next continues from the cursor and not from
// r. The loop ends at 0 when nothing further passes.
std::uint32_t TTable::SkipForward(std::uint32_t r) {
  while (r && !Passes(r)) r = cursor_->Next();
  return r;
}

std::uint32_t TTable::SkipBackward(std::uint32_t r) {
  while (r && !Passes(r)) r = cursor_->Prior();
  return r;
}

std::uint32_t TTable::FetchFirst() {
  // If only records 3 and 7 pass in file order, First gives 1, the skip goes over 1 and 2, and the
  // result is 3.
  return Engine([&] { return SkipForward(cursor_->First()); });
}

std::uint32_t TTable::FetchLast() {
  return Engine([&] { return SkipBackward(cursor_->Last()); });
}

bool TTable::OnRecord(std::uint32_t recno) {
  if (recno == 0) return false;
  // Testing Current first spares a search when stepping record by record. When GoTo does not land
  // on the record, the callers go on from wherever the cursor then stands.
  return cursor_->Current() == recno || cursor_->GoTo(recno) == recno;
}

std::optional<std::string> TTable::PlaceKey(const std::vector<dbf::Value>& values) const {
  // No value means that the place cannot be told from the values; an empty string is a real key,
  // that of a blank field. Callers must keep the two apart.
  if (tagField_.empty() || values.empty()) return std::nullopt;
  const dbf::Value& v = values[static_cast<std::size_t>(table_->FieldIndex(tagField_))];
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (dbf::IsNull(v)) return std::string();
  return std::nullopt;
}

std::uint32_t TTable::SeekAfter(std::uint32_t recno, const std::string& key) {
  // Equal keys stand in the order of their record numbers.
  const auto fi = static_cast<std::size_t>(table_->FieldIndex(tagField_));
  const dbf::FieldDef& def = table_->fields()[fi];
  // Say key B has records 2, 5 and 9, and C has record 4. After (B, 5) the walk passes 2 and 5 and
  // returns 9. After (B, 9) it passes all three and reaches 4, which is below 9 but has another
  // key; the key comparison stops it there, where the number alone would skip it.
  std::uint32_t r = cursor_->Seek(key);
  while (r && r <= recno) {
    std::string_view raw = table_->RawRecord(r);
    if (dbf::StoredText(def, reinterpret_cast<const std::uint8_t*>(raw.data()) +
                                 table_->FieldOffsets()[fi]) != key)
      break;
    r = cursor_->Next();
  }
  return r;
}

std::uint32_t TTable::FetchNext(std::uint32_t from, const std::vector<dbf::Value>& fromValues) {
  return Engine([&]() -> std::uint32_t {
    // The usual case: the record is still in the view and its neighbour is one step away.
    if (OnRecord(from)) return SkipForward(cursor_->Next());
    // The record left the view (deleted, or changed): go on from where it stood.
    if (tag_.empty()) {
      // File order: the next record number that is in the view.
      std::uint32_t count = table_->RecordCount();
      for (std::uint32_t r = from + 1; r <= count; ++r)
        if (cursor_->GoTo(r) == r && Passes(r)) return r;
      return 0;
    }
    // The key comes from fromValues, not from the file, so a record whose key was changed is left
    // from its former place and not from its new one.
    if (auto key = PlaceKey(fromValues)) return SkipForward(SeekAfter(from, *key));
    return SkipForward(cursor_->Current());
  });
}

std::uint32_t TTable::FetchPrior(std::uint32_t from, const std::vector<dbf::Value>& fromValues) {
  return Engine([&]() -> std::uint32_t {
    if (OnRecord(from)) return SkipBackward(cursor_->Prior());
    if (tag_.empty()) {
      std::uint32_t count = table_->RecordCount();
      // The decrement happens in the test: from 4 the body sees 3, 2 and 1. The cap handles a
      // number beyond the end, so from 50 in a file of 10 records the search starts at 10.
      for (std::uint32_t r = std::min(from, count + 1); r-- > 1;)
        if (cursor_->GoTo(r) == r && Passes(r)) return r;
      return 0;
    }
    std::uint32_t after = cursor_->Current();
    if (auto key = PlaceKey(fromValues)) after = SeekAfter(from, *key);
    // after is the first record behind the lost place, so the one before it is wanted. If B held
    // 2, 5 and 9 and 5 is gone, after is 9 and Prior gives 2. When it is 0 nothing follows, and
    // the last record is the answer.
    return SkipBackward(after ? cursor_->Prior() : cursor_->Last());
  });
}

bool TTable::InView(std::uint32_t recno) {
  if (recno == 0) return false;
  // This moves the shared cursor, so a true result also leaves it standing on the record.
  return Engine([&] { return cursor_->GoTo(recno) == recno && Passes(recno); });
}

std::vector<dbf::Value> TTable::ReadValues(std::uint32_t recno) {
  return Engine([&] { return table_->Read(recno).values; });
}

void TTable::InternalLock(std::uint32_t recno) {
  Engine([&] {
    // Locks before reading: with the order reversed, another user could delete the record between
    // the check and the lock.
    table_->LockRecord(recno);
    // Another component or process may have deleted it since we read it: changing it
    // now would post into a record that no view shows.
    if (table_->Read(recno).deleted) {
      // The lock is given back before raising, since a caller that sees the failure has no lock to
      // release.
      table_->UnlockRecord(recno);
      throw dbf::Error(table_->path() + ": record " + std::to_string(recno) + " has been deleted");
    }
  });
}

AnsiString TTable::EngineMessage(const dbf::Error& e) const {
  std::string text = e.what();
  // The engine's messages begin with the file they concern (the table, its index or its
  // memo file) as the file system names it: show that name as text.
  const std::string dir = path_.substr(0, path_.rfind('/') + 1);
  if (!dir.empty() && text.compare(0, dir.size(), dir) == 0) {
    // For "/data/ORDERS.DBF: record 7 has been deleted" only the part before the colon is
    // converted from UTF-8. The search starts behind the directory, so a colon within that is not
    // taken for the end; with no colon, min limits the name to the whole text.
    const std::size_t end = std::min(text.find(':', dir.size()), text.size());
    text = AnsiString::FromUtf8(text.substr(0, end)).bytes() + text.substr(end);
  }
  return AnsiString(text);
}

void TTable::InternalUnlock(std::uint32_t recno) {
  Engine([&] { table_->UnlockRecord(recno); });
}

std::uint32_t TTable::InternalAppend(const std::vector<dbf::Value>& values) {
  return Engine([&] { return table_->Append(values); });
}

void TTable::InternalUpdate(std::uint32_t recno, const std::vector<dbf::Value>& values) {
  Engine([&] { table_->Update(recno, values); });
}

void TTable::InternalDelete(std::uint32_t recno) {
  Engine([&] { table_->Delete(recno); });
}

// --- counting and lookups ----------------------------------------------------------

void TTable::WalkView(const std::function<bool(const dbf::Record&)>& visit) {
  if (tag_.empty()) {
    // File order: one read per record (the deleted flag comes with it).
    const std::uint32_t count = table_->RecordCount();
    for (std::uint32_t r = 1; r <= count; ++r) {
      dbf::Record rec = table_->Read(r);
      if (rec.deleted || !PassesValues(rec.values)) continue;
      if (!visit(rec)) return;
    }
    return;
  }
  // A separate cursor keeps cursor_ on the current record while a count or lookup runs.
  auto c = table_->OpenCursor(tag_, ViewRange());
  for (std::uint32_t r = c->First(); r; r = c->Next()) {
    dbf::Record rec = table_->Read(r);
    if (!PassesValues(rec.values)) continue;
    if (!visit(rec)) return;
  }
}

int TTable::RecordCount() {
  CheckActive();
  // The exact count of the view; when the engine cannot walk it, the file's own count of
  // records; when it cannot give that either, -1.
  try {
    int count = 0;
    // A filter has to look at values, so records are read; without one, counting the cursor's
    // steps is enough.
    if (filter_) {
      WalkView([&](const dbf::Record&) { return ++count, true; });
      return count;
    }
    auto c = table_->OpenCursor(tag_, ViewRange());
    for (std::uint32_t r = c->First(); r; r = c->Next()) ++count;
    return count;
  } catch (const dbf::Error&) {
  }
  try {
    return static_cast<int>(table_->RecordCount());
  } catch (const dbf::Error&) {
    return -1;
  }
}

Variant TTable::LookupValue(const AnsiString& keyField, const Variant& key,
                            const AnsiString& resultField) {
  // A null key finds nothing, even where the key field of some record is null. An unknown field or
  // a miss also gives a null result, so callers cannot tell these cases apart.
  if (!Active() || key.IsNull()) return Variant();
  int ki = table_->FieldIndex(keyField.bytes());
  int ri = table_->FieldIndex(resultField.bytes());
  if (ki < 0 || ri < 0) return Variant();
  return Engine([&]() -> Variant {
    const auto ks = static_cast<std::size_t>(ki), rs = static_cast<std::size_t>(ri);
    // With a tag on the key field, walk only the equal keys; the first in this table's
    // order is the smallest record number in file order, the first met in tag order.
    if (key.type() == Variant::Type::String && (tag_.empty() || SameText(tag_, keyField.bytes()))) {
      // A tag with a condition is passed over because it may leave out the very record sought.
      for (const dbf::TagInfo& t : table_->Tags()) {
        // A unique tag holds one record per key, which need not be a live one.
        if (!t.forCondition.empty() || t.keyType != 'C' || t.descending || t.unique ||
            !SameText(t.expression, keyField.bytes()))
          continue;
        auto c =
            table_->OpenCursor(t.name, dbf::Range{dbf::Range::Kind::Exact, key.AsString().bytes()});
        std::optional<dbf::Record> best;
        for (std::uint32_t r = c->First(); r; r = c->Next()) {
          dbf::Record rec = table_->Read(r);
          // The range covers only the key; a filter on another field must still be applied.
          if (!ValueEquals(rec.values[ks], key) || !PassesValues(rec.values)) continue;
          // In file order, matches at 9 and 4 must give 4, so the walk goes on and keeps the
          // smallest.
          if (!best || rec.recno < best->recno) best = std::move(rec);
          if (!tag_.empty()) break;  // in tag order the first match is the one
        }
        // The first suitable tag settles the lookup: a miss in it is final and does not lead to a
        // scan of the file.
        return best ? ValueToVariant(best->values[rs]) : Variant();
      }
    }
    // File order on a text key: compare the stored text, decode only the match.
    const auto& defs = table_->fields();
    if (tag_.empty() && key.type() == Variant::Type::String && defs[ks].type == 'C' &&
        (!filter_ || defs[static_cast<std::size_t>(filter_->fieldIndex)].type == 'C')) {
      const std::string want = key.AsString().bytes();
      const auto& offsets = table_->FieldOffsets();
      const std::uint32_t count = table_->RecordCount();
      for (std::uint32_t r = 1; r <= count; ++r) {
        std::string_view raw = table_->RawRecord(r);
        if (raw.empty() || raw[0] == '*') continue;  // deleted
        // Offsets count from the start of the raw record, whose first byte is the deletion mark
        // tested above.
        const auto* p = reinterpret_cast<const std::uint8_t*>(raw.data());
        if (dbf::StoredText(defs[ks], p + offsets[ks]) != want) continue;
        if (filter_) {
          const auto fi = static_cast<std::size_t>(filter_->fieldIndex);
          if (!filter_->condition.Matches(dbf::StoredText(defs[fi], p + offsets[fi]))) continue;
        }
        return ValueToVariant(table_->Read(r).values[rs]);
      }
      return Variant();
    }
    // The general way, for other key types and for views ordered by a tag; returning false from
    // the visitor ends the walk at the first match.
    Variant found;
    WalkView([&](const dbf::Record& rec) {
      if (!ValueEquals(rec.values[ks], key)) return true;
      found = ValueToVariant(rec.values[rs]);
      return false;
    });
    return found;
  });
}

std::vector<std::pair<Variant, Variant>> TTable::LookupList(const AnsiString& keyField,
                                                            const AnsiString& resultField) {
  // A closed table or an unknown field gives an empty list, not an error. Pairs come in view
  // order, and repeated or null keys are kept.
  std::vector<std::pair<Variant, Variant>> out;
  if (!Active()) return out;
  int ki = table_->FieldIndex(keyField.bytes());
  int ri = table_->FieldIndex(resultField.bytes());
  if (ki < 0 || ri < 0) return out;
  Engine([&] {
    WalkView([&](const dbf::Record& rec) {
      out.emplace_back(ValueToVariant(rec.values[static_cast<std::size_t>(ki)]),
                       ValueToVariant(rec.values[static_cast<std::size_t>(ri)]));
      return true;
    });
  });
  return out;
}
