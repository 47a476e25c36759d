// The export's walk against the real office, over a small table and grid of its own
// (the walk asks of them only what the asset table and grid offer).
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "export/SheetExport.h"
#include "tests/export/OfficeTest.h"
#include "tests/platform/office/TestOffice.h"

namespace {

// Runs the export with a running office and reads the written cells back through the fixture's
// sheet_. Each test puts rows in a FakeTable, derives a FakeGrid from it with GridOver and passes
// both to sheet_export::Run, which moves the table's current record as it goes. The fields read
// their text from that same table, so grid and table share one position and the table must outlive
// its grid. The last test does without the fixture and sets up components that find no office.
AnsiString U(const char* utf8) { return AnsiString::FromUtf8(utf8); }
using Rows = std::vector<std::vector<AnsiString>>;

// A table of texts with a current record.
struct FakeTable {
  Rows rows;
  int current = 0;
  // An empty table is at its end at once, since 0 >= 0; with three rows the end is current == 3,
  // and Next stops there.
  bool Eof() const { return current >= static_cast<int>(rows.size()); }
  void Next() {
    if (!Eof()) ++current;
  }
};

struct FakeField {
  // Not owned. The field follows the table's live position instead of keeping a text of its own.
  const FakeTable* table;
  int column;
  bool fails = false;
  AnsiString DisplayText() const {
    if (fails) throw EDatabaseError("Table1: field failed");
    // The index is unchecked, so the table must not be at its end when a text is asked for.
    return table->rows[static_cast<std::size_t>(table->current)][static_cast<std::size_t>(column)];
  }
};

// The grid's fields in their display order.
struct FakeGrid {
  std::vector<FakeField> fields;
  int FieldCount() const { return static_cast<int>(fields.size()); }
  const FakeField* Fields(int i) const { return &fields.at(static_cast<std::size_t>(i)); }
};

// The order holds table columns: {4, 0, 2} makes the grid's first field show the fifth text of
// each row. The table's address is kept, so a temporary must not be passed.
FakeGrid GridOver(const FakeTable& t, const std::vector<int>& order) {
  FakeGrid g;
  for (int c : order) g.fields.push_back({&t, c});
  return g;
}

// The tests rely on these positions: "=1+1" in the first row, the empty text and "0012" in the
// second.
const Rows kAssets = {
    {U("台式机"), "A001", U("联想 启天"), "=1+1", "12.50"},
    {U("笔记本"), "A002", "ThinkPad", "", "0012"},
    {U("打印机"), "A003", "LaserJet", U("财务部"), "1999.00"},
};

class ExportTest : public exporttest::OfficeTest {
 protected:
  // One activation of the command; returns how often the box was shown.
  int Export(FakeTable& table, const FakeGrid& grid) {
    int boxes = 0;
    sheet_export::Run(app_, book_, sheet_, table, grid, [&] { ++boxes; });
    return boxes;
  }
  // Cells count from 1, but the rows and texts returned count from 0.
  Rows Sheet(int rows, int cols) { return sheet_.Cells().Texts(1, 1, rows, cols); }
};

TEST_F(ExportTest, WritesFromTheCurrentRecordToTheEndWithoutAHeader) {
  struct Case {
    int current;
    std::size_t firstRow;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}};
  for (const Case& c : cases) {
    FakeTable table{kAssets, c.current};
    ASSERT_EQ(Export(table, GridOver(table, {0, 1, 2, 3, 4})), 0);
    EXPECT_TRUE(table.Eof());
    int written = static_cast<int>(kAssets.size() - c.firstRow);
    // One row and one column more than expected are read, to catch stray cells. From current 1,
    // two records are written, so the block is 3 by 6.
    Rows got = Sheet(written + 1, 6);
    for (int r = 0; r < written; ++r) {
      std::vector<AnsiString> want = kAssets[c.firstRow + static_cast<std::size_t>(r)];
      want.push_back("");
      EXPECT_EQ(got[static_cast<std::size_t>(r)], want) << "current " << c.current;
    }
    EXPECT_EQ(sheet_.Cells().Kind(written + 1, 1), "empty");
    if (c.current == 1) {
      // Sheet row 1 now holds A002, whose fourth text is empty.
      EXPECT_EQ(sheet_.Cells().Kind(1, 4), "empty") << "an empty field";
    }
  }
  EXPECT_EQ(book_.DefaultInterface()->Caption(), "Excel Application");
}

TEST_F(ExportTest, TextsStayTextsInChineseAndWithAnEqualsSign) {
  FakeTable table{kAssets};
  Export(table, GridOver(table, {0, 1, 2, 3, 4}));
  EXPECT_EQ(sheet_.Cells().Text(1, 1), U("台式机"));
  EXPECT_EQ(sheet_.Cells().Text(1, 4), "=1+1");
  EXPECT_EQ(sheet_.Cells().Kind(1, 4), "text");
  EXPECT_EQ(sheet_.Cells().Text(2, 5), "0012");
}

TEST_F(ExportTest, ColumnsFollowTheGridsOrder) {
  FakeTable table{kAssets, 2};
  Export(table, GridOver(table, {4, 0, 2}));
  EXPECT_EQ(Sheet(1, 4)[0], (std::vector<AnsiString>{"1999.00", U("打印机"), "LaserJet", ""}));
}

TEST_F(ExportTest, AnEmptyTableGivesAnEmptyNewWorkbookAndTwoExportsTwoWorkbooks) {
  FakeTable table{kAssets};
  FakeGrid grid = GridOver(table, {0, 1});
  Export(table, grid);
  _WorkbookPtr first = book_.DefaultInterface();
  Export(table, grid);  // the table is at its end now
  EXPECT_NE(book_.DefaultInterface(), first);
  EXPECT_EQ(sheet_.Cells().Kind(1, 1), "empty");
  // The first workbook is still held here, and must keep its third record after the second export.
  EXPECT_EQ(first->Worksheets().get_Item(1)->Cells().Text(3, 2), "A003");

  FakeTable empty;
  Export(empty, GridOver(empty, {}));
  EXPECT_EQ(sheet_.Cells().Kind(1, 1), "empty");
}

TEST_F(ExportTest, AFieldErrorEndsTheExportAfterTheCellsBeforeIt) {
  FakeTable table{kAssets};
  FakeGrid grid = GridOver(table, {0, 1, 2});
  // The third field fails, so two cells of the first record are already written when the error
  // comes, and the table has not moved on.
  grid.fields[2].fails = true;
  EXPECT_THROW(Export(table, grid), EDatabaseError);
  EXPECT_EQ(table.current, 0) << "the table stays on the record reached";
  EXPECT_EQ(Sheet(1, 3)[0], (std::vector<AnsiString>{U("台式机"), "A001", ""}));
  EXPECT_TRUE(app_.Connected());
}

TEST_F(ExportTest, AnOfficeThatStoppedAnsweringIsAnErrorNotTheBox) {
  FakeTable table{kAssets};
  FakeGrid grid = GridOver(table, {0});
  Export(table, grid);
  ldtest::EndGroup(office_->Pid());
  // The first export left the table at its end; rewinding gives the next runs records to write.
  table.current = 0;
  for (int run = 0; run < 2; ++run) {
    // The assignment does not happen when Export throws, so -1 shows that it never returned a
    // count.
    int boxes = -1;
    EXPECT_THROW(boxes = Export(table, grid), EOleException);
    EXPECT_EQ(boxes, -1);
    EXPECT_EQ(table.current, 0);
  }
}

TEST(ExportWithoutOffice, ShowsTheBoxOnceEachTimeAndMovesNothing) {
  TExcelApplication app(nullptr);
  TExcelWorkbook book(nullptr);
  TExcelWorksheet sheet(nullptr);
  app.PipeName = ldtest::UniqueName("none");
  app.OfficeProgram = "/nonexistent/soffice";
  // Starting on the second record shows a move in either direction, a rewind to 0 included.
  FakeTable table{kAssets, 1};
  for (int run = 0; run < 2; ++run) {
    int boxes = 0;
    sheet_export::Run(app, book, sheet, table, GridOver(table, {0}), [&] { ++boxes; });
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(table.current, 1);
    EXPECT_FALSE(app.Connected());
    EXPECT_EQ(book.DefaultInterface(), nullptr);
  }
}

}  // namespace
