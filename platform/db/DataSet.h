// TDataSet: a current record over an ordered view of records, with the classic states
// (inactive, browse, edit, insert), the moves, the pending change and its settling, and
// the window of buffered records that data-aware controls show.
//
// Only record numbers and the few records of the window are held: moving reads the next
// record from the view on demand (the view is TTable's engine cursor), so opening and
// moving cost what they read, not what the file holds. The window holds as many records
// as the largest BufferCount of the attached data links (at least one); it is re-read
// from the file on every resync (open, first, last, refresh, post, filter).
//
// Every failure is raised with the component's name in front ("Table1: ...").
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/Field.h"
#include "platform/dbf/Engine.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"

class TDataSource;
class TDataLink;

class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;
  const char* ClassName() const override { return "TDataSet"; }

  // Opening and closing. Open does nothing on an open data set; a failed open leaves
  // it closed. Close discards a pending change.
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }

  // Moves. Each settles a pending change first (CheckBrowseMode).
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);  // the number of records actually moved (signed)
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return cur_ < 0; }

  // Editing.
  void Insert();  // a blank record before the current one
  void Append();  // a blank record after the last one
  void Edit();    // on an empty view: Insert
  void Post();
  void Cancel();
  void Delete();
  // Its window was closed: a pending change is cancelled, posting nothing, so that its
  // record lock goes at once rather than at the end of the program.
  void OwnerClosed() override { Cancel(); }
  // Settles a pending change: hands the controls' text to the fields, then posts when a
  // field was changed and cancels otherwise. Needs an open data set.
  void CheckBrowseMode();
  // Asks the controls to hand their pending text to the fields.
  void UpdateRecord();
  bool Modified() const { return modified_; }
  virtual bool CanModify() const { return Active(); }

  // Re-reads the view from the file under the filter in force and keeps the current
  // record; when it no longer passes, the next one becomes current, else the previous.
  void Refresh();

  // The number of records of the view (walks the view; the grid should not call it per
  // paint). Raises on a closed data set.
  virtual int RecordCount();
  // The current record's physical number; -1 when there is none.
  int RecNo() const;

  TBookmark GetBookmark() const;
  void GotoBookmark(TBookmark bookmark);
  bool BookmarkValid(TBookmark bookmark);
  void FreeBookmark(TBookmark) {}

  // Controls are not told of moves between DisableControls and the matching
  // EnableControls, which then tells them that everything changed.
  void DisableControls() { ++disableCount_; }
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // Fields, in their order (declared, or one per file field while open).
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
  const std::vector<TField*>& FieldList() const { return fields_; }
  TField* FindField(const AnsiString& name) const;    // without regard to case; nullptr
  TField* FieldByName(const AnsiString& name) const;  // raises "Field '%s' not found"

  // Filter. See TTable for the form of the text.
  const AnsiString& Filter() const { return filter_; }
  void SetFilter(const AnsiString& text);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool on);
  // Changing the options of an open, filtered data set rebuilds its filter (as SetFilter).
  TFilterOptions FilterOptions() const { return filterOptions_; }
  void SetFilterOptions(TFilterOptions options);

  // The value of resultField of the first record, in this data set's view, whose keyField
  // equals key exactly; Null when none does or the data set is closed. Does not move the
  // current record and keeps nothing between calls.
  virtual Variant LookupValue(const AnsiString& keyField, const Variant& key,
                              const AnsiString& resultField) = 0;
  // (key, result) of every record of the view, in its order, for a lookup column's list;
  // empty when closed. Does not move the current record.
  virtual std::vector<std::pair<Variant, Variant>> LookupList(const AnsiString& keyField,
                                                              const AnsiString& resultField) = 0;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  void Loaded() override;

  // For data sources and links.
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  // Index of the buffered record fields read from; links set it to read row i.
  int ActiveBufferIndex() const { return active_; }
  void SetActiveBufferIndex(int index);
  int BufferedCount() const { return static_cast<int>(bufs_.size()); }
  int CurrentBufferIndex() const { return cur_; }
  // The window size changed (a link's BufferCount): re-read the window around the
  // current record.
  void BufferCountChanged();

 protected:
  // What a concrete data set provides. Record numbers are physical; 0 means none.
  // InternalOpen opens the source and returns the file's fields; it raises on failure.
  virtual std::vector<dbf::FieldDef> InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Applies filter_/filtered_ to the view (parsing the text); raises on a bad text and
  // then leaves the view as it was.
  virtual void InternalApplyFilter() = 0;
  virtual std::uint32_t FetchFirst() = 0;
  virtual std::uint32_t FetchLast() = 0;
  virtual std::uint32_t FetchNext(std::uint32_t from,
                                  const std::vector<dbf::Value>& fromValues) = 0;
  virtual std::uint32_t FetchPrior(std::uint32_t from,
                                   const std::vector<dbf::Value>& fromValues) = 0;
  // Whether the record is (still) in the view.
  virtual bool InView(std::uint32_t recno) = 0;
  virtual std::vector<dbf::Value> ReadValues(std::uint32_t recno) = 0;
  virtual void InternalLock(std::uint32_t recno) = 0;
  virtual void InternalUnlock(std::uint32_t recno) = 0;
  // Writes; return the record number written.
  virtual std::uint32_t InternalAppend(const std::vector<dbf::Value>& values) = 0;
  virtual void InternalUpdate(std::uint32_t recno, const std::vector<dbf::Value>& values) = 0;
  virtual void InternalDelete(std::uint32_t recno) = 0;

  const std::vector<dbf::FieldDef>& FileFields() const { return fileFields_; }
  // Raises "Cannot perform this operation on a closed dataset".
  void CheckActive() const;
  void CheckCanModify() const;
  [[noreturn]] void Error(const AnsiString& message) const;
  // Runs an engine call and turns dbf::Error into EDBEngineError (engine text).
  template <typename F>
  auto Engine(F&& f) const -> decltype(f());
  // The engine's text as the program shows it (file names in it as text).
  virtual AnsiString EngineMessage(const dbf::Error& e) const { return AnsiString(e.what()); }

 private:
  friend class TField;
  friend class TDataSource;
  friend class TDataLink;

  struct Buffer {
    Buffer(std::uint32_t r, std::vector<dbf::Value> v) : recno(r), values(std::move(v)) {}
    std::uint32_t recno = 0;  // 0 for a record being inserted
    std::vector<dbf::Value> values;
    // The values that placed the record in the view when the window read it, kept from
    // its first edit on: after a post or another component took it out of the view, the
    // moves go on from where it stood.
    std::vector<dbf::Value> placedBy;
    const std::vector<dbf::Value>& Place() const { return placedBy.empty() ? values : placedBy; }
  };

  void DoOpen();
  void DoClose();
  void BindFields();
  void DestroyDefaultFields();
  int WindowSize() const;
  // Fills the window with `recno` at index `at` (as near as the view allows).
  void Resync(std::uint32_t recno, int at);
  void ClearWindow();
  void SetState(TDataSetState state);
  template <typename T>
  void ChangeFilterSetting(T& setting, const T& value);
  void DataEvent(TDataEvent event, std::intptr_t info = 0);

  // Field access for TField.
  Variant GetFieldValue(const TField* field) const;
  void SetFieldValue(TField* field, const Variant& value);
  Variant ComputeLookup(const TField* field) const;
  void AddField(TField* field);
  void RemoveField(TField* field);
  void MoveField(TField* field, int index);
  void AddLookupUser(TField* field);
  void RemoveLookupUser(TField* field);

  TDataSetState state_ = dsInactive;
  bool streamedActive_ = false;
  bool opening_ = false;
  bool bof_ = true, eof_ = true;
  bool modified_ = false;
  int disableCount_ = 0;
  bool pendingChange_ = false;  // an event was held back while controls were disabled

  std::vector<Buffer> bufs_;
  int cur_ = -1;  // the current record's index in bufs_, -1 when the view is empty
  std::uint32_t insertedFrom_ = 0;  // the record current when an insert or append began
  int active_ = -1;                 // the index that fields read from (cur_ unless a link moved it)

  std::vector<dbf::FieldDef> fileFields_;
  std::vector<TField*> fields_;                         // in field order
  std::vector<std::unique_ptr<TField>> defaultFields_;  // made at open when none declared
  std::vector<TField*> lookupUsers_;                    // lookup fields that read this set
  std::vector<TDataSource*> sources_;

  AnsiString filter_;
  bool filtered_ = false;
  TFilterOptions filterOptions_ = 0;
};

template <typename F>
auto TDataSet::Engine(F&& f) const -> decltype(f()) {
  try {
    return f();
  } catch (const dbf::Error& e) {
    throw EDBEngineError(EngineMessage(e));
  }
}
