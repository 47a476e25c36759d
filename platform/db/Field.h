// Field components: one value of the current record of a data set, with the settings a
// grid column takes from it (label, width, visibility, edit mask). A data field reads
// and writes a field of the table's file; a lookup field shows a value found afresh in
// another table at every read. Declared fields come from a window's layout and are owned
// by the window; a table that declares none makes one field per file field when it opens.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/db/DB.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;

class TField : public TComponent {
 public:
  explicit TField(TComponent* owner);
  ~TField() override;
  const char* ClassName() const override { return "TField"; }

  TDataSet* DataSet() const { return dataSet_; }
  // Adds the field at the end of the data set's fields (removing it from its old one).
  void SetDataSet(TDataSet* dataSet);

  TFieldType DataType() const { return dataType_; }
  const AnsiString& FieldName() const { return fieldName_; }
  void SetFieldName(const AnsiString& name) { fieldName_ = name; }
  const AnsiString& DisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(const AnsiString& label);
  // The display label, or the field name where there is none.
  const AnsiString& DisplayName() const {
    return displayLabel_.IsEmpty() ? fieldName_ : displayLabel_;
  }
  // Width of a grid column in characters: as set, else the kind's default.
  int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultDisplayWidth(); }
  void SetDisplayWidth(int width);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  int Size() const { return size_; }
  virtual void SetSize(int size) { size_ = size; }
  // Place among the data set's fields, from 0; setting it moves the field.
  int Index() const;
  void SetIndex(int index);
  // The physical field number in the file, from 1; 0 for a field the file does not hold.
  int FieldNo() const { return fieldNo_; }
  const AnsiString& EditMask() const { return editMask_; }
  void SetEditMask(const AnsiString& mask) { editMask_ = mask; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }

  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind) { fieldKind_ = kind; }
  bool Lookup() const { return fieldKind_ == fkLookup; }
  TDataSet* LookupDataSet();
  void SetLookupDataSet(TDataSet* dataSet);
  const AnsiString& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const AnsiString& v) { lookupKeyFields_ = v; }
  const AnsiString& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const AnsiString& v) { lookupResultField_ = v; }
  // A lookup field's choices: each record of the lookup table as (its lookup key, this
  // field's text for it), in the lookup table's order. Choosing one means writing its key
  // into the key field (KeyFields), which keeps it to that field's width.
  std::vector<std::pair<Variant, AnsiString>> LookupItems();
  const AnsiString& KeyFields() const { return keyFields_; }
  void SetKeyFields(const AnsiString& v) { keyFields_ = v; }

  // The value of the current record: Null when blank or when there is no record.
  Variant Value() const;
  // Needs the data set editing or inserting; the value is converted to the field's kind
  // (a text keeps its first Size() bytes).
  void SetValue(const Variant& v);
  bool IsNull() const { return Value().IsNull(); }
  void Clear() { SetValue(Variant::Null()); }

  // As text: empty for a blank field.
  AnsiString AsString() const;
  void SetAsString(const AnsiString& s);
  double AsFloat() const;
  void SetAsFloat(double v) { SetValue(v); }
  std::int64_t AsInteger() const;
  void SetAsInteger(std::int64_t v) { SetValue(v); }
  bool AsBoolean() const;
  void SetAsBoolean(bool v) { SetValue(v); }
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime v) { SetValue(v); }
  // The text a control edits (Text) and shows (DisplayText).
  AnsiString Text() const { return GetText(false); }
  void SetText(const AnsiString& s) { SetAsString(s); }
  AnsiString DisplayText() const { return GetText(true); }

  // Whether a typed character can be part of this field's text.
  virtual bool IsValidChar(char c) const;
  // Whether the field can be written now (field and data set not read-only).
  bool CanModify() const;
  // Asks the data set's controls to give the focus to this field's control.
  void FocusControl();

  TFieldNotifyEvent OnChange;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  bool SetEvent(const std::string& name, const std::any& handler) override;
  void Loaded() override;
  void SetParentComponent(TComponent* parent) override;

  // The value converted to what this kind stores (Null stays Null). Raises
  // EConvertError for a text that is not a value of this kind.
  virtual Variant Coerce(const Variant& v) const;

 protected:
  TField(TComponent* owner, TFieldType type, int size);
  virtual int DefaultDisplayWidth() const { return 10; }
  virtual AnsiString GetText(bool display) const;

 private:
  friend class TDataSet;
  void NotifyLayout();
  // Resolves a LookupDataSet named in the layout; called again when the table opens.
  void ResolveLookupDataSet();

  TDataSet* dataSet_ = nullptr;
  TFieldType dataType_ = ftUnknown;
  AnsiString fieldName_;
  AnsiString displayLabel_;
  int displayWidth_ = 0;
  bool visible_ = true;
  int size_ = 0;
  int fieldNo_ = 0;
  AnsiString editMask_;
  bool readOnly_ = false;
  bool required_ = false;
  TFieldKind fieldKind_ = fkData;
  TDataSet* lookupDataSet_ = nullptr;
  AnsiString lookupDataSetName_;  // from the layout, until resolved
  AnsiString lookupKeyFields_;
  AnsiString lookupResultField_;
  AnsiString keyFields_;
};

// 8-bit text in code page 936; Size() counts bytes (20 unless declared).
class TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner) : TField(owner, ftString, 20) {}
  const char* ClassName() const override { return "TStringField"; }
  Variant Coerce(const Variant& v) const override;

 protected:
  TStringField(TComponent* owner, TFieldType type, int size) : TField(owner, type, size) {}
  int DefaultDisplayWidth() const override { return Size(); }
};

class TMemoField : public TStringField {
 public:
  explicit TMemoField(TComponent* owner) : TStringField(owner, ftMemo, 0) {}
  const char* ClassName() const override { return "TMemoField"; }
  Variant Coerce(const Variant& v) const override;

 protected:
  int DefaultDisplayWidth() const override { return 10; }
  // A grid shows the classic "(memo)" marker, not the text.
  AnsiString GetText(bool display) const override;
};

// A floating-point number, shown in general format with at most 15 significant digits.
class TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* owner) : TField(owner, ftFloat, 0) {}
  const char* ClassName() const override { return "TFloatField"; }
  Variant Coerce(const Variant& v) const override;
  bool IsValidChar(char c) const override;

 protected:
  AnsiString GetText(bool display) const override;
};

class TIntegerField : public TField {
 public:
  explicit TIntegerField(TComponent* owner) : TField(owner, ftInteger, 0) {}
  const char* ClassName() const override { return "TIntegerField"; }
  Variant Coerce(const Variant& v) const override;
  bool IsValidChar(char c) const override;

 protected:
  TIntegerField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}
  int DefaultDisplayWidth() const override { return 11; }
  AnsiString GetText(bool display) const override;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint) {}
  const char* ClassName() const override { return "TSmallintField"; }

 protected:
  int DefaultDisplayWidth() const override { return 6; }
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner) : TField(owner, ftBoolean, 0) {}
  const char* ClassName() const override { return "TBooleanField"; }
  Variant Coerce(const Variant& v) const override;

 protected:
  int DefaultDisplayWidth() const override { return 5; }
  AnsiString GetText(bool display) const override;
};

// A calendar date, shown in the short date format; its text is read with StrToDate.
class TDateField : public TField {
 public:
  explicit TDateField(TComponent* owner) : TField(owner, ftDate, 0) {}
  const char* ClassName() const override { return "TDateField"; }
  Variant Coerce(const Variant& v) const override;

 protected:
  TDateField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}
  AnsiString GetText(bool display) const override;
};

// A date with a time of day (level 7 timestamps).
class TDateTimeField : public TDateField {
 public:
  explicit TDateTimeField(TComponent* owner) : TDateField(owner, ftDateTime) {}
  const char* ClassName() const override { return "TDateTimeField"; }
  Variant Coerce(const Variant& v) const override;

 protected:
  int DefaultDisplayWidth() const override { return 18; }
  AnsiString GetText(bool display) const override;
};
