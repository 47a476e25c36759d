/*
 * Passes calls on to the attached workbook or worksheet, raising EOleException while none is
 * attached, and registers a factory under each component's class name.
 */
#include "platform/office/ExcelWorkbook.h"

#include "platform/office/ExcelApplication.h"

Sheets TExcelWorkbook::Worksheets() const {
  if (!book_) throw EOleException("The workbook is not connected");
  // The returned Sheets shares ownership of the book, so it stays usable after a later Disconnect.
  return book_->Worksheets();
}

ExcelRange TExcelWorksheet::Cells() const {
  if (!sheet_) throw EOleException("The worksheet is not connected");
  return sheet_->Cells();
}

void RegisterOfficeComponents() {
  RegisterComponentClass("TExcelApplication",
                         [](TComponent* o) -> TComponent* { return new TExcelApplication(o); });
  RegisterComponentClass("TExcelWorkbook",
                         [](TComponent* o) -> TComponent* { return new TExcelWorkbook(o); });
  RegisterComponentClass("TExcelWorksheet",
                         [](TComponent* o) -> TComponent* { return new TExcelWorksheet(o); });
}
