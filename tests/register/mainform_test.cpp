// The main window over the sample database: the type tree and its filter, the window
// openers, the hand-off to the maintenance history. The alias "asset" of the test process points at
// one folder, which each test fills with a fresh sample database before it creates its main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "about/About.h"
#include "history/AssetHistory.h"
#include "masterdata/DataSetup.h"
#include "platform/db/Field.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbf/Engine.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TreeView.h"
#include "register/AssetMain.h"
#include "tests/platform/vcl/ModalAnswer.h"
#include "tests/register/SampleAlias.h"
#include "tools/dbftool/AssetTables.h"

namespace {

AnsiString U(const char* utf8) { return AnsiString::FromUtf8(utf8); }

using registertest::AliasFolder;

// Appends a record of texts (UTF-8, "" for blank) to a table of the alias folder.
void Append(const char* file, const std::vector<std::string>& texts) {
  // The table is opened through a handle of its own that closes on return, so a test can also call
  // this while a window is open, as another program would write to the file.
  auto t = dbf::Table::Open(AliasFolder() + file);
  std::vector<dbf::Value> values(t->fields().size());
  // Text i goes to field i of the file and fields past the end of the list keep their default
  // value: {"Q0001", "引号", "a'b"} fills the number, the name and the type of an asset. The list
  // may not be longer than the table's fields, as values is indexed without a check.
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (!texts[i].empty()) values[i] = rtl::Utf8ToCp936(texts[i]);
  t->Append(values);
}

class MainFormTest : public ::testing::Test {
 protected:
  // The folder is filled before any window exists, because the main window opens its tables while
  // it is created.
  void SetUp() override {
    FreshSample();
    app_ = std::make_unique<TApplication>();
    app_->SetTitle("Zentavo Computer Asset Management System");
  }
  // The window goes before the application object it runs under. A test that has already deleted
  // its window must have set form_ to null, which makes the delete here a no-op. The global
  // variables are cleared because they would carry stale pointers into the next test, and some
  // tests expect historyForm to be null without resetting it.
  void TearDown() override {
    delete form_;
    app_.reset();
    mainForm = nullptr;
    setupForm = nullptr;
    historyForm = nullptr;
    aboutForm = nullptr;
  }
  // ASSERT_EQ needs a function returning void, and a failure leaves just this function. When that
  // happens within SetUp, gtest skips the test body.
  static void FreshSample() { ASSERT_EQ(registertest::FreshSample(), 0); }
  // Keeps the window in form_, which Root, Type and ShownTypes read and TearDown deletes. A test
  // that creates several windows in a loop has to delete form_ and null it before the next call,
  // since the pointer is overwritten here.
  TmainForm* Create() { return form_ = registertest::CreateMainForm(); }
  TTreeNode* Root() { return form_->TreeView1->Items()->GetFirstNode(); }
  // The first type node with the text.
  TTreeNode* Type(const char* text) {
    // Walks the direct children of the root in tree order and stops at the first match, so a
    // second node with the same text has to be reached by its index. The root itself is not
    // searched.
    for (TTreeNode* n = Root()->getFirstChild(); n; n = n->getNextSibling())
      if (n->Text() == U(text)) return n;
    return nullptr;
  }
  // The TYPE of every asset the asset table shows, in its order.
  std::vector<std::string> ShownTypes() {
    std::vector<std::string> types;
    TTable* t = form_->Table1;
    // The walk respects the filter in force and leaves the table at its end. A test that checks
    // which record a selection made current must read that before calling this.
    for (t->First(); !t->Eof(); t->Next())
      types.push_back(t->FieldByName("TYPE")->AsString().ToUtf8());
    return types;
  }

  std::unique_ptr<TApplication> app_;
  TmainForm* form_ = nullptr;
};

// Makes the asset current, as a click on its row does.
void GoTo(TTable* t, const char* assetNo) {
  // Searches just the records that the current filter lets through and returns with the table on
  // the match. Without a match the test is marked as failed but goes on, with the table at its
  // end.
  for (t->First(); !t->Eof(); t->Next())
    if (t->FieldByName("ASSETNO")->AsString() == U(assetNo)) return;
  ADD_FAILURE() << "no asset " << assetNo;
}

TEST_F(MainFormTest, TheTreeListsTheTypesInTheirTableOrderUnderTheRoot) {
  // A blank type in between is left out; the types after it still come.
  Append("assettype.DBF", {""});
  Append("assettype.DBF", {"计算机"});
  ModalAnswer boxes;
  TmainForm* f = Create();
  EXPECT_EQ(boxes.Seen().count, 0) << boxes.Seen().text;
  TTreeNodes* items = f->TreeView1->Items();
  // The root, the ten types of the sample and the appended 计算机 make 12. The repeated type gets a
  // second node, while the blank one gets none.
  ASSERT_EQ(items->Count(), 12);
  TTreeNode* root = items->GetFirstNode();
  EXPECT_EQ(root->Text(), U("资产管理"));
  EXPECT_EQ(root->Level(), 0);
  std::string children;
  for (TTreeNode* n = root->getFirstChild(); n; n = n->getNextSibling())
    children += n->Text().ToUtf8() + " ";
  EXPECT_EQ(children,
            "计算机 显示器 打印机 笔记本 服务器 网络设备 扫描仪 投影仪 复印机 存储设备 计算机 ");
  // Nothing is selected or opened by the program, and every asset shows.
  EXPECT_EQ(f->TreeView1->Selected(), nullptr);
  EXPECT_FALSE(root->Expanded());
  EXPECT_EQ(f->Table1->RecordCount(), 36);
  for (TTable* t : {f->Table1, f->Table2, f->Table3, f->Tabledepart, f->Tableemp})
    EXPECT_TRUE(t->Active()) << t->Name().ToUtf8();
  // The parameter table stays closed until a double click hands an asset over. Other tests rely on
  // this: a Tableparam that is still closed shows that no hand-off began.
  EXPECT_FALSE(f->Tableparam->Active());
}

TEST_F(MainFormTest, TheAssetGridShowsTheElevenVisibleFieldsUnderTheirLabelsWithLookups) {
  TmainForm* f = Create();
  std::string titles;
  for (int i = 0; i < f->DBGrid1->FieldCount(); ++i)
    titles += f->DBGrid1->Fields(i)->DisplayLabel().ToUtf8() + "|";
  EXPECT_EQ(titles, "类型|资产号|名称|部门|员工|地点|购买日期|状态|供应商名称|描述说明|价格|");
  // Columns count from 0, so the eleven fields are 0 to 10 and index 11 is the first one past the
  // end, for which the grid returns null.
  EXPECT_EQ(f->DBGrid1->Fields(11), nullptr);
  GoTo(f->Table1, "A0001");
  std::string row;
  for (int i = 0; i < f->DBGrid1->FieldCount(); ++i)
    row += f->DBGrid1->Fields(i)->DisplayText().ToUtf8() + "|";
  // The date column (position 6) shows in the system's short date format.
  const std::string date = f->Table1INDATE->DisplayText().ToUtf8();
  EXPECT_EQ(row, "计算机|A0001|联想台式机|技术部|王伟|三楼|" + date +
                     "|在用|联想集团|启天M428 i5/8G/256G|4599|");
  // The expected row takes its date from the same field as the grid, so an empty date would match
  // on both sides. This check rules that out.
  EXPECT_FALSE(date.empty());
}

TEST_F(MainFormTest, AnEmptyTypeTableGivesTheRootAlone) {
  std::filesystem::remove(AliasFolder() + "assettype.DBF");
  // The new file has the fields of the sample's table and no records, so the window can still open
  // it and the lack of types is the one difference.
  dbf::Table::Create(AliasFolder() + "assettype.DBF", dbf::Level::IV,
                     dbftool::AssetTable("assettype.DBF").fields);
  ModalAnswer boxes;
  TmainForm* f = Create();
  EXPECT_EQ(boxes.Seen().count, 0);
  ASSERT_EQ(f->TreeView1->Items()->Count(), 1);
  EXPECT_EQ(f->TreeView1->Items()->GetFirstNode()->Text(), U("资产管理"));
}

TEST_F(MainFormTest, SelectingATypeShowsItsAssetsAndTheRootShowsAll) {
  Append("assettype.DBF", {"a'b"});
  Append("assettype.DBF", {"计算*"});
  Append("assettype.DBF", {"资产管理"});
  Append("assettype.DBF", {"空类型"});
  Append("assettype.DBF", {"*"});
  Append("assettype.DBF", {"打印机"});
  Append("ASSET.dbf", {"Q0001", "引号", "a'b"});
  Append("ASSET.dbf", {"Q0002", "计算器", "计算器"});
  Append("ASSET.dbf", {"Q0003", "小写", "a'B"});
  Append("ASSET.dbf", {"Q0004", "星号", "*"});
  Append("ASSET.dbf", {"Q0005", "星号开头", "*号"});
  TmainForm* f = Create();
  struct Case {
    const char* node;
    const char* filter;
    // A multiset leaves the order of the assets open but still counts duplicates, so four printers
    // must show up as four.
    std::multiset<std::string> types;
  };
  const std::multiset<std::string> computers{"计算机", "计算机", "计算机",
                                             "计算机", "计算机", "计算机"};
  std::multiset<std::string> prefix = computers;
  prefix.insert("计算器");
  // The cases pin the rules of the filter text. A quote inside a type is doubled, and case counts,
  // so a'B of Q0003 does not match a'b. A trailing * matches a prefix: 计算* gives the six computers
  // and the 计算器 of Q0002, seven in all. A lone * finds Q0004 but not the *号 of Q0005.
  const Case cases[] = {
      {"打印机", "type='打印机'", {"打印机", "打印机", "打印机", "打印机"}},
      {"a'b", "type='a''b'", {"a'b"}},
      {"计算*", "type='计算*'", prefix},
      {"空类型", "type='空类型'", {}},
      {"*", "type='*'", {"*"}},  // "*" alone is no prefix
      {"计算机", "type='计算机'", computers},
  };
  for (const Case& c : cases) {
    TTreeNode* node = Type(c.node);
    ASSERT_NE(node, nullptr) << c.node;
    f->TreeView1->SetSelected(node);
    EXPECT_TRUE(f->Table1->Filtered()) << c.node;
    EXPECT_EQ(f->Table1->Filter(), U(c.filter)) << c.node;
    const std::vector<std::string> shown = ShownTypes();
    EXPECT_EQ(std::multiset<std::string>(shown.begin(), shown.end()), c.types) << c.node;
  }
  // The second node of a doubled type is a node of its own that shows the same assets.
  TTreeNode* twin = Root()->Item(Root()->Count() - 1);
  ASSERT_EQ(twin->Text(), U("打印机"));
  ASSERT_NE(twin, Type("打印机"));
  f->TreeView1->SetSelected(Type("打印机"));
  const std::vector<std::string> printers = ShownTypes();
  // Moves off the first printer, so that finding the table there afterwards can only be the effect
  // of selecting the twin.
  f->Table1->Last();
  f->TreeView1->SetSelected(twin);
  // Its selection is a change: the table is back on its first printer.
  const AnsiString current = f->Table1ASSETNO->AsString();
  f->Table1->First();
  EXPECT_EQ(f->Table1ASSETNO->AsString(), current);
  EXPECT_EQ(ShownTypes(), printers);
  // The root, and a type node that reads like it, switch the filter off: every asset shows,
  // from the first one.
  for (TTreeNode* node : {Root(), Type("打印机"), Type("资产管理")}) {
    f->TreeView1->SetSelected(node);
    // The printers stand between the other two nodes just to switch a filter on again. Without
    // them the node that reads like the root would be selected with the filter already off, and
    // the checks below would show nothing about it.
    if (node == Type("打印机")) continue;
    EXPECT_FALSE(f->Table1->Filtered());
    // The 36 assets of the sample and the five appended above.
    EXPECT_EQ(f->Table1->RecordCount(), 41);
    const int current = f->Table1->RecNo();
    f->Table1->First();
    EXPECT_EQ(f->Table1->RecNo(), current);
  }
}

// The live assets of ASSET.dbf as the file holds them: number -> name.
std::map<std::string, std::string> AssetFile() {
  // Reads through a separate handle, so the result is what has reached the file and not what
  // Table1 holds in an edit that is not posted yet.
  auto t = dbf::Table::Open(AliasFolder() + "ASSET.dbf", dbf::OpenMode::ReadOnly);
  std::map<std::string, std::string> assets;
  // Record numbers start at 1, and the count includes records marked as deleted, which is why they
  // are skipped one by one.
  for (std::uint32_t i = 1; i <= t->RecordCount(); ++i) {
    const dbf::Record r = t->Read(i);
    if (r.deleted) continue;
    auto text = [&](int field) {
      // A field that holds no string, such as one never filled, yields a null pointer here and is
      // reported as an empty text.
      const auto* s = std::get_if<std::string>(&r.values[static_cast<std::size_t>(field)]);
      return s ? rtl::Cp936ToUtf8(*s) : std::string();
    };
    // Fields 0 and 1 are the number and the name. Assets sharing a number would collapse into one
    // entry, so comparisons with this map need distinct numbers in the test data.
    assets[text(0)] = text(1);
  }
  return assets;
}

TEST_F(MainFormTest, TheTypeTreeHasTheSettingsOfItsLayout) {
  TmainForm* f = Create();
  TTreeView* tree = f->TreeView1;
  EXPECT_TRUE(tree->AutoExpand());
  EXPECT_TRUE(tree->ReadOnly());
  EXPECT_EQ(tree->Indent(), 19);
  EXPECT_TRUE(tree->ShowLines());
  EXPECT_TRUE(tree->ShowButtons());
  EXPECT_TRUE(tree->ShowRoot());
  EXPECT_TRUE(tree->HideSelection());
  EXPECT_EQ(tree->SortType(), stNone);
  EXPECT_TRUE(static_cast<bool>(tree->OnChange));
  EXPECT_EQ(tree->Width(), 209);
}

TEST_F(MainFormTest, MovingThroughTheTreeWithTheKeyboardFiltersAtEveryStep) {
  TmainForm* f = Create();
  f->Show();
  // The window system activates a window some time after Show, and keyboard focus is given only in
  // an active window, so the key presses below have to wait for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(f->Widget()->window()));
  QWidget* tree = f->TreeView1->Widget();
  ASSERT_EQ(QApplication::focusWidget(), tree);
  // The first focus has selected the root, which shows every asset.
  ASSERT_EQ(f->TreeView1->Selected(), Root());
  EXPECT_FALSE(f->Table1->Filtered());
  struct Step {
    Qt::Key key;
    const char* node;
    std::size_t assets;
  };
  // Each step starts from the node the one before it reached. Three times Down and one Up end on
  // 显示器, End jumps to the last type, Home returns to the root with all 36 assets, and the last
  // Down lands on 计算机 again.
  const Step steps[] = {
      {Qt::Key_Down, "计算机", 6}, {Qt::Key_Down, "显示器", 4},  {Qt::Key_Down, "打印机", 4},
      {Qt::Key_Up, "显示器", 4},   {Qt::Key_End, "存储设备", 3}, {Qt::Key_Home, "资产管理", 36},
      {Qt::Key_Down, "计算机", 6},
  };
  for (const Step& s : steps) {
    QTest::keyClick(tree, s.key);
    ASSERT_NE(f->TreeView1->Selected(), nullptr) << s.node;
    EXPECT_EQ(f->TreeView1->Selected()->Text(), U(s.node));
    const std::vector<std::string> shown = ShownTypes();
    EXPECT_EQ(shown.size(), s.assets) << s.node;
    if (f->TreeView1->Selected() == Root()) {
      EXPECT_FALSE(f->Table1->Filtered());
    } else {
      // As sets, the shown types collapse to one entry if they are all alike, so this checks that
      // no asset of another type is left in the grid; the count was checked above.
      EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), std::set<std::string>{s.node})
          << s.node;
    }
  }
}

TEST_F(MainFormTest, TabGoesFromTheTreeToTheBannersButtonsWhileShownAndThenToTheGrid) {
  TmainForm* f = Create();
  f->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f->Widget()->window()));
  const std::vector<TWinControl*> withButtons = {f->Button1, f->Button2, f->DBGrid1};
  const std::vector<TWinControl*> withPicture = {f->DBGrid1};
  // The first pass runs with the buttons visible and the second with the picture in their place.
  // Comparing addresses tells the passes apart, and the tick at the end of the body switches from
  // one to the other.
  for (const auto* expected : {&withButtons, &withPicture}) {
    ASSERT_EQ(f->Button1->Widget()->isVisible(), expected == &withButtons);
    f->TreeView1->SetFocus();
    for (TWinControl* next : *expected) {
      // The key goes to whichever widget has the focus at that moment, so the list is a chain:
      // each Tab starts from the control the previous one reached.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_TRUE(next->Focused()) << next->Name().ToUtf8();
    }
    f->Timer1Timer(nullptr);  // the banner shows its picture instead of the buttons
  }
}

TEST_F(MainFormTest, SelectingTheRootWithoutAFilterReReadsTheTableFromTheFirstAsset) {
  TmainForm* f = Create();
  // Leaves the first asset, so that the return to it after the selection is visible.
  GoTo(f->Table1, "A0010");
  // Another program renames an asset and adds one.
  {
    auto t = dbf::Table::Open(AliasFolder() + "ASSET.dbf");
    dbf::Record r = t->Read(1);
    r.values[1] = rtl::Utf8ToCp936("改名");
    t->Update(1, r.values);
  }
  Append("ASSET.dbf", {"N0001", "新资产", "打印机"});
  f->TreeView1->SetSelected(Root());
  EXPECT_FALSE(f->Table1->Filtered());
  // Taken before the walk below moves the table; going back to the first record must then give the
  // same number.
  const int current = f->Table1->RecNo();
  std::map<std::string, std::string> shown;
  for (f->Table1->First(); !f->Table1->Eof(); f->Table1->Next())
    shown[f->Table1ASSETNO->AsString().ToUtf8()] = f->Table1NAME->AsString().ToUtf8();
  f->Table1->First();
  EXPECT_EQ(f->Table1->RecNo(), current);
  EXPECT_EQ(shown, AssetFile());
  EXPECT_EQ(shown.size(), 37u);
}

TEST_F(MainFormTest, ANodeSelectedWhileARowIsEditedPostsItWhenChangedAndDropsItOtherwise) {
  struct Case {
    const char* what;
    std::function<void(TmainForm*)> edit;
    bool posted;
  };
  const Case cases[] = {
      {"typed into a cell of the grid",
       [](TmainForm* f) {
         QWidget* grid = f->DBGrid1->Widget();
         grid->setFocus();
         f->DBGrid1->SetSelectedIndex(2);  // NAME
         // The focus widget is looked up again for each key, because typing in a cell can open an
         // editor that takes the focus from the grid.
         for (char c : std::string("x1")) QTest::keyClick(QApplication::focusWidget(), c);
       },
       true},
      {"edited and changed",
       [](TmainForm* f) {
         f->Table1->Edit();
         f->Table1NAME->SetAsString("x1");
       },
       true},
      {"edited, unchanged", [](TmainForm* f) { f->Table1->Edit(); }, false},
      {"inserted and filled",
       [](TmainForm* f) {
         f->Table1->Insert();
         f->Table1ASSETNO->SetAsString("N0001");
         f->Table1NAME->SetAsString("x1");
       },
       true},
      {"inserted, nothing typed", [](TmainForm* f) { f->Table1->Insert(); }, false},
  };
  for (const Case& c : cases) {
    // Earlier cases may have posted a row, so each one starts from a new sample. The expected
    // contents are read before the window exists.
    FreshSample();
    std::map<std::string, std::string> expected = AssetFile();
    TmainForm* f = Create();
    f->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f->Widget()->window()));
    GoTo(f->Table1, "A0001");
    c.edit(f);
    EXPECT_NE(f->Table1->State(), dsBrowse) << c.what;
    // Read now, because the selection below posts or drops the row and moves the table. It is
    // A0001 for the edits and N0001 for the filled new row; for an empty new row it is not used.
    const AnsiString number = f->Table1ASSETNO->AsString();
    // A click on a type node, as the user selects it.
    TTreeNode* node = Type("打印机");
    // A node under a collapsed parent has no rectangle on the screen, so the root is opened before
    // the click position is asked for.
    Root()->Expand(false);
    QWidget* tree = f->TreeView1->Widget();
    const QRect r = static_cast<QTreeWidget*>(tree)->visualItemRect(f->TreeView1->ItemOf(node));
    // The rectangle is in the coordinates of the viewport, which is also the widget that receives
    // mouse events in a Qt scroll area.
    QTest::mouseClick(static_cast<QTreeWidget*>(tree)->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(f->TreeView1->Selected(), node) << c.what;
    EXPECT_EQ(f->Table1->State(), dsBrowse) << c.what;
    EXPECT_EQ(f->Table1->Filter(), U("type='打印机'")) << c.what;
    // Replaces the name of an existing asset or adds the entry of a new one. The posted cases all
    // leave x1 as the name, which lets one line serve them.
    if (c.posted) expected[number.ToUtf8()] = "x1";
    EXPECT_EQ(AssetFile(), expected) << c.what;
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(MainFormTest, APostThatFailsDuringTheFilterShowsTheMessageAndKeepsTheTablesFilter) {
  TmainForm* f = Create();
  f->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f->Widget()->window()));
  f->TreeView1->SetSelected(Type("打印机"));
  const std::map<std::string, std::string> before = AssetFile();
  // A price wider than the file's field cannot be written.
  f->Table1->Edit();
  // With two decimals this is 1000000000000.00, 16 characters for a field of 12, so the post
  // triggered by the selection below has to fail.
  f->Table1PRICE->SetAsFloat(1e12);
  TTreeNode* node = Type("显示器");
  auto* tree = static_cast<QTreeWidget*>(f->TreeView1->Widget());
  {
    ModalAnswer boxes;
    const QRect r = tree->visualItemRect(f->TreeView1->ItemOf(node));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(boxes.Seen().count, 1);
    EXPECT_EQ(boxes.Seen().text,
              AliasFolder() +
                  "ASSET.dbf: field PRICE: the number 1000000000000.00 does not fit in 12 "
                  "characters.");
    EXPECT_EQ(boxes.Seen().caption, "Zentavo Computer Asset Management System");
  }
  // The tree and the table differ after the failure: the tree is already on the new node, while
  // the table keeps the old filter and the unsaved row with its value.
  EXPECT_EQ(f->TreeView1->Selected(), node);
  EXPECT_EQ(f->Table1->Filter(), U("type='打印机'"));
  EXPECT_TRUE(f->Table1->Filtered());
  EXPECT_EQ(f->Table1->State(), dsEdit);
  EXPECT_EQ(f->Table1PRICE->AsFloat(), 1e12);
  EXPECT_EQ(AssetFile(), before);
  // Once the row is put right, the next selection filters.
  f->Table1->Cancel();
  f->TreeView1->SetSelected(Type("计算机"));
  EXPECT_EQ(f->Table1->Filter(), U("type='计算机'"));
}

TEST_F(MainFormTest, EachOpenerMakesANewWindowOwnedByTheMainWindowAndTheVariableFollows) {
  TmainForm* f = Create();
  struct Case {
    TMenuItem* item;
    // A function and not a stored pointer, because each click puts a new window into the global
    // variable.
    std::function<TForm*()> variable;
    const char* className;
  };
  const Case cases[] = {
      {f->setup, [] { return setupForm; }, "TsetupForm"},
      {f->repair, [] { return historyForm; }, "ThistoryForm"},
      {f->N4, [] { return aboutForm; }, "TaboutForm"},
  };
  for (const Case& c : cases) {
    c.item->Click();
    TForm* first = c.variable();
    c.item->Click();
    TForm* second = c.variable();
    ASSERT_NE(first, nullptr) << c.className;
    ASSERT_NE(second, nullptr) << c.className;
    EXPECT_NE(first, second) << c.className;
    // The first window is checked again after the second has opened: it must still be visible and
    // owned, not replaced.
    for (TForm* w : {first, second}) {
      EXPECT_STREQ(w->ClassName(), c.className);
      EXPECT_EQ(w->Owner(), f) << c.className;
      EXPECT_TRUE(w->Widget()->isVisible()) << c.className;
    }
  }
}

TEST_F(MainFormTest, AnOpenerThatFailsLeavesTheVariableAndShowsTheError) {
  TmainForm* f = Create();
  f->setup->Click();
  // The first click succeeds so that the variable holds a window; a failed opener that set it to
  // null would then be noticed.
  TsetupForm* before = setupForm;
  const int owned = f->ComponentCount();
  const std::string layout = vcl_detail::ReadLayoutResource(":/layouts/datasetup.dfm");
  // The unknown class makes reading the layout fail after creation of the window has begun. The
  // override stays in force beyond this window, so the text read above has to be put back before
  // the test ends.
  OverrideLayoutResource(":/layouts/datasetup.dfm",
                         "object setupForm: TsetupForm\n  object X: TNoSuchClass\n  end\nend\n");
  {
    ModalAnswer boxes;
    f->setup->Click();
    EXPECT_EQ(boxes.Seen().count, 1);
    EXPECT_EQ(boxes.Seen().text, "Class TNoSuchClass not found.");
    EXPECT_EQ(boxes.Seen().caption, "Zentavo Computer Asset Management System");
  }
  OverrideLayoutResource(":/layouts/datasetup.dfm", layout);
  EXPECT_EQ(setupForm, before);
  // The half-built window must not remain among the components of the main window.
  EXPECT_EQ(f->ComponentCount(), owned);
}

// The first record's param and the number of records of param.dbf, as the file holds them.
std::pair<std::string, int> ParamFile() {
  auto t = dbf::Table::Open(AliasFolder() + "param.dbf", dbf::OpenMode::ReadOnly);
  int live = 0;
  // The two placeholders keep different outcomes apart in a failure message: "(none)" means no
  // live record at all, "(blank)" a first live record without a text.
  std::string first = "(none)";
  for (std::uint32_t i = 1; i <= t->RecordCount(); ++i) {
    const dbf::Record r = t->Read(i);
    if (r.deleted) continue;
    if (live++ == 0) {
      const auto* s = std::get_if<std::string>(&r.values[0]);
      first = s ? rtl::Cp936ToUtf8(*s) : "(blank)";
    }
  }
  return {first, live};
}

// The sample holds one record with A0001. Without it the hand-off has to add the record itself
// instead of overwriting one.
void EmptyParamFile() {
  std::filesystem::remove(AliasFolder() + "param.dbf");
  dbf::Table::Create(AliasFolder() + "param.dbf", dbf::Level::IV,
                     dbftool::AssetTable("param.dbf").fields);
}

TEST_F(MainFormTest, TheHandOffStoresTheAssetNumberInTheFirstParamRecordAndOpensAHistory) {
  EmptyParamFile();
  Append("ASSET.dbf", {"Q'01", "引号", "计算机"});
  TmainForm* f = Create();
  std::vector<ThistoryForm*> windows;
  for (const char* asset : {"A0003", "A0012", "Q'01"}) {
    GoTo(f->Table1, asset);
    const int current = f->Table1->RecNo();
    f->DBGrid1DblClick(f->DBGrid1);
    // One record, overwritten each time, holding the number as it stands.
    EXPECT_EQ(ParamFile(), std::make_pair(std::string(asset), 1)) << asset;
    ASSERT_NE(historyForm, nullptr);
    EXPECT_EQ(historyForm->Owner(), f);
    EXPECT_TRUE(historyForm->Widget()->isVisible());
    // The earlier windows are still open, so a new one cannot have the address of an old one.
    for (ThistoryForm* w : windows) EXPECT_NE(w, historyForm);
    windows.push_back(historyForm);
    // The asset table stays where it was.
    EXPECT_EQ(f->Table1->RecNo(), current);
    EXPECT_EQ(f->Table1->State(), dsBrowse);
  }
  EXPECT_TRUE(f->Tableparam->Active());
  // Each history window lists its own asset's maintenance records.
  const std::vector<std::vector<std::string>> listed = {{"A0003", "A0003"}, {"A0012", "A0012"}, {}};
  // Checked after all three hand-offs, when the parameter record already holds Q'01. The first two
  // windows must still list their own assets, so they may not follow the record. Q'01 has no
  // maintenance records, hence the empty list.
  for (std::size_t i = 0; i < windows.size(); ++i) {
    std::vector<std::string> numbers;
    TTable* h = windows[i]->Table1;
    for (h->First(); !h->Eof(); h->Next())
      numbers.push_back(h->FieldByName("ASSETNO")->AsString().ToUtf8());
    EXPECT_EQ(numbers, listed[i]) << i;
  }
}

TEST_F(MainFormTest, TheHandOffOverwritesOnlyTheFirstOfSeveralParamRecords) {
  Append("param.dbf", {"A0002"});
  TmainForm* f = Create();
  GoTo(f->Table1, "A0005");
  f->DBGrid1DblClick(f->DBGrid1);
  // The sample's A0001 is overwritten and the appended record stays, so there are still two.
  EXPECT_EQ(ParamFile(), std::make_pair(std::string("A0005"), 2));
  auto t = dbf::Table::Open(AliasFolder() + "param.dbf", dbf::OpenMode::ReadOnly);
  EXPECT_EQ(std::get<std::string>(t->Read(2).values[0]), "A0002");
}

// A post of the param record that the file system refuses (the file may not grow) drops
// the change: the next hand-off writes the one record, not a second one behind it.
TEST_F(MainFormTest, AFailedPostOfTheHandOffLeavesNothingPending) {
  EmptyParamFile();
  TmainForm* f = Create();
  GoTo(f->Table1, "A0003");
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error that the engine can report.
  auto sig = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // The limit is the current size of the file, so adding a record is refused. It applies to the
  // whole process and has to be restored before other files are written.
  small.rlim_cur = std::filesystem::file_size(AliasFolder() + "param.dbf");
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The handler is called directly, so the exception arrives here and not in a message box. EXPECT
  // lets the test go on after a failure, so the limit and the signal handler are put back in
  // either case.
  EXPECT_THROW(f->DBGrid1DblClick(f->DBGrid1), EDBEngineError);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, sig);
  EXPECT_EQ(f->Tableparam->State(), dsBrowse);
  EXPECT_EQ(historyForm, nullptr);
  GoTo(f->Table1, "A0005");
  f->DBGrid1DblClick(f->DBGrid1);
  EXPECT_EQ(ParamFile(), std::make_pair(std::string("A0005"), 1));
}

TEST_F(MainFormTest, WithoutAnAssetToHandOverTheDoubleClickDoesNothing) {
  struct Case {
    const char* what;
    std::function<void(TmainForm*)> before;
  };
  const Case cases[] = {
      {"asset table closed", [](TmainForm* f) { f->Table1->Close(); }},
      {"a type without assets",
       [](TmainForm* f) {
         f->Table1->SetFilter("type='none'");
         f->Table1->SetFiltered(true);
       }},
  };
  for (const Case& c : cases) {
    TmainForm* f = Create();
    c.before(f);
    historyForm = nullptr;
    f->DBGrid1DblClick(f->DBGrid1);
    EXPECT_EQ(historyForm, nullptr) << c.what;
    // The check for an asset comes before the parameter table is opened, so both the table and the
    // sample's A0001 stay untouched.
    EXPECT_FALSE(f->Tableparam->Active()) << c.what;
    EXPECT_EQ(ParamFile(), std::make_pair(std::string("A0001"), 1)) << c.what;
    delete form_;
    form_ = nullptr;
  }
}

// Another process that holds the lock of the first record of a table until it is let go.
class RecordLockHolder {
 public:
  // Forks a child that opens the table, locks record 1 and then reports with one byte. The parent
  // reads that byte before it returns, so the lock is in place when construction is done. The
  // child then waits on the second pipe until the destructor writes to it.
  explicit RecordLockHolder(const std::string& file) {
    EXPECT_EQ(::pipe(locked_), 0);
    EXPECT_EQ(::pipe(release_), 0);
    // Empties the stdio buffers, so that the child does not start with a copy of output still
    // pending in the parent.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      int rc = 1;
      try {
        auto t = dbf::Table::Open(file);
        t->LockRecord(1);
        rc = ::write(locked_[1], "x", 1) == 1 ? 0 : 1;
        char c;
        (void)!::read(release_[0], &c, 1);
      } catch (...) {
      }
      ::_exit(rc);
    }
    char c = 0;
    EXPECT_EQ(::read(locked_[0], &c, 1), 1) << "the lock was not taken";
  }
  // The byte ends the child's wait, and the child closes the table and exits. Waiting for that
  // exit means the lock is gone once the destructor returns, which the test needs for its second
  // double click.
  ~RecordLockHolder() {
    (void)!::write(release_[1], "x", 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    for (int fd : {locked_[0], locked_[1], release_[0], release_[1]}) ::close(fd);
  }

 private:
  pid_t pid_ = -1;
  // In both pipes index 0 is the reading end and index 1 the writing end. The child writes to
  // locked_ and the parent to release_.
  int locked_[2] = {-1, -1};
  int release_[2] = {-1, -1};
};

TEST_F(MainFormTest, AParamFileMissingOrLockedShowsTheMessageAndOpensNoWindow) {
  const std::string param = AliasFolder() + "param.dbf";
  struct Case {
    const char* what;
    // What a case must keep in place is returned as a shared_ptr<void>, which still destroys the
    // real type correctly. The missing file needs nothing held and returns null.
    std::function<std::shared_ptr<void>()> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"missing",
       [&] {
         std::filesystem::remove(param);
         return std::shared_ptr<void>();
       },
       param + ": cannot open: No such file or directory."},
      {"its record locked by another process",
       [&] { return std::make_shared<RecordLockHolder>(param); },
       param + ": record 1 is locked by another user."},
  };
  for (const Case& c : cases) {
    FreshSample();
    TmainForm* f = Create();
    f->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f->Widget()->window()));
    // Arranged after the window is created: Tableparam is still closed then, so the missing or
    // locked file is first met by the double click.
    std::shared_ptr<void> held = c.arrange();
    historyForm = nullptr;
    const QRect cell = f->DBGrid1->CellRect(1, 1);
    {
      ModalAnswer boxes;
      QTest::mouseDClick(f->DBGrid1->Widget(), Qt::LeftButton, {}, cell.center());
      EXPECT_EQ(boxes.Seen().count, 1) << c.what;
      EXPECT_EQ(boxes.Seen().text, c.message) << c.what;
    }
    EXPECT_EQ(historyForm, nullptr) << c.what;
    EXPECT_NE(f->Tableparam->State(), dsEdit) << c.what;
    // The case with the removed file ends here, as there is no record to read and nothing to let
    // go.
    if (std::filesystem::exists(param)) {
      EXPECT_EQ(ParamFile(), std::make_pair(std::string("A0001"), 1)) << c.what;
      // Once the other process lets go, the next double click hands the asset over.
      held.reset();
      QTest::mouseDClick(f->DBGrid1->Widget(), Qt::LeftButton, {}, cell.center());
      EXPECT_NE(historyForm, nullptr) << c.what;
      EXPECT_EQ(ParamFile(), std::make_pair(f->Table1ASSETNO->AsString().ToUtf8(), 1)) << c.what;
    }
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(MainFormTest, ADoubleClickOnARowInEditingHandsOverTheNumberItShowsAndLeavesTheRow) {
  struct Case {
    const char* what;
    bool insert;         // a new row (Insert), else the first asset
    const char* typed;   // into the number's cell ("" for nothing)
    bool enter;          // Enter after typing: the text is in the field
    const char* handed;  // nullptr: nothing handed over, no window
  };
  const Case cases[] = {
      {"a new row, its number in the open editor", true, "N0009", false, "N0009"},
      {"a new row, its number entered", true, "N0009", true, "N0009"},
      {"a new row, no number typed", true, "", false, nullptr},
      {"an asset, its number being changed", false, "A0099", false, "A0099"},
  };
  for (const Case& c : cases) {
    FreshSample();
    const std::map<std::string, std::string> before = AssetFile();
    TmainForm* f = Create();
    f->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f->Widget()->window()));
    TDBGrid* grid = f->DBGrid1;
    grid->SetFocus();
    if (c.insert) QTest::keyClick(grid->Widget(), Qt::Key_Insert);
    grid->SetSelectedIndex(1);  // the number's column
    for (const char* p = c.typed; *p; ++p) QTest::keyClick(QApplication::focusWidget(), *p);
    if (c.enter) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Kept for comparison after the double click. The check against dsBrowse further down makes
    // sure that the row really was being edited, otherwise an unchanged state would mean little.
    const TDataSetState state = f->Table1->State();
    historyForm = nullptr;
    QWidget* target = QApplication::focusWidget();
    // An open editor covers the cell and receives the mouse there, so the centre of the cell is
    // converted from the grid's coordinates to those of the focused widget.
    const QPoint at = target->mapFrom(grid->Widget(), grid->CellRect(grid->Row(), 1).center());
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    if (c.handed) {
      EXPECT_EQ(ParamFile(), std::make_pair(std::string(c.handed), 1)) << c.what;
      ASSERT_NE(historyForm, nullptr) << c.what;
      // Neither N0009 nor A0099 has maintenance records, so the new window opens with an empty
      // list.
      EXPECT_TRUE(historyForm->Table1->IsEmpty()) << c.what;
    } else {
      EXPECT_EQ(ParamFile(), std::make_pair(std::string("A0001"), 1)) << c.what;
      EXPECT_EQ(historyForm, nullptr) << c.what;
    }
    // The row stays as it was: nothing posted or cancelled.
    EXPECT_EQ(f->Table1->State(), state) << c.what;
    EXPECT_NE(state, dsBrowse) << c.what;
    EXPECT_EQ(AssetFile(), before) << c.what;
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(MainFormTest, ADoubleClickHandsOverTheRowItHitsOrElseTheCurrentOne) {
  TmainForm* f = Create();
  f->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f->Widget()->window()));
  // Four printers: the grid has room below its last row.
  f->TreeView1->SetSelected(Type("打印机"));
  TDBGrid* grid = f->DBGrid1;
  ASSERT_EQ(grid->RowCount(), 4);
  struct Case {
    const char* where;
    QPoint at;
    int currentRow;  // the row current after the double click
  };
  const QRect last = grid->CellRect(3, 2);
  // The order matters, because the current row carries over. The first case moves to row 2,
  // counted from 0, and the title and the space below the rows must leave it there. The indicator
  // at the left edge then counts as a hit on its row and moves to row 0.
  const Case cases[] = {
      {"the third row", grid->CellRect(2, 2).center(), 2},
      {"the title row", grid->TitleRect(2).center(), 2},
      {"below the last row", QPoint(last.center().x(), last.bottom() + 3 * last.height()), 2},
      {"the first row's indicator", QPoint(4, grid->CellRect(0, 0).center().y()), 0},
  };
  for (const Case& c : cases) {
    historyForm = nullptr;
    // The first click of the double click, then the second.
    QTest::mouseClick(grid->Widget(), Qt::LeftButton, {}, c.at);
    QTest::mouseDClick(grid->Widget(), Qt::LeftButton, {}, c.at);
    EXPECT_EQ(grid->Row(), c.currentRow) << c.where;
    // Column 1 of the grid is the asset number, so the parameter record must match the row that is
    // current after the double click.
    EXPECT_EQ(ParamFile(), std::make_pair(grid->CellText(c.currentRow, 1).ToUtf8(), 1)) << c.where;
    EXPECT_NE(historyForm, nullptr) << c.where;
  }
}

}  // namespace
