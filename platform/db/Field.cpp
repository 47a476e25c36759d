/*
 * Implements the field kinds as views onto a data set: Value and SetValue pass each read and write
 * to the data set, while the field keeps only its settings. Coerce turns a value into the form a
 * kind stores and GetText turns it into text, so a kind differs from the base mainly in these two.
 * Ties to the owning and the lookup data set are two-sided, with the field's pointer matched by an
 * Add or Remove call on the other side, so change them only through the setters. A lookup table
 * named in a layout is kept as a name until it can be found.
 */
#include "platform/db/Field.h"

#include <cmath>

#include "platform/db/DataSet.h"
#include "platform/rtl/Exceptions.h"

namespace {
// A component of this name near `from`: in its owner chain, then beside its data set.
TComponent* FindNear(const TComponent* from, const TDataSet* dataSet, const AnsiString& name) {
  // The nearest owner wins, and the search stops at the first component of that name, whatever its
  // class.
  for (const TComponent* o = from->Owner(); o; o = o->Owner())
    if (TComponent* c = o->FindComponent(name)) return c;
  if (dataSet)
    for (const TComponent* o = dataSet->Owner(); o; o = o->Owner())
      if (TComponent* c = o->FindComponent(name)) return c;
  return nullptr;
}
}  // namespace

TField::TField(TComponent* owner) : TField(owner, ftUnknown, 0) {}

// The derived constructor has not run yet when SetDataSet calls AddField from here, so a virtual
// call on the field at that moment reaches TField's own version.
TField::TField(TComponent* owner, TFieldType type, int size)
    : TComponent(owner), dataType_(type), size_(size) {
  // A field made with its table as owner belongs to that table.
  if (auto* ds = dynamic_cast<TDataSet*>(owner)) SetDataSet(ds);
}

// Undoes both registrations, AddLookupUser and AddField, so that neither data set goes on counting
// a field that is gone.
TField::~TField() {
  if (lookupDataSet_) lookupDataSet_->RemoveLookupUser(this);
  if (dataSet_) dataSet_->RemoveField(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
  // Without this return, setting the same data set again would remove the field and add it back at
  // the end, losing its place.
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->RemoveField(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AddField(this);
}

// A parent that is not a data set leaves the field where it is. This is how a field owned by a
// window still joins its table.
void TField::SetParentComponent(TComponent* parent) {
  if (auto* ds = dynamic_cast<TDataSet*>(parent)) SetDataSet(ds);
}

void TField::NotifyLayout() {
  if (dataSet_) dataSet_->DataEvent(deLayoutChange);
}

void TField::SetDisplayLabel(const AnsiString& label) {
  displayLabel_ = label;
  NotifyLayout();
}

void TField::SetDisplayWidth(int width) {
  displayWidth_ = width;
  NotifyLayout();
}

void TField::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  NotifyLayout();
}

int TField::Index() const {
  if (!dataSet_) return -1;
  const auto& list = dataSet_->FieldList();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == this) return static_cast<int>(i);
  return -1;
}

void TField::SetIndex(int index) {
  if (dataSet_) dataSet_->MoveField(this, index);
}

// Tries the name again on demand, for a lookup table that did not exist yet when this field's
// Loaded ran.
TDataSet* TField::LookupDataSet() {
  if (!lookupDataSet_ && !lookupDataSetName_.IsEmpty()) ResolveLookupDataSet();
  return lookupDataSet_;
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
  if (lookupDataSet_) lookupDataSet_->RemoveLookupUser(this);
  lookupDataSet_ = dataSet;
  // Drops the pending name too; otherwise setting null would last only until the next
  // LookupDataSet call resolved the old name again.
  lookupDataSetName_ = AnsiString();
  if (lookupDataSet_) lookupDataSet_->AddLookupUser(this);
}

void TField::ResolveLookupDataSet() {
  if (lookupDataSet_ || lookupDataSetName_.IsEmpty()) return;
  AnsiString name = lookupDataSetName_;
  // When nothing fits, the name stays pending and a later call tries again; no error is raised
  // here.
  if (auto* ds = dynamic_cast<TDataSet*>(FindNear(this, dataSet_, name))) SetLookupDataSet(ds);
}

// Keys are passed on unchanged, but each result goes through this field's Coerce: a string field
// of Size 4 lists "Hamburg" as "Hamb". A Null result becomes an empty text, and a field that is
// not a lookup, or has no lookup table yet, gives an empty list.
std::vector<std::pair<Variant, AnsiString>> TField::LookupItems() {
  std::vector<std::pair<Variant, AnsiString>> items;
  TDataSet* lookup = LookupDataSet();
  if (fieldKind_ != fkLookup || !lookup) return items;
  for (auto& [key, result] : lookup->LookupList(lookupKeyFields_, lookupResultField_)) {
    Variant shown = Coerce(result);
    items.emplace_back(key, shown.IsNull() ? AnsiString() : shown.AsString());
  }
  return items;
}

Variant TField::Value() const { return dataSet_ ? dataSet_->GetFieldValue(this) : Variant(); }

void TField::SetValue(const Variant& v) {
  // Reading without a data set gives Null, but a write has nowhere to go and must not be lost
  // silently.
  if (!dataSet_) throw EDatabaseError(FormatS("Field '%s' has no dataset", {DisplayName()}));
  dataSet_->SetFieldValue(this, v);
}

AnsiString TField::AsString() const { return GetText(false); }

// An empty text is written as Null, so clearing an edit control blanks the field.
void TField::SetAsString(const AnsiString& s) { SetValue(s.IsEmpty() ? Variant() : Variant(s)); }

// A blank reads as 0 here, and likewise as 0, false or a default date in the next three; use
// IsNull to tell it from a stored zero.
double TField::AsFloat() const {
  Variant v = Value();
  return v.IsNull() ? 0.0 : v.AsDouble();
}

std::int64_t TField::AsInteger() const {
  Variant v = Value();
  return v.IsNull() ? 0 : v.AsInteger();
}

bool TField::AsBoolean() const {
  Variant v = Value();
  return v.IsNull() ? false : v.AsBoolean();
}

TDateTime TField::AsDateTime() const {
  Variant v = Value();
  return v.IsNull() ? TDateTime() : v.AsDate();
}

AnsiString TField::GetText(bool) const {
  Variant v = Value();
  return v.IsNull() ? AnsiString() : v.AsString();
}

Variant TField::Coerce(const Variant& v) const { return v; }

bool TField::IsValidChar(char) const { return true; }

bool TField::CanModify() const {
  return !readOnly_ && fieldKind_ != fkCalculated && dataSet_ && dataSet_->CanModify();
}

void TField::FocusControl() {
  if (!dataSet_) return;
  TField* self = this;
  // Listeners receive the address of a local pointer, so it is valid only during this call and
  // must not be kept.
  dataSet_->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(&self));
}

// Stores most settings directly instead of through the setters, so loading a layout sends no
// deLayoutChange. Lookup = False leaves the kind alone: after FieldKind = fkCalculated the field
// stays calculated. Alignment, DisplayFormat and Calculated are accepted but have no effect.
bool TField::SetProperty(const std::string& name, const TPropValue& value) {
  if (name == "FieldName")
    SetFieldName(value.AsString());
  else if (name == "DisplayLabel")
    displayLabel_ = value.AsString();
  else if (name == "DisplayWidth")
    displayWidth_ = static_cast<int>(value.AsInteger());
  else if (name == "Visible")
    visible_ = value.AsBoolean();
  else if (name == "Size")
    SetSize(static_cast<int>(value.AsInteger()));
  else if (name == "EditMask")
    editMask_ = value.AsString();
  else if (name == "ReadOnly")
    readOnly_ = value.AsBoolean();
  else if (name == "Required")
    required_ = value.AsBoolean();
  else if (name == "Lookup")
    fieldKind_ = value.AsBoolean() ? fkLookup : fieldKind_;
  else if (name == "FieldKind") {
    const std::string& k = value.AsIdent();
    if (k == "fkData")
      fieldKind_ = fkData;
    else if (k == "fkLookup")
      fieldKind_ = fkLookup;
    else if (k == "fkCalculated")
      fieldKind_ = fkCalculated;
    else
      throw EPropertyError(FormatS("Invalid property value %s", {AnsiString(k)}));
  } else if (name == "LookupDataSet") {
    // Only the name is kept, since the table may come later in the layout; Loaded makes the first
    // attempt to find it.
    lookupDataSetName_ = value.AsIdent();
  } else if (name == "LookupKeyFields")
    lookupKeyFields_ = value.AsString();
  else if (name == "LookupResultField")
    lookupResultField_ = value.AsString();
  else if (name == "KeyFields")
    keyFields_ = value.AsString();
  else if (name == "Alignment" || name == "DisplayFormat" || name == "Calculated")
    return true;
  else
    return TComponent::SetProperty(name, value);
  return true;
}

bool TField::SetEvent(const std::string& name, const std::any& handler) {
  if (name == "OnChange") return AssignEvent(OnChange, handler, name);
  return TComponent::SetEvent(name, handler);
}

void TField::Loaded() {
  TComponent::Loaded();
  ResolveLookupDataSet();
}

// --- kinds -------------------------------------------------------------------------

Variant TStringField::Coerce(const Variant& v) const {
  if (v.IsNull()) return v;
  // The size is held at 0 or above before the cast, because a negative one would become a huge
  // unsigned width.
  return Variant(v.AsString().CutToWidth(static_cast<std::size_t>(Size() > 0 ? Size() : 0)));
}

// Memos are made with Size 0, which the inherited Coerce would take as a width of 0, so this one
// keeps the whole text.
Variant TMemoField::Coerce(const Variant& v) const {
  if (v.IsNull()) return v;
  return Variant(v.AsString());
}

AnsiString TMemoField::GetText(bool display) const {
  if (!display) return TField::GetText(false);
  // The marker's case carries meaning: lower case for a blank memo, upper case for one with text.
  return IsNull() ? AnsiString("(memo)") : AnsiString("(MEMO)");
}

Variant TFloatField::Coerce(const Variant& v) const {
  if (v.IsNull()) return v;
  if (v.type() == Variant::Type::String) return Variant(StrToFloat(v.AsString()));
  return Variant(v.AsDouble());
}

// Judges one character at a time, so "--5" gets through here; the text as a whole is checked by
// Coerce.
bool TFloatField::IsValidChar(char c) const {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'E' || c == 'e' ||
         c == FormatSettings().DecimalSeparator;
}

AnsiString TFloatField::GetText(bool) const {
  Variant v = Value();
  return v.IsNull() ? AnsiString() : FloatToStr(v.AsDouble());
}

Variant TIntegerField::Coerce(const Variant& v) const {
  if (v.IsNull()) return v;
  if (v.type() == Variant::Type::String) {
    // Parsing as a floating-point number first lets a whole value with a zero fraction through,
    // while 12.5 differs from its truncation 12 and raises.
    double d = StrToFloat(v.AsString());
    if (d != std::trunc(d))
      throw EConvertError(FormatS("'%s' is not a valid integer value", {v.AsString()}));
    return Variant(static_cast<std::int64_t>(d));
  }
  return Variant(v.AsInteger());
}

bool TIntegerField::IsValidChar(char c) const {
  return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

AnsiString TIntegerField::GetText(bool) const {
  Variant v = Value();
  return v.IsNull() ? AnsiString() : IntToStr(v.AsInteger());
}

Variant TBooleanField::Coerce(const Variant& v) const {
  if (v.IsNull() || v.type() == Variant::Type::Boolean) return v;
  if (v.type() == Variant::Type::String) {
    // Blanks around the word and its case do not matter: " yes " becomes "YES" and gives true. Any
    // other text raises, including "1" and the empty text.
    AnsiString s = v.AsString().Trim().UpperCase();
    if (s == "TRUE" || s == "T" || s == "Y" || s == "YES") return Variant(true);
    if (s == "FALSE" || s == "F" || s == "N" || s == "NO") return Variant(false);
    throw EConvertError(FormatS("'%s' is not a valid boolean value", {v.AsString()}));
  }
  return Variant(v.AsBoolean());
}

AnsiString TBooleanField::GetText(bool) const {
  Variant v = Value();
  if (v.IsNull()) return AnsiString();
  return v.AsBoolean() ? AnsiString("True") : AnsiString("False");
}

Variant TDateField::Coerce(const Variant& v) const {
  if (v.IsNull()) return v;
  TDateTime d = v.type() == Variant::Type::String ? StrToDate(v.AsString()) : v.AsDate();
  // Drops the time of day: 37000.75 is stored as 37000.
  return Variant(TDateTime(std::floor(d.value)));
}

AnsiString TDateField::GetText(bool) const {
  Variant v = Value();
  return v.IsNull() ? AnsiString() : DateToStr(v.AsDate());
}

Variant TDateTimeField::Coerce(const Variant& v) const {
  if (v.IsNull()) return v;
  return Variant(v.type() == Variant::Type::String ? StrToDate(v.AsString()) : v.AsDate());
}

AnsiString TDateTimeField::GetText(bool) const {
  Variant v = Value();
  if (v.IsNull()) return AnsiString();
  double d = v.AsDate().value;
  double whole = std::floor(d);
  // The fraction of the day in milliseconds: 0.5625 gives 48600000, shown as 13:30:00. Midnight
  // gives 0 and shows the date alone.
  long ms = std::lround((d - whole) * 86400000.0);
  AnsiString text = DateToStr(TDateTime(whole));
  if (ms == 0) return text;
  char buf[48];
  std::snprintf(buf, sizeof buf, " %ld:%02ld:%02ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
  return text + AnsiString(buf);
}
