#include "export/SheetExport.h"

namespace sheet_export {

bool Connect(TExcelApplication& app, const std::function<void()>& noOffice) {
  try {
    app.Connect();
    return true;
  } catch (...) {
    // Whatever went wrong, the user hears only that the office may be missing.
    noOffice();
    return false;
  }
}

void NewWorksheet(TExcelApplication& app, TExcelWorkbook& book, TExcelWorksheet& sheet) {
  app.set_Visible(true);
  app.set_Caption(kCaption);
  book.ConnectTo(app.Workbooks().Add(Variant::Null()));
  sheet.ConnectTo(book.Worksheets().get_Item(1));
}

}  // namespace sheet_export
