// Data sources and links: the window of buffered rows a grid reads, the notifications,
// state changes and field order.
#include <gtest/gtest.h>

#include "tests/platform/db/DbTestSupport.h"

using namespace dbtest;

namespace {
// Each notification override appends a short text to events in call order, so a test clears the
// list, acts and compares. UpdateData is the exception: it records nothing and writes pendingText
// into field.
class RecordingLink : public TDataLink {
 public:
  std::vector<std::string> events;
  std::string pendingText;  // what UpdateData hands to the field
  TField* field = nullptr;

  // The texts of the link's rows, read the classic way.
  std::string Rows(const char* name) {
    // SetActiveRecord points the data set's fields at a buffered row, so the loop reads the whole
    // window without moving the cursor.
    std::string out;
    int old = ActiveRecord();
    for (int i = 0; i < RecordCount(); ++i) {
      SetActiveRecord(i);
      out += DataSet()->FieldByName(name)->AsString().bytes() + (i == old ? "* " : " ");
    }
    // Without this the fields would go on reading the last row of the window instead of the
    // current record.
    SetActiveRecord(old);
    return out;
  }

 protected:
  void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
  void DataSetChanged() override { events.push_back("changed"); }
  void DataSetScrolled(int d) override { events.push_back("scrolled " + std::to_string(d)); }
  void RecordChanged(TField* f) override {
    events.push_back(f ? "field " + f->FieldName().bytes() : "record");
  }
  void EditingChanged() override { events.push_back(Editing() ? "editing" : "not editing"); }
  void UpdateData() override {
    // An empty pendingText means no edit is waiting, so tests that never set it get no field
    // written.
    if (field && !pendingText.empty()) field->SetAsString(AnsiString(pendingText));
  }
  void LayoutChanged() override { events.push_back("layout"); }
};

// A table of n records with N = 1..n in file order.
AnsiString Numbers(int n) {
  AnsiString db = EmptyDatabase();
  auto t = dbf::Table::Create(DirectoryOf(db) + "n.dbf", dbf::Level::IV,
                              {{"N", 'C', 4, 0}, {"M", 'C', 4, 0}});
  for (int i = 1; i <= n; ++i) t->Append({std::to_string(i), dbf::Value()});
  return db;
}
// A table of n numbered records behind a data source, with one link on it.
struct Linked {
  explicit Linked(int n) {
    t.SetDatabaseName(Numbers(n));
    t.SetTableName("n.dbf");
    ds.SetDataSet(&t);
    link.SetDataSource(&ds);
  }
  // Members are destroyed in reverse order: the link goes first, then the source, then the table
  // they both depend on.
  TTable t{nullptr};
  TDataSource ds{nullptr};
  RecordingLink link;
};
}  // namespace

TEST(DataLink, AWindowOfRowsFollowsTheCurrentRecord) {
  Linked l(10);
  TTable& t = l.t;
  RecordingLink& grid = l.link;
  RecordingLink nav;
  nav.SetDataSource(&l.ds);
  // Set before Open, so the first fill already holds four rows; nav keeps its own window of one
  // row on the same source.
  grid.SetBufferCount(4);
  t.Open();
  EXPECT_TRUE(grid.Active());
  EXPECT_EQ(grid.Rows("N"), "1* 2 3 4 ");
  EXPECT_EQ(nav.Rows("N"), "1* ");
  struct Step {
    std::function<void()> move;
    const char* rows;
    const char* lastEvent;
  } steps[] = {
      {[&] { t.Next(); }, "1 2* 3 4 ", "scrolled 0"},
      {[&] { t.MoveBy(2); }, "1 2 3 4* ", "scrolled 0"},
      {[&] { t.Next(); }, "2 3 4 5* ", "scrolled 1"},
      {[&] { t.Prior(); }, "2 3 4* 5 ", "scrolled 0"},
      {[&] { t.Last(); }, "7 8 9 10* ", "changed"},
      {[&] { t.Next(); }, "7 8 9 10* ", "scrolled 0"},
      {[&] { t.First(); }, "1* 2 3 4 ", "changed"},
      {[&] { t.Prior(); }, "1* 2 3 4 ", "changed"},  // at the start: nothing happens
  };
  // Each step starts where the last one ended. From 2, MoveBy(2) reaches 4 inside the window 1 2 3
  // 4 and scrolls by 0; the following Next has no row left below, so the window shifts to 2 3 4 5
  // and scrolls by 1.
  for (const Step& s : steps) {
    grid.events.clear();
    s.move();
    EXPECT_EQ(grid.Rows("N"), s.rows);
    // A step that notifies nothing is judged by its rows alone, since back() needs a non-empty
    // list.
    if (!grid.events.empty()) {
      EXPECT_EQ(grid.events.back(), s.lastEvent) << s.rows;
    }
    EXPECT_EQ(nav.RecordCount(), 1);
    EXPECT_EQ(nav.Rows("N"), std::string(t.FieldByName("N")->AsString().bytes()) + "* ");
  }
  // A larger window is filled at once; a smaller link keeps the current row in view.
  grid.SetBufferCount(12);
  EXPECT_EQ(grid.RecordCount(), 10);
  t.Close();
  EXPECT_FALSE(grid.Active());
  EXPECT_EQ(grid.RecordCount(), 0);
}

TEST(DataLink, EditingStateUpdateDataAndTheSourcesEvents) {
  // Declared before the tables so that it outlives the data source, whose handlers hold it by
  // reference.
  std::vector<std::string> sourceEvents;
  Linked l(3);
  TTable& t = l.t;
  TDataSource& ds = l.ds;
  RecordingLink& link = l.link;
  ds.OnStateChange = [&](TObject*) {
    sourceEvents.push_back("state " + std::to_string(ds.State()));
  };
  ds.OnDataChange = [&](TObject*, TField* f) { sourceEvents.push_back(f ? "data field" : "data"); };
  t.Open();
  // The table declares no fields of its own, so the field can be looked up only once it is open.
  link.field = t.FieldByName("M");
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_TRUE(link.Edit());  // automatic editing through the data source
  EXPECT_EQ(t.State(), dsEdit);
  link.pendingText = "abc";  // a cell editor's text, handed over when the record settles
  // Moving off an edited record first calls UpdateData, which puts "abc" into M, then posts record
  // 1 and moves to record 2. First goes back to read the stored text.
  t.Next();
  EXPECT_EQ(t.State(), dsBrowse);
  t.First();
  EXPECT_EQ(t.FieldByName("M")->AsString(), "abc");
  EXPECT_NE(std::find(link.events.begin(), link.events.end(), "editing"), link.events.end());
  EXPECT_NE(std::find(sourceEvents.begin(), sourceEvents.end(), "state 2"), sourceEvents.end());

  ds.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  // A disabled source reports itself inactive to its links, although the table behind it stays
  // open.
  ds.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(ds.State(), dsInactive);
  ds.SetEnabled(true);
  EXPECT_TRUE(link.Active());
}

TEST(DataLink, MovingAFieldChangesTheFieldOrder) {
  Linked l(1);
  TTable& t = l.t;
  RecordingLink& link = l.link;
  t.Open();
  TField* m = t.FieldByName("M");
  EXPECT_EQ(m->Index(), 1);
  link.events.clear();
  // Putting M at 0 pushes N from 0 to 1; the field objects stay the same, so m remains valid.
  m->SetIndex(0);
  EXPECT_EQ(t.Fields(0), m);
  EXPECT_EQ(t.FieldByName("N")->Index(), 1);
  EXPECT_EQ(link.events, std::vector<std::string>{"layout"});
}

TEST(DataLink, DisabledControlsHearOfTheMovesOnlyAtTheEnd) {
  Linked l(5);
  TTable& t = l.t;
  RecordingLink& link = l.link;
  t.Open();
  link.events.clear();
  t.DisableControls();
  for (t.First(); !t.Eof(); t.Next()) {
  }
  EXPECT_TRUE(link.events.empty());
  t.EnableControls();
  EXPECT_EQ(link.events.back(), "changed");
  // The Next that sets Eof leaves record 5 current, and that is the row the link shows.
  EXPECT_EQ(link.Rows("N"), "5* ");
}

TEST(DataLink, DestroyingEitherEndUnlinks) {
  TTable t(nullptr);
  t.SetDatabaseName(Numbers(2));
  t.SetTableName("n.dbf");
  t.Open();
  auto link = std::make_unique<RecordingLink>();
  {
    TDataSource ds(nullptr);
    ds.SetDataSet(&t);
    link->SetDataSource(&ds);
    EXPECT_TRUE(link->Active());
  }
  EXPECT_EQ(link->DataSource(), nullptr);
  EXPECT_FALSE(link->Active());
  auto table = std::make_unique<TTable>(nullptr);
  TDataSource ds(nullptr);
  ds.SetDataSet(table.get());
  link->SetDataSource(&ds);
  table.reset();
  EXPECT_EQ(ds.DataSet(), nullptr);
  // The first table outlived its source, so a move must no longer try to notify it.
  t.Next();
}
