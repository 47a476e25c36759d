// The table operations over the TDbf-written asset tables: opening with declared fields
// and lookups, moves and the end flag, reading and writing by name, the messages.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/platform/db/DbTestSupport.h"

using namespace dbtest;

TEST(Table, EmptyTableAndTheEndFlag) {
  AnsiString db = EmptyDatabase();
  // The file is made directly through the engine and gets no records, so the table opens on an
  // empty view.
  dbf::Table::Create(DirectoryOf(db) + "param.dbf", dbf::Level::IV, {{"PARAM", 'C', 10, 0}});
  TTable t(nullptr);
  t.SetName("Table2");
  t.SetDatabaseName(db);
  t.SetTableName("param.dbf");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.Eof());
  EXPECT_TRUE(t.Bof());
  // With no record to stand on, First cannot clear the end flag, and fields read as null.
  t.First();
  EXPECT_TRUE(t.Eof());
  EXPECT_TRUE(t.FieldByName("param")->Value().IsNull());
  t.Next();
  EXPECT_TRUE(t.Eof());
  // Edit on an empty view inserts.
  t.Edit();
  EXPECT_EQ(t.State(), dsInsert);
  t.FieldByName("param")->SetAsString("A0007");
  t.Post();
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.RecordCount(), 1);
  t.Append();
  t.FieldByName("param")->SetAsString("A0008");
  t.Post();

  t.First();
  EXPECT_FALSE(t.Eof());
  EXPECT_EQ(Text(&t, "param"), "A0007");
  // Reaching the last record does not set the end flag; only a move that finds no next record
  // does. A loop of First, Eof and Next therefore visits the last record too.
  t.Next();
  EXPECT_FALSE(t.Eof());
  EXPECT_EQ(Text(&t, "param"), "A0008");
  t.Next();  // no next record: the flag is set and the last record stays current
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(Text(&t, "param"), "A0008");
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(Text(&t, "param"), "A0008");
  t.First();
  EXPECT_FALSE(t.Eof());
  EXPECT_EQ(Text(&t, "param"), "A0007");
  // MoveBy returns the distance really moved: from the first of two records, a request for 5 gets
  // 1.
  EXPECT_EQ(t.MoveBy(5), 1);
}

TEST(Table, OperationsOnClosedAndBrowsingTablesGiveTheClassicMessages) {
  MainTables m(FixtureDatabase());
  TTable* t = m.Tableparam;
  const std::string closed = "Tableparam: Cannot perform this operation on a closed dataset";
  const std::string notEditing = "Tableparam: Dataset not in edit or insert mode";
  struct Case {
    // The operations are kept as functions so that each runs inside MessageOf, which catches its
    // error. Each case compares the complete message, with the table's name in front.
    const char* what;
    std::function<void()> op;
    std::string message;
  } cases[] = {
      {"record count", [&] { t->RecordCount(); }, closed},
      {"first", [&] { t->First(); }, closed},
      {"next", [&] { t->Next(); }, closed},
      {"refresh", [&] { t->Refresh(); }, closed},
      {"append", [&] { t->Append(); }, closed},
      {"edit", [&] { t->Edit(); }, closed},
      {"post", [&] { t->Post(); }, notEditing},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf<EDatabaseError>(c.op), c.message) << c.what;
  t->Open();
  // Post checks for a pending edit, not for an open table, so the message is the same before and
  // after Open.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { t->Post(); }), notEditing);
  // Writing to a field while browsing is refused as well, and the message names the table rather
  // than the field.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { t->FieldByName("param")->SetAsString("x"); }),
            notEditing);

  TTable ro(nullptr);
  ro.SetName("ro");
  ro.SetDatabaseName(t->DatabaseName());
  ro.SetTableName("param.dbf");
  // Read-only is set before Open; both ways to start a change, Edit and Append, are then refused.
  ro.SetReadOnly(true);
  ro.Open();
  EXPECT_FALSE(ro.CanModify());
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { ro.Edit(); }), "ro: Cannot modify a read-only dataset");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { ro.Append(); }),
            "ro: Cannot modify a read-only dataset");
}

TEST(Table, FailedOpensLeaveTheTableClosed) {
  AnsiString db = FixtureDatabase();
  AnsiString db3 = FixtureDatabase("asset-level3");
  struct Case {
    const char* what;
    AnsiString database;
    const char* file;
    const char* index;
    // Adds the declared fields before the table opens; it is null where the case needs none.
    std::function<void(TComponent*, TTable*)> declare;
    std::string contains;
  } cases[] = {
      {"no alias", "nosuchalias", "param.dbf", "", nullptr, "Unknown database: nosuchalias"},
      {"no file", db, "nosuch.dbf", "", nullptr, "nosuch.dbf"},
      {"no index TYPE", db3, "ASSET.dbf", "TYPE", nullptr, "ASSET.dbf"},
      {"declared field missing", db, "param.dbf", "",
       [](TComponent* r, TTable* t) { AddString(r, t, "p", "NOSUCH", 10, "资产号"); },
       "t: Field '资产号' not found"},
      {"declared field of another kind", db, "assethistory.dbf", "",
       [](TComponent* r, TTable* t) {
         // CDATE is a date in the file, so a float field declared over it must stop the open.
         auto* f = new TFloatField(r);
         f->SetFieldName("CDATE");
         f->SetDataSet(t);
       },
       "t: Type mismatch for field 'CDATE', expecting: Float actual: Date"},
      {"lookup names a missing field", db, "param.dbf", "",
       [](TComponent* r, TTable* t) {
         // PARAM exists in the file, so the missing result field is the only mistake in this case.
         AddString(r, t, "p", "PARAM", 10);
         TStringField* f = AddString(r, t, "l", "look", 10);
         f->SetFieldKind(fkLookup);
         f->SetKeyFields("PARAM");
         auto* other = new TTable(r);
         other->SetName("other");
         other->SetDatabaseName(t->DatabaseName());
         other->SetTableName("assettype.DBF");
         f->SetLookupDataSet(other);
         f->SetLookupKeyFields("TYPE");
         // The missing field belongs to the other table, but the error names t, the table being
         // opened.
         f->SetLookupResultField("NOSUCH");
       },
       "t: Field 'NOSUCH' not found"},
  };
  // Nothing is written: no file made, none changed.
  auto files = [](const AnsiString& alias) {
    std::string out;
    // Names and full contents are joined into one string, so an added file or a single changed
    // byte makes the comparison at the end fail.
    for (const auto& e : std::filesystem::directory_iterator(DirectoryOf(alias))) {
      std::ifstream in(e.path(), std::ios::binary);
      out += e.path().filename().string() + "=" +
             std::string(std::istreambuf_iterator<char>(in), {}) + ";";
    }
    return out;
  };
  const std::string before = files(db) + files(db3);
  for (const Case& c : cases) {
    // A new root for each case owns the table and its declared fields, so they are gone before the
    // next case starts.
    TComponent root(nullptr);
    auto* t = new TTable(&root);
    t->SetName("t");
    t->SetDatabaseName(c.database);
    t->SetTableName(c.file);
    t->SetIndexName(c.index);
    if (c.declare) c.declare(&root, t);
    std::string message = MessageOf<EDatabaseError>([&] { t->Open(); });
    // Only a part of the message is required, because some cases report a path that differs from
    // run to run.
    EXPECT_NE(message.find(c.contains), std::string::npos) << c.what << ": " << message;
    EXPECT_FALSE(t->Active()) << c.what;
    EXPECT_EQ(t->State(), dsInactive) << c.what;
  }
  // EXPECT_TRUE is used because EXPECT_EQ would print the binary contents of the files on failure.
  EXPECT_TRUE(files(db) + files(db3) == before);
}

TEST(Table, EditLocksTheRecordAndARefusedLockIsTheEnginesError) {
  AnsiString db = FixtureDatabase();
  TTable a(nullptr), b(nullptr);
  for (TTable* t : {&a, &b}) {
    t->SetDatabaseName(db);
    t->SetTableName("param.dbf");
    t->Open();
  }
  a.SetName("a");
  b.SetName("b");
  a.Edit();
  // The refused edit must leave b browsing, so that it can simply try again once a has posted.
  EXPECT_THROW(b.Edit(), EDBEngineError);
  EXPECT_EQ(b.State(), dsBrowse);
  a.FieldByName("param")->SetAsString("A0009");
  a.Post();
  b.Edit();  // the lock is free again; editing re-reads the record
  EXPECT_EQ(Text(&b, "param"), "A0009");
  b.Cancel();
  EXPECT_EQ(b.State(), dsBrowse);
}

// A record that another component deleted after this one read it cannot be edited: the
// change would be posted into a record that no view shows.
TEST(Table, EditingARecordDeletedElsewhereIsTheEnginesError) {
  AnsiString db = FixtureDatabase();
  TTable a(nullptr), b(nullptr);
  for (TTable* t : {&a, &b}) {
    t->SetDatabaseName(db);
    t->SetTableName("state.dbf");
    t->Open();
  }
  // Both tables stand on the first record. After this delete, a still shows its own copy of a
  // record that is gone from the file.
  b.Delete();
  std::string message = MessageOf<EDBEngineError>([&] { a.Edit(); });
  EXPECT_NE(message.find("state.dbf: record 1 has been deleted"), std::string::npos) << message;
  EXPECT_EQ(a.State(), dsBrowse);
  a.Refresh();  // the next record takes its place and can be edited
  a.Edit();
  EXPECT_EQ(a.State(), dsEdit);
  a.Cancel();
}

TEST(Table, SettlingPostsChangedRecordsAndCancelsUnchangedOnes) {
  AnsiString db = FixtureDatabase();
  TTable t(nullptr);
  t.SetName("t");
  t.SetDatabaseName(db);
  t.SetTableName("state.dbf");
  t.Open();
  t.Append();
  // The appended record has no value set, so leaving it drops it and the count stays at 4.
  t.Next();  // unchanged: cancelled
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.RecordCount(), 4);
  t.Append();
  t.FieldByName("STATE")->SetAsString("x");
  // Here a field was set, so the same kind of move writes the record and the count goes from 4 to
  // 5.
  t.First();  // changed: posted
  EXPECT_EQ(t.RecordCount(), 5);
  t.Edit();
  t.FieldByName("STATE")->SetAsString("y");
  // No filter text is given, so no record is hidden; what matters is that the change is settled
  // before the view is rebuilt.
  t.SetFiltered(true);  // settles too
  EXPECT_EQ(Text(&t, "STATE"), "y");
  // The last record is the appended "x". Deleting it brings the count back to 4, and as no next
  // record exists, the one before it becomes current.
  t.Last();
  t.Delete();
  EXPECT_EQ(t.RecordCount(), 4);
  EXPECT_EQ(Text(&t, "STATE"), "报废");  // the previous record becomes current
}

TEST(Table, RefreshReadsOtherComponentsPostsAndKeepsThePosition) {
  AnsiString db = FixtureDatabase();
  TTable a(nullptr), b(nullptr);
  for (TTable* t : {&a, &b}) {
    t->SetDatabaseName(db);
    t->SetTableName("state.dbf");
    t->Open();
  }
  // Two moves bring each table to the third of four records.
  a.Next();
  a.Next();  // 维修
  b.Next();
  b.Next();
  b.Edit();
  b.FieldByName("STATE")->SetAsString("repair");
  b.Post();
  // The other table's post is not seen until Refresh; a keeps showing the copy it read earlier.
  EXPECT_EQ(Text(&a, "STATE"), "维修");
  a.Refresh();
  EXPECT_EQ(Text(&a, "STATE"), "repair");
  b.Delete();
  a.Refresh();  // its record went: the next becomes current
  EXPECT_EQ(Text(&a, "STATE"), "报废");
  EXPECT_EQ(a.RecordCount(), 3);
}

TEST(Table, CancellingAnInsertKeepsTheWindowFull) {
  TTable t(nullptr);
  t.SetDatabaseName(FixtureDatabase());
  t.SetTableName("state.dbf");
  TDataSource ds(nullptr);
  ds.SetDataSet(&t);
  struct Link : TDataLink {
  } link;
  link.SetDataSource(&ds);
  // The window has as many rows as the table has records. The blank inserted row makes five for
  // four places, so one record is pushed out, and Cancel must read it back to fill the window.
  link.SetBufferCount(4);
  t.Open();
  t.Next();
  t.Insert();
  EXPECT_EQ(link.RecordCount(), 4);
  EXPECT_TRUE(t.FieldByName("STATE")->IsNull());
  t.Cancel();
  EXPECT_EQ(link.RecordCount(), 4);
  // Cancel returns to the second record, where the insert began.
  EXPECT_EQ(Text(&t, "STATE"), "闲置");
}

// A write the file system refuses (here: the file may not grow) is the engine's error;
// the record stays pending and posts once the write can be made.
TEST(Table, ARefusedWriteLeavesTheRecordPending) {
  AnsiString db = FixtureDatabase();
  TTable t(nullptr);
  t.SetName("Tableparam");
  t.SetDatabaseName(db);
  t.SetTableName("param.dbf");
  t.Open();
  t.Append();
  t.FieldByName("param")->SetAsString("A0042");
  std::string path = DirectoryOf(db) + "param.dbf";
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // SIGXFSZ ends the process by default. When it is ignored, a write beyond the limit fails with
  // an error that the engine can report.
  auto sig = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // The soft limit is set to the present file size, so a record added at the end cannot be
  // written. The hard limit stays as it was, so the old value can be restored.
  small.rlim_cur = std::filesystem::file_size(path);
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The outcome is kept in a flag and asserted only after the limit and the signal handler are
  // restored, because ASSERT_TRUE leaves the test at once.
  bool refused = false;
  try {
    t.Post();
  } catch (const EDBEngineError&) {
    refused = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, sig);
  ASSERT_TRUE(refused);
  // The failed post keeps both the insert state and the typed value, so nothing has to be entered
  // again.
  EXPECT_EQ(t.State(), dsInsert);
  EXPECT_EQ(Text(&t, "param"), "A0042");
  t.First();  // settling posts the pending record now
  EXPECT_EQ(t.State(), dsBrowse);
  // The file held one record; the pending one makes two, so the failed attempt left no extra
  // record behind.
  EXPECT_EQ(t.RecordCount(), 2);
  t.Last();
  EXPECT_EQ(Text(&t, "param"), "A0042");
}

// A lookup into the table itself (or back to a table that is opening) opens once.
TEST(Table, ALookupBackToItselfOpensOnce) {
  TComponent root(nullptr);
  auto* t = new TTable(&root);
  t->SetName("t");
  t->SetDatabaseName(FixtureDatabase());
  t->SetTableName("employee.dbf");
  AddString(&root, t, "no", "EMPNO", 10);
  TStringField* self = AddString(&root, t, "same", "same", 10);
  self->SetFieldKind(fkLookup);
  self->SetKeyFields("EMPNO");
  // The lookup data set is the table that is just opening. Opening it again from here would never
  // end.
  self->SetLookupDataSet(t);
  self->SetLookupKeyFields("EMPNO");
  self->SetLookupResultField("EMPNO");
  t->Open();
  EXPECT_EQ(self->AsString(), "E0001");
}

// A unique tag on the lookup key holds one record per key: when that one is deleted, a
// later record with the same key still answers.
TEST(Table, ALookupFindsAKeyThatAUniqueTagNoLongerHolds) {
  AnsiString db = EmptyDatabase();
  // The last flag in the tag makes it unique: it keeps one entry per key value, here for the
  // record "first".
  dbf::Table::Create(DirectoryOf(db) + "M.dbf", dbf::Level::IV,
                     {{"K", 'C', 10, 0}, {"R", 'C', 10, 0}}, 0x4D, {{"K", "K", "", false, true}})
      ->Append({std::string("A"), std::string("first")});
  TTable m(nullptr);
  m.SetDatabaseName(db);
  m.SetTableName("M.dbf");
  m.Open();
  // The second record has the same key, so it is stored in the file but gets no entry in the
  // unique tag.
  m.Append();
  m.FieldByName("K")->SetAsString("A");
  m.FieldByName("R")->SetAsString("second");
  m.Post();
  auto lookup = [&] { return m.LookupValue("K", Variant(AnsiString("A")), "R"); };
  EXPECT_EQ(lookup().AsString(), "first");
  m.First();
  // This removes the record that the tag points to. A search through the tag alone would now find
  // nothing for "A", so the lookup has to find the record itself.
  m.Delete();
  ASSERT_FALSE(lookup().IsNull());
  EXPECT_EQ(lookup().AsString(), "second");
}
