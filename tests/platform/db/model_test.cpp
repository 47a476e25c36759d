// Random sequences of the operations that windows, grids and navigators call, on a table
// in file order and on a tag, filtered on the tag's field or another, with another
// component changing the file in between; after each step the current record and a
// grid's window of rows are checked against the file read by the engine itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/db/Filter.h"
#include "tests/platform/db/DbTestSupport.h"

using namespace dbtest;

namespace {
// A record of the view as the file holds it.
struct Row {
  // The record's number in the file, which does not depend on the tag's order; check finds the
  // current record in the view by it.
  std::uint32_t recno;
  std::string type, id;
};

class Link : public TDataLink {};

// Runs one repeatable sequence: the seed fixes the table's contents and every choice. The steps
// act on t, o plays the other component, and truth reads the same file past both. Each step
// performs one operation, updates synced to say whether the window can be relied on, and then
// calls check.
void RunModel(bool tagged, unsigned seed, int steps) {
  AnsiString db = EmptyDatabase();
  std::string path = DirectoryOf(db) + "T.dbf";
  std::vector<dbf::CreateTagOptions> tags;
  if (tagged) tags.push_back({"TYPE", "TYPE", "", false, false});
  // "B" is also the start of "B1", so the filter type='B*' covers two different keys on the tag.
  const char* types[] = {"A", "B", "B1", "C"};
  std::mt19937 rnd(seed);
  int nextId = 0;
  // Ids run N1, N2 and so on and are never reused, so an id names one record and id='N1*' matches
  // N1, N10 to N19, N100 and so on.
  auto newId = [&] { return "N" + std::to_string(++nextId); };
  {
    auto t = dbf::Table::Create(path, dbf::Level::IV, {{"TYPE", 'C', 4, 0}, {"ID", 'C', 6, 0}},
                                0x4D, tags);
    for (int i = 0; i < 10; ++i) t->Append({std::string(types[rnd() % 4]), newId()});
  }
  // Stays open for the whole run; view() asks it for the record count and every record again each
  // time, so it follows the writes of t and o.
  auto truth = dbf::Table::Open(path, dbf::OpenMode::ReadOnly);
  TTable t(nullptr), o(nullptr);
  for (TTable* x : {&t, &o}) {
    x->SetName(x == &t ? "t" : "o");
    x->SetDatabaseName(db);
    x->SetTableName("T.dbf");
    if (tagged) x->SetIndexName("TYPE");
  }
  TDataSource ds(nullptr);
  ds.SetDataSet(&t);
  Link link;
  link.SetDataSource(&ds);
  link.SetBufferCount(4);
  t.Open();
  o.Open();
  const char* filters[] = {"", "type='A'", "type='B*'", "type='C'", "id='N1*'", "id='N2'"};
  // The window shows the view only after a step that re-reads it, until another
  // component writes or a post takes a record out of the view.
  bool synced = true;
  std::string log;

  // The view: the live records that pass the filter, in file order or in TYPE order
  // (equal types in file order).
  auto view = [&] {
    std::vector<Row> rows;
    // An empty text parses to no condition, so an unfiltered table lets every live record through.
    auto cond = ParseFilter(t.Filtered() ? t.Filter() : AnsiString());
    for (std::uint32_t r = 1; r <= truth->RecordCount(); ++r) {
      dbf::Record rec = truth->Read(r);
      if (rec.deleted) continue;
      // Every append in this model fills both fields, so the values always hold strings here.
      std::string type = std::get<std::string>(rec.values[0]);
      std::string idv = std::get<std::string>(rec.values[1]);
      // Any field other than ID is taken to be TYPE; a filter on a third field would need its own
      // case here.
      if (cond && !cond->Matches(cond->fieldName.UpperCase() == "ID" ? idv : type)) continue;
      rows.push_back({r, type, std::get<std::string>(rec.values[1])});
    }
    if (tagged)
      std::stable_sort(rows.begin(), rows.end(),
                       [](const Row& a, const Row& b) { return a.type < b.type; });
    return rows;
  };
  auto check = [&](const std::string& op) {
    SCOPED_TRACE(log + " << " + op);
    if (t.State() != dsBrowse || !synced) return;
    std::vector<Row> v = view();
    ASSERT_EQ(t.IsEmpty(), v.empty());
    if (v.empty()) return;
    int cur = t.RecNo();
    auto at = std::find_if(v.begin(), v.end(), [&](const Row& r) { return int(r.recno) == cur; });
    // A failed ASSERT leaves just this lambda, so the step loop has to ask for fatal failures
    // itself.
    ASSERT_NE(at, v.end()) << "current record " << cur << " not in view";
    ASSERT_EQ(t.FieldByName("ID")->AsString().bytes(), at->id);
    // The link's rows: consecutive records of the view around the current one.
    int rows = link.RecordCount();
    // The window must be as full as the view allows: with 4 buffers, a view of 3 records gives 3
    // rows.
    ASSERT_EQ(rows, std::min<int>(link.BufferCount(), static_cast<int>(v.size())));
    int active = link.ActiveRecord();
    std::string got, want;
    for (int i = 0; i < rows; ++i) {
      link.SetActiveRecord(i);
      got += t.FieldByName("ID")->AsString().bytes() + "/" +
             t.FieldByName("TYPE")->AsString().bytes() + " ";
    }
    // Put back before anything else uses t, whose fields would otherwise read the window's last
    // row.
    link.SetActiveRecord(active);
    // The place in the view of the window's first row. With the current record at 5 and active row
    // 2, the window starts at 3, and its 4 rows must equal entries 3 to 6. The two bounds checks
    // come before v is indexed.
    long start = (at - v.begin()) - active;
    ASSERT_GE(start, 0);
    ASSERT_LE(start + rows, static_cast<long>(v.size()));
    for (int i = 0; i < rows; ++i) {
      const Row& r = v[static_cast<std::size_t>(start + i)];
      want += r.id + "/" + r.type + " ";
    }
    ASSERT_EQ(got, want);
    // This holds in one direction only: Eof requires the last record, but the last record may be
    // current without Eof.
    if (t.Eof()) {
      ASSERT_EQ(at->recno, v.back().recno);
    }
    if (t.Bof()) {
      ASSERT_EQ(at->recno, v.front().recno);
    }
  };

  for (int step = 0; step < steps; ++step) {
    // Must equal the number of cases below, 0 to 20.
    int op = static_cast<int>(rnd() % 21);
    std::string name;
    try {
      switch (op) {
        case 0:
          name = "next";
          t.Next();
          break;
        case 1:
          name = "prior";
          t.Prior();
          break;
        case 2:
          name = "first";
          t.First();
          synced = true;
          break;
        case 3:
          name = "last";
          t.Last();
          synced = true;
          break;
        case 4: {
          // Gives -7 to 7, so moves can go past either end and well beyond the window.
          int d = static_cast<int>(rnd() % 15) - 7;
          name = "moveby " + std::to_string(d);
          t.MoveBy(d);
          break;
        }
        case 5: {
          // Leaves name empty, so the skipped step is not logged, though check still runs.
          if (t.IsEmpty()) break;
          std::string ty = types[rnd() % 4];
          name = "edit " + ty;
          t.Edit();
          t.FieldByName("TYPE")->SetAsString(AnsiString(ty));
          t.Post();
          auto c = ParseFilter(t.Filtered() ? t.Filter() : AnsiString());
          // The edit leaves ID alone, so only a filter on TYPE can drop the record. Otherwise
          // synced keeps its value, and a record that moved along the tag must already be in its
          // new place.
          if (c && c->fieldName.UpperCase() == "TYPE" && !c->Matches(ty)) synced = false;
          break;
        }
        case 6:
        case 7: {
          std::string ty = types[rnd() % 4];
          name = std::string(op == 6 ? "append " : "insert ") + ty;
          op == 6 ? t.Append() : t.Insert();
          t.FieldByName("TYPE")->SetAsString(AnsiString(ty));
          t.FieldByName("ID")->SetAsString(AnsiString(newId()));
          t.Post();
          // The new type or id may not pass the filter, so the window is not compared until it is
          // read again.
          synced = false;
          break;
        }
        case 8:
          name = "append+cancel";
          t.Append();
          // synced is left as it was: cancelling must restore a correct window at once.
          t.Cancel();
          break;
        case 9:
          if (t.IsEmpty()) break;
          name = "delete";
          // No re-read is allowed for here either; the window must close the gap itself.
          t.Delete();
          break;
        case 10: {
          const char* f = filters[rnd() % 6];
          name = std::string("filter ") + f;
          t.SetFilter(f);
          if (t.Filtered()) synced = true;  // else nothing moves
          break;
        }
        case 11:
          name = "filtered toggle";
          t.SetFiltered(!t.Filtered());
          synced = true;
          break;
        case 12:
          name = "refresh from " + std::to_string(t.RecNo()) + " " +
                 t.FieldByName("TYPE")->AsString().bytes();
          t.Refresh();
          synced = true;
          break;
        case 13: {
          // Another component changes, deletes or appends.
          int kind = static_cast<int>(rnd() % 3);
          // Makes o read the file again, so that it picks from the records as t has left them.
          o.Refresh();
          // With no record to edit or delete, the step becomes an append.
          if (kind == 2 || o.IsEmpty()) {
            name = "other append";
            o.Append();
            o.FieldByName("TYPE")->SetAsString(types[rnd() % 4]);
            o.FieldByName("ID")->SetAsString(AnsiString(newId()));
            o.Post();
          } else {
            o.MoveBy(static_cast<int>(rnd() % 8));
            if (kind == 0) {
              name = "other edit " + std::to_string(o.RecNo());
              o.Edit();
              o.FieldByName("TYPE")->SetAsString(types[rnd() % 4]);
              o.Post();
            } else {
              name = "other delete";
              o.Delete();
            }
          }
          synced = false;
          break;
        }
        case 14: {
          int n = 1 + static_cast<int>(rnd() % 6);
          name = "buffers " + std::to_string(n);
          // The new size of 1 to 6 rows must take effect at once, with the current record still
          // inside the window.
          link.SetBufferCount(n);
          break;
        }
        case 15:
          if (t.IsEmpty()) break;
          name = "edit+cancel at " + std::to_string(t.RecNo()) + " " +
                 t.FieldByName("TYPE")->AsString().bytes();
          t.Edit();
          t.Cancel();
          break;
        case 16: {
          if (t.IsEmpty()) break;
          std::string ty = types[rnd() % 4];
          int how = static_cast<int>(rnd() % 3);
          name = "edit " + ty + " then " + (how == 0 ? "next" : how == 1 ? "prior" : "first");
          t.Edit();
          t.FieldByName("TYPE")->SetAsString(AnsiString(ty));
          // The record is still being edited, so the move itself has to post the new type first.
          if (how == 0)
            t.Next();
          else if (how == 1)
            t.Prior();
          else
            t.First();
          // First reads the window again after the post; Next and Prior do not, and the posted
          // record may have left the view.
          synced = how == 2 ? true : false;
          break;
        }
        case 17:
          if (t.IsEmpty()) break;
          name = "edit+delete";
          t.Edit();
          // Called straight from the edit state, with neither Post nor Cancel before it.
          t.Delete();
          break;
        case 18: {
          name = "insert+cancel";
          t.Insert();
          t.Cancel();
          break;
        }
        case 19: {
          if (t.IsEmpty()) break;
          name = "bookmark";
          TBookmark b = t.GetBookmark();
          t.MoveBy(static_cast<int>(rnd() % 9) - 4);
          // Another component may have deleted the marked record; then t stays where the move took
          // it.
          if (t.BookmarkValid(b)) t.GotoBookmark(b);
          break;
        }
        case 20:
          name = "reopen";
          t.Close();
          t.Open();
          synced = true;
          break;
      }
    } catch (const Exception& e) {
      name += " raised " + e.Message().bytes();
      // Ends a half-finished edit or insert, so that the next step starts from browsing.
      if (t.State() != dsBrowse) t.Cancel();
      synced = false;
    }
    if (!name.empty()) log += name + "; ";
    // Keeps the last 600 characters, enough for a failure to show the steps that led to it.
    if (log.size() > 600) log = log.substr(log.size() - 600);
    check(name);
    if (::testing::Test::HasFatalFailure()) return;
  }
}
}  // namespace

TEST(Model, RandomOperationsKeepTheViewAndTheWindowRight) {
  for (bool tagged : {false, true})
    for (unsigned seed = 1; seed <= 150; ++seed) {
      // The trace names both arguments needed to repeat a failing run on its own.
      SCOPED_TRACE("tagged " + std::to_string(tagged) + " seed " + std::to_string(seed));
      // Two table kinds, 150 seeds and 400 steps make 120,000 checked operations.
      RunModel(tagged, seed, 400);
      if (::testing::Test::HasFatalFailure()) return;
    }
}
