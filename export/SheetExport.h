// The spreadsheet export: the "转Excel" command's walk over the asset grid and its table
// into a new worksheet of the office, in the steps the command takes.
//
// Only the connection is guarded: when it fails, the caller's box says so and the command
// ends with nothing written and the table where it was. Any later error ends the export
// where it happens; the rows written so far stay in the sheet.
//
// Speed: the texts of one record go to the office together (the record's row), not one
// call per cell, so a record shows in the sheet as soon as it has been read, and a record
// whose field fails to give its text still has its earlier cells written before the error
// goes on. The office keeps no undo for these writes into its new workbook.
#pragma once

#include <functional>
#include <vector>

#include "platform/office/ExcelApplication.h"
#include "platform/office/ExcelWorkbook.h"

namespace sheet_export {

inline constexpr const char* kNoOfficeText = "Excel may not be installed";
inline constexpr const char* kNoOfficeCaption = "Error";
inline constexpr const char* kCaption = "Excel Application";

// Connects the application unless it already is (the connection is not tested). On any
// failure calls noOffice (the box) and returns false.
bool Connect(TExcelApplication& app, const std::function<void()>& noOffice);

// Shows the office, sets its caption, adds a new workbook and attaches the two components
// to it and to its first worksheet.
void NewWorksheet(TExcelApplication& app, TExcelWorkbook& book, TExcelWorksheet& sheet);

// Writes the records from the table's current one to its end, one row each from row 1,
// the grid's fields in its order (counted again for every record), each as its display
// text. The table is left at its end.
//   Table: Eof(), Next().   Grid: FieldCount(), Fields(i)->DisplayText().
template <class Table, class Grid>
void WriteRecords(Table& table, const Grid& grid, const ExcelRange& cells) {
  if (table.Eof()) return;
  struct Writes {
    const ExcelRange& cells;
    explicit Writes(const ExcelRange& c) : cells(c) { cells.BeginWrites(); }
    ~Writes() {
      try {
        cells.EndWrites();
      } catch (...) {
        // The export's own error, if any, is the one to report.
      }
    }
  } writes(cells);
  std::vector<AnsiString> texts;
  for (int row = 1; !table.Eof(); ++row) {
    texts.clear();
    const int n = grid.FieldCount();
    try {
      for (int i = 0; i < n; ++i) texts.push_back(grid.Fields(i)->DisplayText());
    } catch (...) {
      // The cells before the failing field were due before the error; the office's own
      // error, if it has one now, must not hide the field's.
      try {
        cells.SetRow(row, 1, texts);
      } catch (...) {
      }
      throw;
    }
    cells.SetRow(row, 1, texts);
    table.Next();
  }
}

// The whole command.
template <class Table, class Grid>
void Run(TExcelApplication& app, TExcelWorkbook& book, TExcelWorksheet& sheet, Table& table,
         const Grid& grid, const std::function<void()>& noOffice) {
  if (!Connect(app, noOffice)) return;
  NewWorksheet(app, book, sheet);
  WriteRecords(table, grid, sheet.Cells());
}

}  // namespace sheet_export
