/*
 * Connects a data set to the controls that show it. An event from the data set enters
 * TDataSource::DataEvent, goes to the attached links first and then to the source's own handlers.
 * Each link turns it into its own hooks and keeps first_, the index in the data set's shared
 * record window of its top row. Links act on data events only while active, so a state event has
 * to reach them before the data events that follow it.
 */
#include "platform/db/DataSource.h"

#include <algorithm>

#include "platform/db/DataSet.h"

// --- TDataSource -------------------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // No handler hears of a source going away: its owner may be half destroyed.
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  OnUpdateData = nullptr;
  SetDataSet(nullptr);
  // Walks a copy, because SetDataSource(nullptr) erases the link from links_.
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = dataSet;
  dataSetName_ = AnsiString();
  if (dataSet_) dataSet_->AddDataSource(this);
  // The state event comes first: it makes the links active, and an inactive link would drop the
  // deDataSetChange below.
  DataEvent(deUpdateState, 0);
  if (dataSet_ && dataSet_->Active()) {
    dataSet_->BufferCountChanged();
    NotifyLinks(deDataSetChange, 0);
  }
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  DataEvent(deUpdateState, 0);
  if (enabled_) NotifyLinks(deDataSetChange, 0);
}

TDataSetState TDataSource::State() const {
  // A disabled source reports dsInactive, which also keeps Edit from reaching the data set.
  return dataSet_ && enabled_ ? dataSet_->State() : dsInactive;
}

void TDataSource::Edit() {
  if (autoEdit_ && State() == dsBrowse) dataSet_->Edit();
}

int TDataSource::MaxBufferCount() const {
  int n = 1;
  for (TDataLink* l : links_) n = std::max(n, l->BufferCount());
  return n;
}

void TDataSource::NotifyLinks(TDataEvent event, std::intptr_t info) {
  for (TDataLink* l : std::vector<TDataLink*>(links_)) l->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) {
    TDataSetState s = State();
    // Sent even when the source is disabled, since this is how links learn that they went
    // inactive.
    NotifyLinks(event, info);
    if (s != lastState_) {
      // Stored before the handler runs, so a state event raised inside it is compared with the new
      // state.
      lastState_ = s;
      if (OnStateChange) OnStateChange(this);
    }
    return;
  }
  if (!enabled_) return;
  NotifyLinks(event, info);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

bool TDataSource::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "DataSet") {
    // Only the name is kept here; Loaded resolves it.
    dataSetName_ = value.AsIdent();
    return true;
  }
  if (name == "Enabled") {
    enabled_ = value.AsBoolean();
    return true;
  }
  if (name == "AutoEdit") {
    autoEdit_ = value.AsBoolean();
    return true;
  }
  return TComponent::SetProperty(name, value);
}

bool TDataSource::SetEvent(const std::string& name, const std::any& handler) {
  if (name == "OnStateChange") return AssignEvent(OnStateChange, handler, name);
  if (name == "OnDataChange") return AssignEvent(OnDataChange, handler, name);
  if (name == "OnUpdateData") return AssignEvent(OnUpdateData, handler, name);
  return TComponent::SetEvent(name, handler);
}

void TDataSource::Loaded() {
  TComponent::Loaded();
  if (dataSetName_.IsEmpty()) return;
  // Searches from the nearest owner outwards; a component of that name that is no data set is
  // passed over. With no match the source stays unattached and nothing is raised.
  for (TComponent* o = Owner(); o; o = o->Owner()) {
    if (auto* ds = dynamic_cast<TDataSet*>(o->FindComponent(dataSetName_))) {
      SetDataSet(ds);
      return;
    }
  }
}

// --- TDataLink ---------------------------------------------------------------------

TDataLink::~TDataLink() {
  // Unhooks directly rather than through SetDataSource, whose UpdateState could call ActiveChanged
  // on a half-destroyed link.
  if (source_) {
    auto& links = source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_) {
    auto& links = source_->links_;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
  }
  source_ = source;
  // Must precede BufferCountChanged, so that MaxBufferCount already counts this link.
  if (source_) source_->links_.push_back(this);
  first_ = 0;
  if (TDataSet* ds = DataSet(); ds && ds->Active()) ds->BufferCountChanged();
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

bool TDataLink::Edit() {
  if (!ReadOnly && source_ && !editing_) source_->Edit();
  // Only UpdateState sets editing_, so this is true only once the state event has arrived.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While set, field and record changes are ignored, so storing the control's text does not reload
  // the control. An exception must clear it too, or the link would stay deaf to them.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::SetBufferCount(int count) {
  count = std::max(count, 1);
  if (count == bufferCount_) return;
  bufferCount_ = count;
  if (TDataSet* ds = DataSet(); ds && ds->Active()) {
    ds->BufferCountChanged();
    AdjustFirst();
  }
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  if (!ds || !active_) return 0;
  // Window index to row: index 7 with first_ 5 is row 2.
  return std::max(ds->ActiveBufferIndex() - first_, 0);
}

void TDataLink::SetActiveRecord(int row) {
  if (TDataSet* ds = DataSet(); ds && active_) ds->SetActiveBufferIndex(first_ + row);
}

int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!ds || !active_) return 0;
  // With 10 records buffered, first_ 8 and bufferCount_ 5, two rows are filled.
  return std::clamp(ds->BufferedCount() - first_, 0, bufferCount_);
}

// Moves first_ just enough to show the current record and returns the shift, positive towards
// later records. With first_ 2 and bufferCount_ 5, rows cover 2 to 6; current index 8 gives first_
// 4 and returns 2.
int TDataLink::AdjustFirst() {
  TDataSet* ds = DataSet();
  int before = first_;
  if (!ds || ds->CurrentBufferIndex() < 0) {
    first_ = 0;
    return -before;
  }
  int cur = ds->CurrentBufferIndex();
  if (cur < first_) first_ = cur;
  if (cur >= first_ + bufferCount_) first_ = cur - bufferCount_ + 1;
  // Avoids blank rows at the bottom while earlier records could fill them.
  first_ = std::clamp(first_, 0, std::max(ds->BufferedCount() - bufferCount_, 0));
  return first_ - before;
}

void TDataLink::UpdateState() {
  TDataSet* ds = DataSet();
  bool active = source_ && source_->Enabled() && ds && ds->Active();
  if (active != active_) {
    active_ = active;
    first_ = 0;
    if (active_) AdjustFirst();
    ActiveChanged();
  }
  // active_ is tested first because ds may be null; losing activity therefore ends editing as
  // well.
  bool editing = active_ && (ds->State() == dsEdit || ds->State() == dsInsert);
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
      AdjustFirst();
      DataSetChanged();
      break;
    case deDataSetScroll: {
      // The data set's window moved by info records; our top row moves by what keeps
      // the current record in view, counted in records.
      first_ -= static_cast<int>(info);
      // Example: five rows, first_ 3, current index 7. Moving on one record shifts the window by
      // 1, so the new record is again at 7; first_ drops to 2, AdjustFirst restores 3 and reports
      // a scroll of 1.
      DataSetScrolled(AdjustFirst());
      break;
    }
    case deLayoutChange:
      LayoutChanged();
      break;
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField**>(info));
      break;
    default:
      break;
  }
}
