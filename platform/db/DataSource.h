// TDataSource and TDataLink: how data-aware controls follow a data set.
//
// A data source links one data set to any number of data links (a grid, a navigator).
// A link sees a window of BufferCount buffered records of the data set (a grid sets it
// to its visible row count); RecordCount is how many of those rows hold a record, and
// ActiveRecord is the row of the current record. To read the fields of row i, do as the
// classic grid does:
//
//   int old = link.ActiveRecord();
//   link.SetActiveRecord(i);           // fields now read row i
//   AnsiString text = field->DisplayText();
//   link.SetActiveRecord(old);         // always put it back before anything else
//
// The data set tells its links what happened through the virtual notifications below.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/db/DB.h"
#include "platform/rtl/Classes.h"

class TDataSet;
class TDataLink;
class TField;

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner);
  ~TDataSource() override;
  const char* ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Typing into a control puts the record into editing (Edit below).
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool on) { autoEdit_ = on; }
  // The data set's state; dsInactive without a data set or while disabled.
  TDataSetState State() const;
  // With AutoEdit, puts a browsing data set into editing.
  void Edit();

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;  // Field is the changed field, or null for a move
  TNotifyEvent OnUpdateData;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  bool SetEvent(const std::string& name, const std::any& handler) override;
  void Loaded() override;

  int LinkCount() const { return static_cast<int>(links_.size()); }
  // The largest BufferCount of the links (at least 1).
  int MaxBufferCount() const;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, std::intptr_t info);
  void NotifyLinks(TDataEvent event, std::intptr_t info);

  TDataSet* dataSet_ = nullptr;
  AnsiString dataSetName_;  // from the layout, until resolved
  bool enabled_ = true;
  bool autoEdit_ = true;
  TDataSetState lastState_ = dsInactive;
  std::vector<TDataLink*> links_;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // Linked to an open data set through an enabled data source.
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  // Puts the data set into editing when the data source allows it; whether it is now.
  bool Edit();
  // Hands this control's pending text to its field (calls UpdateData).
  void UpdateRecord();

  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int count);
  // The row of the current record in this link's window, from 0 (or the row that
  // SetActiveRecord chose for reading).
  int ActiveRecord() const;
  void SetActiveRecord(int row);
  // Rows of this link's window that hold a record.
  int RecordCount() const;

  bool ReadOnly = false;

 protected:
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // The window moved by distance records (negative: towards the start); the current
  // record may have moved within it too.
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void EditingChanged() {}
  virtual void UpdateData() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void FocusControl(TField** /*field*/) {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, std::intptr_t info);
  // Keeps the current record inside this link's window; returns how far it moved.
  int AdjustFirst();
  void UpdateState();

  TDataSource* source_ = nullptr;
  int bufferCount_ = 1;
  int first_ = 0;  // the data set's buffer index of this link's row 0
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
};
