// TTable: a data set over one table file of a database (an alias), in the order of the
// file or of an index tag (IndexName), narrowed by a filter. The view is an engine
// cursor: when the filter's field is the key of the index in force, the cursor walks
// only the matching keys (an exact or prefix range), so filtering costs what passes.
//
// As a lookup table, it answers each lookup afresh from the file and keeps nothing: it
// seeks when a tag's key is the lookup key field, and otherwise walks its view from the
// start to the first match (one read per record).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/db/DataSet.h"
#include "platform/db/Filter.h"
#include "platform/dbf/Engine.h"

class TDatabase;

class TTable : public TDataSet {
 public:
  explicit TTable(TComponent* owner);
  ~TTable() override;
  const char* ClassName() const override { return "TTable"; }

  // Each of these can be set only while the table is closed.
  const AnsiString& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const AnsiString& name);
  const AnsiString& TableName() const { return tableName_; }
  void SetTableName(const AnsiString& name);
  const AnsiString& IndexName() const { return indexName_; }
  void SetIndexName(const AnsiString& name);
  // "" or "Default": the default session.
  const AnsiString& SessionName() const { return sessionName_; }
  void SetSessionName(const AnsiString& name);
  // Open the file read-only.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  bool CanModify() const override;
  int RecordCount() override;
  Variant LookupValue(const AnsiString& keyField, const Variant& key,
                      const AnsiString& resultField) override;
  std::vector<std::pair<Variant, Variant>> LookupList(const AnsiString& keyField,
                                                      const AnsiString& resultField) override;

  // The engine handle while open (for tools and tests).
  dbf::Table* EngineTable() const { return table_.get(); }
  TDatabase* Database() const { return database_; }

  bool SetProperty(const std::string& name, const TPropValue& value) override;

 protected:
  std::vector<dbf::FieldDef> InternalOpen() override;
  void InternalClose() override;
  void InternalApplyFilter() override;
  std::uint32_t FetchFirst() override;
  std::uint32_t FetchLast() override;
  std::uint32_t FetchNext(std::uint32_t from, const std::vector<dbf::Value>& fromValues) override;
  std::uint32_t FetchPrior(std::uint32_t from, const std::vector<dbf::Value>& fromValues) override;
  bool InView(std::uint32_t recno) override;
  std::vector<dbf::Value> ReadValues(std::uint32_t recno) override;
  void InternalLock(std::uint32_t recno) override;
  void InternalUnlock(std::uint32_t recno) override;
  std::uint32_t InternalAppend(const std::vector<dbf::Value>& values) override;
  void InternalUpdate(std::uint32_t recno, const std::vector<dbf::Value>& values) override;
  void InternalDelete(std::uint32_t recno) override;
  AnsiString EngineMessage(const dbf::Error& e) const override;

 private:
  // The filter in force, resolved against the file's fields.
  struct ActiveFilter {
    FilterCondition condition;
    int fieldIndex = -1;  // in file order
  };
  void CheckInactive(const char* what) const;
  std::string TagExpressionField(const std::string& tag) const;
  void OpenCursor();
  // The key range the view's cursor walks: the filter's, when the tag serves it.
  dbf::Range ViewRange() const;
  bool Passes(std::uint32_t recno);
  bool PassesValues(const std::vector<dbf::Value>& values) const;
  // Whether the cursor stands on the record (moving it there when it is in the view).
  bool OnRecord(std::uint32_t recno);
  // The key that placed a record with these values in the tag's order, when the tag's key
  // is a plain field.
  std::optional<std::string> PlaceKey(const std::vector<dbf::Value>& values) const;
  // Puts the cursor on the first record after the place of (key, recno) in the tag's
  // order and returns it; 0, the cursor past the end, when there is none.
  std::uint32_t SeekAfter(std::uint32_t recno, const std::string& key);
  // Every record of the view in its order, through a cursor of its own, until visit
  // returns false.
  void WalkView(const std::function<bool(const dbf::Record&)>& visit);
  std::uint32_t SkipForward(std::uint32_t r);
  std::uint32_t SkipBackward(std::uint32_t r);

  AnsiString databaseName_, tableName_, indexName_, sessionName_;
  bool readOnly_ = false;

  TDatabase* database_ = nullptr;
  std::string path_;  // the file as the file system names it
  std::unique_ptr<dbf::Table> table_;
  std::unique_ptr<dbf::Cursor> cursor_;
  std::string tag_;       // the engine's tag name in force ("" for file order)
  std::string tagField_;  // the field the tag's key is, when it is a plain field
  std::optional<ActiveFilter> filter_;
  bool rangeFilter_ = false;  // the cursor itself walks only what passes
};
