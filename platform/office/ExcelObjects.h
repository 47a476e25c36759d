// The office's objects as the export sees them: a workbook, its worksheets, a worksheet
// and its cells. Each holds one object of the office module; every call that reaches the
// office raises EOleException with the office's text when the office refuses it.
// Rows, columns and sheet indexes count from 1 here, as the export counts them.
#pragma once

#include <memory>
#include <vector>

#include "platform/office/OfficeBridge.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

// An error that the office or the automation layer reported after the connection.
LD_DECLARE_EXCEPTION(EOleException, EOleSysError);

// All cells of one worksheet.
class ExcelRange {
 public:
  explicit ExcelRange(std::shared_ptr<ldoffice::Sheet> sheet) : sheet_(std::move(sheet)) {}

  // Sets the cell at (row, column) to the value's text: one office call. A text is stored
  // as text, so "=1+1" stays those four characters. Null clears the cell.
  void set_Item(const Variant& RowIndex, const Variant& ColumnIndex, const Variant& Value) const;
  // The texts of one record from (row, column) to the right, in one office call.
  void SetRow(int row, int column, const std::vector<AnsiString>& texts) const;
  // A block of rows of equal length, in one office call.
  void SetBlock(int row, int column, const std::vector<std::vector<AnsiString>>& rows) const;

  // Around a run of writes into a new workbook: no undo is kept for them, and row heights
  // are fitted once at the end.
  void BeginWrites() const;
  void EndWrites() const;

  // What the cells show, read back in one call.
  std::vector<std::vector<AnsiString>> Texts(int row, int column, int rows, int columns) const;
  AnsiString Text(int row, int column) const;
  // "empty", "value", "text" or "formula".
  std::string Kind(int row, int column) const;

 private:
  std::shared_ptr<ldoffice::Sheet> sheet_;
};

class _Worksheet {
 public:
  explicit _Worksheet(std::shared_ptr<ldoffice::Sheet> sheet) : sheet_(std::move(sheet)) {}
  ExcelRange Cells() const { return ExcelRange(sheet_); }

 private:
  std::shared_ptr<ldoffice::Sheet> sheet_;
};
using _WorksheetPtr = std::shared_ptr<_Worksheet>;

// A workbook's worksheets.
class Sheets {
 public:
  explicit Sheets(std::shared_ptr<ldoffice::Book> book) : book_(std::move(book)) {}
  int Count() const;
  // The worksheet at Index, counted from 1.
  _WorksheetPtr get_Item(const Variant& Index) const;

 private:
  std::shared_ptr<ldoffice::Book> book_;
};

class _Workbook {
 public:
  explicit _Workbook(std::shared_ptr<ldoffice::Book> book) : book_(std::move(book)) {}
  Sheets Worksheets() const { return Sheets(book_); }
  // The title of the workbook's window.
  AnsiString Caption() const;
  // Closes the workbook without saving it.
  void Close();
  const std::shared_ptr<ldoffice::Book>& Book() const { return book_; }

 private:
  std::shared_ptr<ldoffice::Book> book_;
};
using _WorkbookPtr = std::shared_ptr<_Workbook>;

namespace ldoffice {
// Runs one call into the office module, turning its failures into EOleException.
template <typename Fn>
auto Call(Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw EOleException(AnsiString::FromUtf8(e.what()));
  }
}
}  // namespace ldoffice
