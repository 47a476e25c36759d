// Sessions and aliases: the alias test, registration seen by every session, names of
// their own for window sessions, and two sessions on one file.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/db/Register.h"
#include "tests/platform/db/DbTestSupport.h"

using namespace dbtest;

// An alias belongs to no single session: it is added through the form's session and must then be
// found by the default one, without regard to letter case.
TEST(Session, AliasesRegisteredThroughOneSessionServeEverySession) {
  TComponent form(nullptr);
  form.SetName("mainForm");
  auto* session = new TSession(&form);
  session->SetName("Session");
  session->SetAutoSessionName(true);
  session->SetActive(true);

  std::string dir = DirectoryOf(FixtureDatabase());
  EXPECT_FALSE(session->IsAlias("ld_reg_a"));
  // The alias settings come as NAME=value strings. PATH has to give back exactly the directory
  // that the last check of this test compares with.
  session->AddAlias("ld_reg_a", "", {"PATH=" + dir, "DEFAULT DRIVER=dbase"});
  EXPECT_TRUE(session->IsAlias("ld_reg_a"));
  EXPECT_TRUE(DefaultSession().IsAlias("LD_REG_A"));
  // A name already taken is refused even though another session registered it, and an empty name
  // is refused as well.
  EXPECT_THROW(DefaultSession().AddStandardAlias("ld_reg_a", dir, "dbase"), EDBEngineError);
  EXPECT_THROW(DefaultSession().AddStandardAlias("", dir, "dbase"), EDBEngineError);

  // This table names no session, so it finds the alias through the default session.
  TTable t(nullptr);
  t.SetDatabaseName("ld_reg_a");
  t.SetTableName("param.dbf");
  t.Open();
  EXPECT_EQ(t.FieldByName("param")->AsString(), "A0003");
  EXPECT_EQ(t.Database()->Directory(), dir);
}

TEST(Session, AutoSessionNameIsUniqueAndReachesTheOwnersTables) {
  // Both owners have the same name on purpose: a session name built from the owner's name alone
  // would clash, and the second session could not be told from the first.
  TComponent a(nullptr), b(nullptr);
  a.SetName("mainForm");
  b.SetName("mainForm");
  // The tables exist before the sessions, so the generated name has to reach components that their
  // owner already holds.
  auto* ta = new TTable(&a);
  auto* tb = new TTable(&b);
  auto* sa = new TSession(&a);
  auto* sb = new TSession(&b);
  for (TSession* s : {sa, sb}) {
    s->BeginLoading();
    TPropValue on;
    on.kind = TPropValue::Kind::Boolean;
    on.integer = 1;
    // Active arrives before AutoSessionName, while the session has no name yet. The results are
    // checked only after Loaded, when both properties are known.
    EXPECT_TRUE(s->SetProperty("Active", on));
    EXPECT_TRUE(s->SetProperty("AutoSessionName", on));
    s->Loaded();
  }
  EXPECT_FALSE(sa->SessionName().IsEmpty());
  EXPECT_NE(sa->SessionName(), sb->SessionName());
  EXPECT_EQ(ta->SessionName(), sa->SessionName());
  EXPECT_EQ(tb->SessionName(), sb->SessionName());
  EXPECT_EQ(Sessions().FindSession(sa->SessionName()), sa);
  // The empty name and "Default" both lead to the default session, which is why a table without a
  // session name still works.
  EXPECT_EQ(Sessions().FindSession(""), &DefaultSession());
  EXPECT_EQ(Sessions().FindSession("Default"), &DefaultSession());
  // Renaming a session to a name in use must fail, or a search by that name would have two
  // answers.
  EXPECT_THROW(sb->SetSessionName(sa->SessionName()), EDatabaseError);
}

TEST(Session, APostInOneSessionIsReadByATableOpenedAfterItInAnother) {
  AnsiString db = FixtureDatabase();
  TComponent form(nullptr);
  form.SetName("mainForm");
  auto* param = new TTable(&form);
  param->SetName("Tableparam");
  param->SetDatabaseName(db);
  param->SetTableName("param.dbf");
  auto* session = new TSession(&form);
  session->SetAutoSessionName(true);
  session->SetActive(true);
  // The test stops here if the session's name did not reach the table: both tables would then sit
  // in the default session and the rest would prove nothing about two sessions.
  ASSERT_FALSE(param->SessionName().IsEmpty());

  param->Open();
  ASSERT_GT(param->RecordCount(), 0);
  param->First();
  param->Edit();
  // The apostrophe is part of the value and must come back unchanged when the other session reads
  // it.
  param->FieldByName("param")->SetAsString("A'0019");
  param->Post();

  TTable history(nullptr);  // the history window's param table, default session
  history.SetName("Table2");
  history.SetDatabaseName(db);
  history.SetTableName("param.dbf");
  history.Open();
  EXPECT_EQ(history.FieldByName("param")->AsString(), "A'0019");
  EXPECT_NE(param->Database(), history.Database());  // one database per session
}

TEST(Session, MissingSessionIsNamed) {
  AnsiString db = FixtureDatabase();
  TTable t(nullptr);
  t.SetName("t");
  // An unknown session name is accepted when it is set; it is looked up, and reported, when the
  // table opens.
  t.SetSessionName("nosuch_1");
  t.SetDatabaseName(db);
  t.SetTableName("param.dbf");
  // The whole text is compared, so the table's own name does not stand in front of this message.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { t.Open(); }), "Invalid session name nosuch_1");
  EXPECT_FALSE(t.Active());
}

TEST(Register, EveryClassIsKnownToTheLayoutReader) {
  RegisterDbComponents();
  for (const char* name :
       {"TSession", "TTable", "TDataSource", "TStringField", "TDateField", "TFloatField",
        "TIntegerField", "TSmallintField", "TBooleanField", "TMemoField", "TDateTimeField"}) {
    const TComponentFactory* f = FindComponentClass(name);
    ASSERT_NE(f, nullptr) << name;
    // The component is made without an owner, so the test itself has to delete it.
    std::unique_ptr<TComponent> c((*f)(nullptr));
    // Comparing the names catches a factory that is registered under another class's name.
    EXPECT_EQ(std::string(c->ClassName()), name);
  }
}

namespace {
TPropValue Str(const char* s) {
  TPropValue v;
  v.kind = TPropValue::Kind::String;
  v.text = AnsiString::FromUtf8(s);
  return v;
}
// An identifier is an unquoted word of the layout, such as fkLookup or a component's name. Its
// bytes are taken as they are, while Str converts from UTF-8.
TPropValue Ident(const char* s) {
  TPropValue v;
  v.kind = TPropValue::Kind::Ident;
  v.text = s;
  return v;
}
TPropValue Bool(bool b) {
  TPropValue v;
  v.kind = TPropValue::Kind::Boolean;
  v.integer = b;
  return v;
}
}  // namespace

// What the layout reader does with a table, its nested fields and a data source.
TEST(Register, LayoutPropertiesNestedFieldsAndNamesResolvedAfterLoading) {
  AnsiString db = FixtureDatabase();
  TComponent form(nullptr);
  form.SetName("setupForm");
  auto* emp = new TTable(&form);
  auto* key = new TStringField(&form);
  auto* look = new TStringField(&form);
  auto* source = new TDataSource(&form);
  auto* depart = new TTable(&form);
  std::vector<TComponent*> all = {emp, key, look, source, depart};
  // Every component starts loading before the first property is set, so a property may refer to a
  // component that gets its name only later.
  for (TComponent* c : all) c->BeginLoading();
  emp->SetName("Tableemp");
  // Active is set before the database and table names, so the table can open no earlier than
  // Loaded.
  EXPECT_TRUE(emp->SetProperty("Active", Bool(true)));
  EXPECT_TRUE(emp->SetProperty("DatabaseName", Str(db.c_str())));
  EXPECT_TRUE(emp->SetProperty("TableName", Str("employee.dbf")));
  // An unknown property is reported by the return value and does not throw.
  EXPECT_FALSE(emp->SetProperty("NoSuchProperty", Bool(true)));
  key->SetName("TableempDEPARTNO");
  key->SetParentComponent(emp);
  EXPECT_TRUE(key->SetProperty("FieldName", Str("DEPARTNO")));
  EXPECT_TRUE(key->SetProperty("Visible", Bool(false)));
  look->SetName("Tableempdepart");
  look->SetParentComponent(emp);
  EXPECT_TRUE(look->SetProperty("DisplayLabel", Str("部门")));
  EXPECT_TRUE(look->SetProperty("FieldKind", Ident("fkLookup")));
  EXPECT_TRUE(look->SetProperty("FieldName", Str("depart")));
  // No component is called Tabledepart yet; the name is given further down. The reference must be
  // kept as a name until loading ends.
  EXPECT_TRUE(look->SetProperty("LookupDataSet", Ident("Tabledepart")));
  EXPECT_TRUE(look->SetProperty("LookupKeyFields", Str("DEPARTNO")));
  EXPECT_TRUE(look->SetProperty("LookupResultField", Str("DEPARTNO")));
  EXPECT_TRUE(look->SetProperty("KeyFields", Str("DEPARTNO")));
  EXPECT_TRUE(look->SetProperty("Size", [] {
    TPropValue v;
    v.integer = 8;
    return v;
  }()));
  source->SetName("DataSource1");
  EXPECT_TRUE(source->SetProperty("DataSet", Ident("Tableemp")));
  depart->SetName("Tabledepart");
  EXPECT_TRUE(depart->SetProperty("DatabaseName", Str(db.c_str())));
  EXPECT_TRUE(depart->SetProperty("TableName", Str("depart.dbf")));
  // The table emp is first in the list, so its Loaded has to open depart for the lookup before
  // depart's own Loaded has run. Nothing else asks depart to open.
  for (TComponent* c : all) c->Loaded();

  ASSERT_TRUE(emp->Active());
  EXPECT_TRUE(depart->Active());  // opened first by the lookup
  EXPECT_EQ(source->DataSet(), emp);
  // Only the two declared fields count, the invisible one included; the file's other fields are
  // not added.
  EXPECT_EQ(emp->FieldCount(), 2);
  EXPECT_EQ(look->LookupDataSet(), depart);
  // The result field is the key field itself, so the lookup returns the key it matched.
  EXPECT_EQ(look->AsString(), AnsiString::FromUtf8("技术部"));
  // A 10-byte department number shows its first 8 bytes in the 8-wide lookup column.
  emp->Edit();
  // A separate table adds the department, so the lookup through depart must find a record posted
  // after depart was opened.
  TTable d(nullptr);
  d.SetDatabaseName(db);
  d.SetTableName("depart.dbf");
  d.Open();
  d.Append();
  d.FieldByName("DEPARTNO")->SetAsString("D123456789");
  d.Post();
  key->SetAsString("D123456789");
  EXPECT_EQ(key->AsString(), "D123456789");
  EXPECT_EQ(look->AsString(), "D1234567");
  emp->Cancel();
}

TEST(Session, AWindowSessionThatEndsClosesItsTables) {
  AnsiString db = FixtureDatabase();
  // The table has no owner and outlives the form, so it can still be asked for its state after the
  // session is gone.
  TTable t(nullptr);
  t.SetDatabaseName(db);
  t.SetTableName("param.dbf");
  {
    TComponent form(nullptr);
    form.SetName("historyForm");
    auto* s = new TSession(&form);
    s->SetAutoSessionName(true);
    // The form does not own this table, so the generated session name has to be handed over by
    // hand.
    t.SetSessionName(s->SessionName());
    t.Open();
    EXPECT_TRUE(t.Active());
  }
  EXPECT_FALSE(t.Active());
}

// Directories and table names are text (code page 936), as the program's path helpers
// give them; on disk they are spelled in UTF-8, and messages name them as text again.
TEST(Session, ChineseDirectoryAndTableNamesReachTheirFiles) {
  namespace fs = std::filesystem;
  // The final slash is needed: file names are appended directly to this string.
  std::string dir = DirectoryOf(EmptyDatabase()) + "资产 数据/";
  fs::create_directories(dir);
  fs::copy_file(fs::path(LD_SOURCE_DIR) / "tests/fixtures/tdbf/asset-level4/param.dbf",
                dir + "参数.dbf");
  DefaultSession().AddStandardAlias("ld_cn_dir", U(dir.c_str()), "dbase");

  TTable t(nullptr);
  t.SetName("Table2");
  t.SetDatabaseName("ld_cn_dir");
  t.SetTableName(U("参数.dbf"));
  t.Open();
  EXPECT_EQ(Text(&t, "param"), "A0003");
  EXPECT_EQ(t.Database()->Directory(), dir);

  TTable missing(nullptr);
  missing.SetDatabaseName("ld_cn_dir");
  missing.SetTableName(U("资产.dbf"));
  std::string message = MessageOf<EDBEngineError>([&] { missing.Open(); });
  // The message must name the full path of the file, directory included.
  EXPECT_NE(message.find(dir + "资产.dbf"), std::string::npos) << message;

  TTable other(nullptr);
  other.SetDatabaseName("ld_cn_dir");
  other.SetTableName(U("参数.dbf"));
  other.Open();
  // This edit locks the record, so the same record is refused to the other table. The refusal must
  // begin with the file's path.
  t.Edit();
  message = MessageOf<EDBEngineError>([&] { other.Edit(); });
  EXPECT_EQ(message.rfind(dir + "参数.dbf: ", 0), 0u) << message;
  t.Cancel();

  // A directory handed over in the file system's spelling is taken as it stands.
  DefaultSession().AddStandardAlias("ld_cn_raw", AnsiString(dir), "dbase");
  EXPECT_EQ(DefaultSession().OpenDatabase("ld_cn_raw")->Directory(), dir);
}
