// The export over the main window's real asset table (the TDbf-written fixtures), with the
// grid's fields being the table's visible fields in their order.
#include <gtest/gtest.h>

#include "export/SheetExport.h"
#include "tests/export/OfficeTest.h"
#include "tests/platform/db/DbTestSupport.h"

namespace {

using dbtest::U;

// What the export asks of the asset grid: its fields, the table's visible ones in order.
struct VisibleFields {
  const TDataSet* table;
  std::vector<TField*> Collect() const {
    std::vector<TField*> f;
    for (TField* x : table->FieldList())
      if (x->Visible()) f.push_back(x);
    return f;
  }
  int FieldCount() const { return static_cast<int>(Collect().size()); }
  TField* Fields(int i) const { return Collect().at(static_cast<std::size_t>(i)); }
};

class AssetExportTest : public exporttest::OfficeTest {
 protected:
  void SetUp() override {
    OfficeTest::SetUp();
    if (IsSkipped()) return;
    alias_ = dbtest::FixtureDatabase();
    tables_ = std::make_unique<dbtest::MainTables>(alias_);
    Table1 = tables_->Table1;
    Table1->Open();
  }
  void TearDown() override {
    tables_.reset();
    OfficeTest::TearDown();
  }

  void Export() {
    sheet_export::Run(app_, book_, sheet_, *Table1, VisibleFields{Table1},
                      [] { ADD_FAILURE() << "no office"; });
  }
  std::vector<AnsiString> Row(int row) { return sheet_.Cells().Texts(row, 1, 1, 12)[0]; }
  int RowsWritten() {
    int n = 0;
    while (sheet_.Cells().Kind(n + 1, 1) != "empty" || sheet_.Cells().Kind(n + 1, 2) != "empty")
      ++n;
    return n;
  }

  AnsiString alias_;
  std::unique_ptr<dbtest::MainTables> tables_;
  TTable* Table1 = nullptr;
};

TEST_F(AssetExportTest, EveryRecordInIndexOrderWithTheElevenGridColumns) {
  Export();
  EXPECT_TRUE(Table1->Eof());
  EXPECT_EQ(RowsWritten(), 20);
  std::vector<AnsiString> first = Row(1);
  EXPECT_EQ(first[0], U("笔记本"));  // A1: the type's name
  EXPECT_EQ(first[1], "A0006");      // B1: the asset number
  EXPECT_EQ(first[3], U("销售部"));
  EXPECT_EQ(first[4], U("张强"));
  EXPECT_EQ(first[6], "2020-1-10");
  EXPECT_EQ(first[8], U("联想集团"));
  EXPECT_EQ(first[10], "9999");  // K1: the price, as the field shows it
  EXPECT_EQ(first[11], "") << "nothing past the grid's eleventh column";
  EXPECT_EQ(sheet_.Cells().Kind(1, 11), "text");
}

TEST_F(AssetExportTest, FromTheCurrentRecordAndUnderTheTypeFilter) {
  // The last row clicked in the grid (Last() itself would also set the end flag).
  Table1->MoveBy(Table1->RecordCount() - 1);
  ASSERT_FALSE(Table1->Eof());
  Export();
  EXPECT_EQ(RowsWritten(), 1) << "the last record current: one row";

  Table1->First();
  Table1->MoveBy(5);
  AnsiString sixth = Table1->FieldByName("ASSETNO")->AsString();
  Export();
  EXPECT_EQ(RowsWritten(), 15);
  EXPECT_EQ(Row(1)[1], sixth);

  AnsiString type = Table1->FieldByName("TYPE")->AsString();
  Table1->SetFilter("TYPE='" + type + "'");
  Table1->SetFiltered(true);
  Table1->First();
  int count = Table1->RecordCount();
  AnsiString typeName = Table1->FieldByName("assettype")->AsString();
  Export();
  ASSERT_EQ(RowsWritten(), count);
  for (int r = 1; r <= count; ++r) EXPECT_EQ(Row(r)[0], typeName);
}

TEST_F(AssetExportTest, APendingEditShowsInTheFirstRowAndThePostStays) {
  Table1->Edit();
  Table1->FieldByName("NAME")->SetAsString(U("改过的名字"));
  AnsiString number = Table1->FieldByName("ASSETNO")->AsString();
  Export();
  EXPECT_EQ(Row(1)[2], U("改过的名字"));

  dbtest::MainTables again(alias_);
  again.Table1->Open();
  again.Table1->SetFilter("ASSETNO='" + number + "'");
  again.Table1->SetFiltered(true);
  EXPECT_EQ(again.Table1->FieldByName("NAME")->AsString(), U("改过的名字"));
}

TEST_F(AssetExportTest, AMovedColumnMovesItsCells) {
  Table1->FieldByName("PRICE")->SetIndex(0);
  Export();
  EXPECT_EQ(Row(1)[0], "9999");
  EXPECT_EQ(Row(1)[1], U("笔记本"));
}

}  // namespace
