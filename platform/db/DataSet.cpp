/*
 * Keeps a window of records in memory over a store that is reached through the Fetch and Internal
 * calls. bufs_ holds the window, cur_ is the current record's index and active_ the index that
 * field values are read from. Opening binds fields to file columns, opens lookup tables, applies
 * the filter and then fills the window. Moves first settle a pending edit through CheckBrowseMode,
 * which posts or cancels it, then shift or rebuild the window and tell the data sources through
 * DataEvent. Throughout, record number 0 means "no record".
 */
#include "platform/db/DataSet.h"

#include <algorithm>
#include <cmath>

#include "platform/db/DataSource.h"
#include "platform/db/Values.h"
#include "platform/rtl/Exceptions.h"

namespace {
// Ignores case by comparing upper-case copies, so a filter or layout may write "assetno" for
// ASSETNO.
bool SameText(const AnsiString& a, const AnsiString& b) { return a.UpperCase() == b.UpperCase(); }

// Maps the file's one-letter column types to field kinds. Decimals are not looked at, so an N
// column without decimals is still ftFloat here; KindFits makes up for that.
TFieldType FileFieldType(const dbf::FieldDef& f) {
  switch (f.type) {
    case 'C':
      return ftString;
    case 'D':
      return ftDate;
    case 'N':
    case 'F':
    case 'O':
      return ftFloat;
    case 'I':
    case '+':
      return ftInteger;
    case 'L':
      return ftBoolean;
    case 'M':
      return ftMemo;
    case '@':
      return ftDateTime;
    default:
      return ftUnknown;
  }
}

// Whether a declared field of `declared` kind can bind to a file field.
bool KindFits(TFieldType declared, const dbf::FieldDef& f) {
  TFieldType actual = FileFieldType(f);
  if (declared == actual) return true;
  bool wholeNumber = f.type == 'I' || f.type == '+' || (f.type == 'N' && f.decimals == 0);
  if ((declared == ftInteger || declared == ftSmallint) && wholeNumber) return true;
  if (declared == ftFloat && (f.type == 'I' || f.type == '+')) return true;
  return false;
}

// The field is created without an owner, so the caller must take it over; BindFields puts it into
// a unique_ptr at once.
TField* MakeDefaultField(const dbf::FieldDef& f) {
  switch (FileFieldType(f)) {
    case ftDate:
      return new TDateField(nullptr);
    case ftFloat:
      return new TFloatField(nullptr);
    case ftInteger:
      return new TIntegerField(nullptr);
    case ftBoolean:
      return new TBooleanField(nullptr);
    case ftMemo:
      return new TMemoField(nullptr);
    case ftDateTime:
      return new TDateTimeField(nullptr);
    case ftString: {
      auto* s = new TStringField(nullptr);
      s->SetSize(f.length);
      return s;
    }
    default:
      return new TMemoField(nullptr);  // binary kinds: shown as a memo marker
  }
}

}  // namespace

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
  // A derived data set closes itself in its own destructor; here only links are undone.
  for (TField* f : lookupUsers_) f->lookupDataSet_ = nullptr;
  // Declared fields can outlive the data set, so their back pointers are cleared. fields_ also
  // lists the default fields, so it is emptied before those are deleted.
  for (TField* f : fields_) f->dataSet_ = nullptr;
  fields_.clear();
  defaultFields_.clear();
  for (TDataSource* s : sources_) s->dataSet_ = nullptr;
}

void TDataSet::Error(const AnsiString& message) const { DatabaseError(message, Name()); }

void TDataSet::CheckActive() const {
  if (!Active()) Error("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) Error("Cannot modify a read-only dataset");
}

// --- opening and closing -----------------------------------------------------------

void TDataSet::SetActive(bool active) {
  if (active == Active() || (active && opening_)) return;  // a lookup back to an opening set
  if (active)
    DoOpen();
  else
    DoClose();
}

void TDataSet::DoOpen() {
  // Resets the flag on every way out, exceptions included. While it is set, SetActive(true)
  // returns at once, so two tables that look each other up do not open each other endlessly.
  struct Opening {
    bool& flag;
    explicit Opening(bool& f) : flag(f) { flag = true; }
    ~Opening() { flag = false; }
  } opening(opening_);
  try {
    fileFields_ = InternalOpen();
    BindFields();
    // Lookup tables open first, so that the first records read find them.
    for (TField* f : std::vector<TField*>(fields_)) {
      if (f->FieldKind() != fkLookup) continue;
      f->ResolveLookupDataSet();
      TDataSet* lookup = f->LookupDataSet();
      if (!lookup)
        Error(FormatS("Lookup information for field '%s' is incomplete", {f->DisplayName()}));
      // The lookup set is opened before its fields are checked, since a set without declared
      // fields gets them only on opening.
      if (!lookup->Active()) lookup->Open();
      if (!FindField(f->KeyFields())) Error(FormatS("Field '%s' not found", {f->KeyFields()}));
      if (!lookup->FindField(f->LookupKeyFields()))
        Error(FormatS("Field '%s' not found", {f->LookupKeyFields()}));
      if (!lookup->FindField(f->LookupResultField()))
        Error(FormatS("Field '%s' not found", {f->LookupResultField()}));
    }
    state_ = dsBrowse;
    InternalApplyFilter();
    std::uint32_t r = FetchFirst();
    // With r = 0 the window stays empty and both bof_ and eof_ end up true.
    Resync(r, 0);
    bof_ = true;
    eof_ = r == 0;
  } catch (...) {
    // Undoes a partial open and sends no event, so the sources do not hear of an open that failed.
    // InternalClose also runs when InternalOpen itself threw, so it must cope with a store that is
    // not fully open.
    state_ = dsInactive;
    ClearWindow();
    DestroyDefaultFields();
    for (TField* f : fields_) f->fieldNo_ = 0;
    InternalClose();
    fileFields_.clear();
    throw;
  }
  modified_ = false;
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
}

void TDataSet::DoClose() {
  // Closing does not post: a pending edit is dropped and only its lock is released.
  if (state_ == dsEdit && cur_ >= 0 && bufs_[static_cast<std::size_t>(cur_)].recno) {
    try {
      InternalUnlock(bufs_[static_cast<std::size_t>(cur_)].recno);
    } catch (...) {  // the lock goes with the handle anyway
    }
  }
  state_ = dsInactive;
  modified_ = false;
  ClearWindow();
  bof_ = eof_ = true;
  InternalClose();
  DestroyDefaultFields();
  for (TField* f : fields_) f->fieldNo_ = 0;
  fileFields_.clear();
  DataEvent(deUpdateState);
}

void TDataSet::BindFields() {
  // Without declared fields, one is made per file column. fieldNo_ counts from 1, and 0 means
  // bound to no column.
  if (fields_.empty()) {
    for (std::size_t i = 0; i < fileFields_.size(); ++i) {
      std::unique_ptr<TField> f(MakeDefaultField(fileFields_[i]));
      f->SetFieldName(AnsiString(fileFields_[i].name));
      f->SetDataSet(this);
      f->fieldNo_ = static_cast<int>(i) + 1;
      defaultFields_.push_back(std::move(f));
    }
    return;
  }
  for (TField* f : fields_) {
    f->fieldNo_ = 0;
    // Lookup and calculated fields have no column in the file and keep number 0.
    if (f->FieldKind() != fkData) continue;
    int index = -1;
    for (std::size_t i = 0; i < fileFields_.size(); ++i)
      if (SameText(AnsiString(fileFields_[i].name), f->FieldName())) index = static_cast<int>(i);
    if (index < 0) Error(FormatS("Field '%s' not found", {f->DisplayName()}));
    const dbf::FieldDef& def = fileFields_[static_cast<std::size_t>(index)];
    if (!KindFits(f->DataType(), def))
      Error(FormatS(
          "Type mismatch for field '%s', expecting: %s actual: %s",
          {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(FileFieldType(def))}));
    f->fieldNo_ = index + 1;
  }
}

void TDataSet::DestroyDefaultFields() {
  // Each field leaves fields_ before it is deleted, so no dead pointer stays in the list. Declared
  // fields remain for the next open.
  for (auto& f : defaultFields_) {
    RemoveField(f.get());
    f->dataSet_ = nullptr;
  }
  defaultFields_.clear();
}

// --- the window --------------------------------------------------------------------

int TDataSet::WindowSize() const {
  // The source that wants the most rows decides: two sources asking for 10 and 25 give 25. Without
  // sources the window is a single record.
  int size = 1;
  for (TDataSource* s : sources_) size = std::max(size, s->MaxBufferCount());
  return size;
}

void TDataSet::ClearWindow() {
  bufs_.clear();
  cur_ = active_ = -1;
}

void TDataSet::Resync(std::uint32_t recno, int at) {
  // Rebuilds the window with recno at index `at`, or as near to it as the view allows. The old
  // window goes first, so a failed read leaves an empty one. For size 5 and at 2 with only one
  // record before, walkBack(2) finds 1, the forward loop takes up to 3, and cur_ becomes 1.
  ClearWindow();
  if (recno == 0) return;
  const int size = WindowSize();
  at = std::clamp(at, 0, size - 1);
  Buffer current{recno, ReadValues(recno)};
  std::vector<Buffer> before, after;
  // Goes on from the farthest record already collected, which lets the second call below extend
  // the first.
  auto walkBack = [&](int count) {
    const Buffer* from = before.empty() ? &current : &before.back();
    for (int i = 0; i < count; ++i) {
      std::uint32_t r = FetchPrior(from->recno, from->values);
      if (!r) return;
      before.push_back(Buffer{r, ReadValues(r)});
      // Taken anew after each push_back, which may move the vector's elements.
      from = &before.back();
    }
  };
  walkBack(at);
  const Buffer* from = &current;
  for (int i = static_cast<int>(before.size()) + 1; i < size; ++i) {
    std::uint32_t r = FetchNext(from->recno, from->values);
    if (!r) break;
    after.push_back(Buffer{r, ReadValues(r)});
    from = &after.back();
  }
  // Near the end of the view, fill the window from before the current record.
  walkBack(size - 1 - static_cast<int>(before.size() + after.size()));
  // before was collected nearest first, so it is copied in reverse to put the window in view
  // order.
  bufs_.reserve(before.size() + 1 + after.size());
  for (auto it = before.rbegin(); it != before.rend(); ++it) bufs_.push_back(std::move(*it));
  bufs_.push_back(std::move(current));
  for (auto& b : after) bufs_.push_back(std::move(b));
  cur_ = active_ = static_cast<int>(before.size());
}

void TDataSet::BufferCountChanged() {
  // Not during an edit or insert: re-reading would throw away the pending values.
  if (state_ != dsBrowse || cur_ < 0) return;
  Resync(bufs_[static_cast<std::size_t>(cur_)].recno, cur_);
  DataEvent(deDataSetChange);
}

// Chooses the row that GetFieldValue reads, without moving the current record; SetFieldValue still
// writes to cur_. An index outside the window is clamped.
void TDataSet::SetActiveBufferIndex(int index) {
  if (bufs_.empty()) return;
  active_ = std::clamp(index, 0, static_cast<int>(bufs_.size()) - 1);
}

// --- moves -------------------------------------------------------------------------

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  // Fetched only after CheckBrowseMode, because a post there can change which record comes first.
  std::uint32_t r = FetchFirst();
  Resync(r, 0);
  bof_ = true;
  eof_ = r == 0;
  DataEvent(deDataSetChange);
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  std::uint32_t r = FetchLast();
  // Asks for the last window index, so the last record appears at the bottom with the records
  // before it above.
  Resync(r, WindowSize() - 1);
  eof_ = true;
  bof_ = r == 0;
  DataEvent(deDataSetChange);
}

void TDataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  // eof_ becomes true only on a step past the last record, not on reaching it. From the first of
  // three records, two calls reach the third with eof_ false and the third call sets it.
  if (eof_ || cur_ < 0) {
    eof_ = true;
    return;
  }
  int shift = 0;
  if (cur_ + 1 < static_cast<int>(bufs_.size())) {
    ++cur_;
  } else {
    const Buffer& last = bufs_.back();
    std::uint32_t r = FetchNext(last.recno, last.Place());
    if (!r) {
      eof_ = true;
      active_ = cur_;
      DataEvent(deDataSetScroll, 0);
      return;
    }
    bufs_.push_back(Buffer{r, ReadValues(r)});
    // With the window full, its first record drops out and shift 1 reports the one-record move to
    // the sources. While there is still room, shift stays 0.
    if (static_cast<int>(bufs_.size()) > WindowSize()) {
      bufs_.erase(bufs_.begin());
      shift = 1;
    }
    cur_ = static_cast<int>(bufs_.size()) - 1;
  }
  active_ = cur_;
  bof_ = eof_ = false;
  DataEvent(deDataSetScroll, shift);
}

void TDataSet::Prior() {
  CheckActive();
  CheckBrowseMode();
  if (bof_ || cur_ < 0) {
    bof_ = true;
    return;
  }
  int shift = 0;
  if (cur_ > 0) {
    --cur_;
  } else {
    const Buffer& first = bufs_.front();
    std::uint32_t r = FetchPrior(first.recno, first.Place());
    if (!r) {
      bof_ = true;
      active_ = cur_;
      DataEvent(deDataSetScroll, 0);
      return;
    }
    // The fetched record becomes index 0, and the last one drops out if the window is now too
    // long.
    bufs_.insert(bufs_.begin(), Buffer{r, ReadValues(r)});
    if (static_cast<int>(bufs_.size()) > WindowSize()) bufs_.pop_back();
    shift = -1;
    cur_ = 0;
  }
  active_ = cur_;
  bof_ = eof_ = false;
  DataEvent(deDataSetScroll, shift);
}

// Counts only the steps that landed on a record: MoveBy(5) from the last but one returns 1 and
// leaves eof_ set. Backward steps count as negative.
int TDataSet::MoveBy(int distance) {
  int moved = 0;
  while (distance > 0 && !eof_) {
    Next();
    if (!eof_) ++moved;
    --distance;
  }
  while (distance < 0 && !bof_) {
    Prior();
    if (!bof_) --moved;
    ++distance;
  }
  return moved;
}

// --- editing -----------------------------------------------------------------------

void TDataSet::SetState(TDataSetState state) {
  if (state == state_) return;
  state_ = state;
  DataEvent(deUpdateState);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) return;
  // Must come before the test of modified_, because controls may only now hand over typed text. An
  // insert that is still unmodified is cancelled, so no blank record is written.
  UpdateRecord();
  if (modified_)
    Post();
  else
    Cancel();
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert) Error("Dataset not in edit or insert mode");
  DataEvent(deUpdateRecord);
}

void TDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  // Record number 0 marks a row that is not in the file yet.
  Buffer b{0, std::vector<dbf::Value>(fileFields_.size())};
  // Remembered so that Cancel can find its way back when the new row pushes this record out of the
  // window.
  insertedFrom_ = cur_ < 0 ? 0 : bufs_[static_cast<std::size_t>(cur_)].recno;
  if (cur_ < 0) {
    bufs_.push_back(std::move(b));
    cur_ = 0;
  } else {
    // The new row takes the current record's index and pushes the following ones down by one.
    bufs_.insert(bufs_.begin() + cur_, std::move(b));
    if (static_cast<int>(bufs_.size()) > WindowSize()) bufs_.pop_back();
  }
  active_ = cur_;
  bof_ = eof_ = false;
  modified_ = false;
  state_ = dsInsert;
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
}

void TDataSet::Append() {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  std::uint32_t last = FetchLast();
  // Brings in the end of the view first, so the blank row stands after the true last record. On an
  // empty view, last is 0 and the blank row is the whole window.
  Resync(last, WindowSize() - 1);
  insertedFrom_ = last;
  bufs_.push_back(Buffer{0, std::vector<dbf::Value>(fileFields_.size())});
  if (static_cast<int>(bufs_.size()) > WindowSize()) bufs_.erase(bufs_.begin());
  cur_ = active_ = static_cast<int>(bufs_.size()) - 1;
  bof_ = eof_ = false;
  modified_ = false;
  state_ = dsInsert;
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  CheckActive();
  // An empty view has nothing to edit, so the call starts an insert instead.
  if (cur_ < 0) {
    Insert();
    return;
  }
  CheckCanModify();
  Buffer& b = bufs_[static_cast<std::size_t>(cur_)];
  // Locked before the read below, so that the values edited are those the lock protects.
  InternalLock(b.recno);
  std::vector<dbf::Value> shown = b.values;
  try {
    b.values = ReadValues(b.recno);  // what the file holds now, under our lock
  } catch (...) {
    // The state is still dsBrowse here, so neither Post nor Cancel would release this lock later.
    InternalUnlock(b.recno);
    throw;
  }
  // Keeps the values the row was shown with as its place, unless a place is already kept, because
  // the fresh read may have changed them.
  if (b.placedBy.empty()) b.placedBy = std::move(shown);
  active_ = cur_;
  modified_ = false;
  state_ = dsEdit;
  DataEvent(deUpdateState);
  DataEvent(deRecordChange);
}

void TDataSet::Post() {
  if (state_ != dsEdit && state_ != dsInsert) Error("Dataset not in edit or insert mode");
  UpdateRecord();
  Buffer& b = bufs_[static_cast<std::size_t>(cur_)];
  // A refused write leaves the record pending, the lock held.
  if (state_ == dsInsert) {
    // The append returns the new record's number, which replaces the 0.
    b.recno = InternalAppend(b.values);
  } else {
    InternalUpdate(b.recno, b.values);
    try {
      InternalUnlock(b.recno);
    } catch (...) {  // the record is written; the lock goes with the handle
    }
  }
  // Copied out because Resync clears bufs_, after which b refers to nothing.
  std::uint32_t recno = b.recno;
  state_ = dsBrowse;
  modified_ = false;
  // Re-read the window around the record, unless the view no longer holds it (the
  // filter does not pass it); then it stays shown as written until the next move.
  if (InView(recno)) Resync(recno, cur_);
  bof_ = eof_ = false;
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  Buffer& b = bufs_[static_cast<std::size_t>(cur_)];
  if (state_ == dsEdit) {
    try {
      // Unlocked first, then read again, so the row shows what the file holds rather than the
      // abandoned edits.
      InternalUnlock(b.recno);
      b.values = ReadValues(b.recno);
    } catch (...) {  // the old values stay shown
    }
  } else {
    bufs_.erase(bufs_.begin() + cur_);
    if (bufs_.empty()) {
      // The new record had pushed the whole window out (a window of one row): the record
      // that was current before comes back.
      cur_ = -1;
      try {
        if (insertedFrom_ && InView(insertedFrom_)) Resync(insertedFrom_, 0);
      } catch (...) {  // the view stays empty until the next move
      }
    } else {
      // After Insert, the record that was pushed down is back at this index. After Append there is
      // none behind, so the index steps back to the last row.
      cur_ = std::min(cur_, static_cast<int>(bufs_.size()) - 1);
      try {
        Resync(bufs_[static_cast<std::size_t>(cur_)].recno, cur_);  // fill the window again
      } catch (...) {  // the shorter window stays until the next move
      }
    }
  }
  active_ = cur_;
  state_ = dsBrowse;
  modified_ = false;
  if (cur_ < 0) bof_ = eof_ = true;
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (cur_ < 0) Error("Cannot perform this operation on an empty dataset");
  CheckCanModify();
  // A copy, since Resync clears the window. Both neighbours are looked up before the delete, while
  // the record still has its place in the view.
  Buffer b = bufs_[static_cast<std::size_t>(cur_)];
  std::uint32_t next = FetchNext(b.recno, b.Place());
  std::uint32_t prior = next ? 0 : FetchPrior(b.recno, b.Place());
  // In dsEdit the lock is already held from Edit. For the same reason a failed delete releases
  // only a lock taken here and leaves the edit pending.
  if (state_ != dsEdit) InternalLock(b.recno);
  try {
    InternalDelete(b.recno);
  } catch (...) {
    if (state_ != dsEdit) InternalUnlock(b.recno);
    throw;
  }
  try {
    InternalUnlock(b.recno);
  } catch (...) {
  }
  state_ = dsBrowse;
  modified_ = false;
  int at = cur_;
  // The next record moves up into the deleted one's row; without one, the prior record becomes
  // current. If neither exists, prior is 0 and the window is left empty.
  if (next)
    Resync(next, at);
  else
    Resync(prior, at - 1);
  bof_ = eof_ = cur_ < 0;
  DataEvent(deUpdateState);
  DataEvent(deDataSetChange);
}

void TDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  if (cur_ < 0) {
    Resync(FetchFirst(), 0);
  } else {
    Buffer b = bufs_[static_cast<std::size_t>(cur_)];
    int at = cur_;
    // A record that has left the view gives way to the next one, else to the prior one, else to an
    // empty window.
    if (InView(b.recno)) {
      Resync(b.recno, at);
    } else if (std::uint32_t next = FetchNext(b.recno, b.Place())) {
      Resync(next, at);
    } else {
      Resync(FetchPrior(b.recno, b.Place()), at);
    }
  }
  bof_ = eof_ = cur_ < 0;
  DataEvent(deDataSetChange);
}

int TDataSet::RecordCount() {
  CheckActive();
  int count = 0;
  std::vector<dbf::Value> values;
  // Walks the view from start to end, so the cost grows with its size. The window and the current
  // record do not move.
  for (std::uint32_t r = FetchFirst(); r; r = FetchNext(r, values)) ++count;
  return count;
}

int TDataSet::RecNo() const {
  // This is the physical record number, not a position in the view. An empty view and a row not
  // yet posted both give -1.
  if (cur_ < 0) return -1;
  std::uint32_t r = bufs_[static_cast<std::size_t>(cur_)].recno;
  return r ? static_cast<int>(r) : -1;
}

TBookmark TDataSet::GetBookmark() const {
  return cur_ < 0 ? 0 : bufs_[static_cast<std::size_t>(cur_)].recno;
}

bool TDataSet::BookmarkValid(TBookmark bookmark) {
  return Active() && bookmark != 0 && InView(bookmark);
}

void TDataSet::GotoBookmark(TBookmark bookmark) {
  CheckActive();
  CheckBrowseMode();
  // Tested after CheckBrowseMode, because a post there may take the record out of the view.
  if (!BookmarkValid(bookmark)) Error("Record not found");
  // The record is placed at the row where the current one stood, as far as the view allows.
  Resync(bookmark, std::max(cur_, 0));
  bof_ = eof_ = false;
  DataEvent(deDataSetChange);
}

void TDataSet::EnableControls() {
  // Disabling nests, and only the call that brings the count to 0 reports. However many events
  // were held back, the sources get one state and one data set change. A surplus call does
  // nothing.
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0 && pendingChange_) {
    pendingChange_ = false;
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
  }
}

// --- filter ------------------------------------------------------------------------

// The filter text and the options: kept while closed; on an open data set the pending
// change is settled, the filter rebuilt when the setting changes (and the old setting kept
// when the rebuild fails), and a filtered view starts at its first record.
template <typename T>
void TDataSet::ChangeFilterSetting(T& setting, const T& value) {
  if (!Active()) {
    setting = value;
    return;
  }
  CheckBrowseMode();
  if (value != setting) {
    T old = setting;
    setting = value;
    try {
      InternalApplyFilter();
    } catch (...) {
      setting = old;
      throw;
    }
  }
  // Runs even when the value did not change, so setting the same filter again still returns to the
  // first record.
  if (filtered_) First();
}

void TDataSet::SetFilter(const AnsiString& text) { ChangeFilterSetting(filter_, text); }

void TDataSet::SetFilterOptions(TFilterOptions options) {
  ChangeFilterSetting(filterOptions_, options);
}

void TDataSet::SetFiltered(bool on) {
  if (!Active()) {
    filtered_ = on;
    return;
  }
  CheckBrowseMode();
  if (on != filtered_) {
    filtered_ = on;
    try {
      InternalApplyFilter();
    } catch (...) {
      // Reached only when `on` differed from the old setting, so !on is that old setting.
      filtered_ = !on;
      throw;
    }
  }
  // Goes to the first record whether the filter was switched on, switched off or left as it was.
  First();
}

// --- fields ------------------------------------------------------------------------

TField* TDataSet::FindField(const AnsiString& name) const {
  for (TField* f : fields_)
    if (SameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(const AnsiString& name) const {
  TField* f = FindField(name);
  if (!f) Error(FormatS("Field '%s' not found", {name}));
  return f;
}

void TDataSet::AddField(TField* field) { fields_.push_back(field); }

void TDataSet::RemoveField(TField* field) {
  fields_.erase(std::remove(fields_.begin(), fields_.end(), field), fields_.end());
}

void TDataSet::MoveField(TField* field, int index) {
  auto it = std::find(fields_.begin(), fields_.end(), field);
  if (it == fields_.end()) return;
  fields_.erase(it);
  // The index counts places after the removal: moving A to 2 in A B C D gives B C A D. Values
  // outside the range go to the nearest end.
  index = std::clamp(index, 0, static_cast<int>(fields_.size()));
  fields_.insert(fields_.begin() + index, field);
  DataEvent(deLayoutChange);
}

void TDataSet::AddLookupUser(TField* field) { lookupUsers_.push_back(field); }

void TDataSet::RemoveLookupUser(TField* field) {
  lookupUsers_.erase(std::remove(lookupUsers_.begin(), lookupUsers_.end(), field),
                     lookupUsers_.end());
}

Variant TDataSet::GetFieldValue(const TField* field) const {
  if (!Active() || active_ < 0) return Variant();
  // Tested before fieldNo_, because lookup fields have no column and would otherwise read as null.
  if (field->FieldKind() == fkLookup) return ComputeLookup(field);
  if (field->fieldNo_ <= 0) return Variant();
  const Buffer& b = bufs_[static_cast<std::size_t>(active_)];
  return ValueToVariant(b.values[static_cast<std::size_t>(field->fieldNo_ - 1)]);
}

Variant TDataSet::ComputeLookup(const TField* field) const {
  TDataSet* lookup = const_cast<TField*>(field)->LookupDataSet();
  if (!lookup || !lookup->Active()) return Variant();
  TField* keyField = FindField(field->KeyFields());
  if (!keyField) return Variant();
  Variant key = keyField->Value();
  if (key.IsNull()) return Variant();
  // Finds the record by this set's key value and takes its result field. A closed lookup set, a
  // missing key field or a null key has already given a null value above.
  Variant result = lookup->LookupValue(field->LookupKeyFields(), key, field->LookupResultField());
  return field->Coerce(result);
}

void TDataSet::SetFieldValue(TField* field, const Variant& value) {
  if (state_ != dsEdit && state_ != dsInsert) Error("Dataset not in edit or insert mode");
  if (field->ReadOnly() || field->FieldKind() == fkCalculated)
    Error(FormatS("Field '%s' cannot be modified", {field->DisplayName()}));
  if (field->FieldKind() == fkLookup) {
    // Writing a lookup field stores the key of the lookup record with that result.
    TDataSet* lookup = field->LookupDataSet();
    TField* keyField = FindField(field->KeyFields());
    if (!lookup || !keyField)
      Error(FormatS("Field '%s' cannot be modified", {field->DisplayName()}));
    // The search runs in reverse: it looks for the chosen result and returns that record's key. A
    // null value clears the key.
    Variant key = value.IsNull() ? Variant()
                                 : lookup->LookupValue(field->LookupResultField(), value,
                                                       field->LookupKeyFields());
    keyField->SetValue(key);
    return;
  }
  if (field->fieldNo_ <= 0) Error(FormatS("Field '%s' not found", {field->DisplayName()}));
  Variant stored = field->Coerce(value);
  const dbf::FieldDef& def = fileFields_[static_cast<std::size_t>(field->fieldNo_ - 1)];
  // Written to cur_, the record being edited, even when active_ points at another row.
  bufs_[static_cast<std::size_t>(cur_)].values[static_cast<std::size_t>(field->fieldNo_ - 1)] =
      VariantToValue(stored, def);
  modified_ = true;
  // Called after the value is stored and modified_ is set, so a handler already reads the new
  // value. The sources hear of it last.
  if (field->OnChange) field->OnChange(field);
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

// --- notifications -----------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource* source) {
  // A source added twice is kept once; otherwise it would get every event twice.
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
    sources_.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
  // While controls are disabled, events are dropped and only the fact is remembered.
  // deUpdateRecord still goes through, because Post would otherwise miss text pending in the
  // controls.
  if (disableCount_ > 0 && event != deUpdateRecord) {
    pendingChange_ = true;
    return;
  }
  // Loops over a copy, so a source may be added or removed while an event is being handled.
  for (TDataSource* s : std::vector<TDataSource*>(sources_)) s->DataEvent(event, info);
}

// --- layout ------------------------------------------------------------------------

bool TDataSet::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "Active") {
    streamedActive_ = value.AsBoolean();  // opens in Loaded, once every property is set
    return true;
  }
  if (name == "Filter") {
    // Active is held back until Loaded, so on a closed set this only stores the text, and DoOpen
    // applies it.
    SetFilter(value.AsString());
    return true;
  }
  if (name == "Filtered") {
    SetFiltered(value.AsBoolean());
    return true;
  }
  return TComponent::SetProperty(name, value);
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) {
    // Cleared before opening, so another Loaded call does not open the set again, even if this
    // open fails.
    streamedActive_ = false;
    Open();
  }
}
