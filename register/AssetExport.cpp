// The "转Excel" command of the main window: the asset grid, from the current record to the
// end of the asset table, into a new workbook of the office (export/SheetExport.h).
#include "export/SheetExport.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBGrids.h"
#include "register/AssetMain.h"

void TmainForm::Excel1Click(TObject* /*Sender*/) {
  sheet_export::Run(*ExcelApplication1, *ExcelWorkbook1, *ExcelWorksheet1, *Table1, *DBGrid1, [] {
    Application->MessageBox(sheet_export::kNoOfficeText, sheet_export::kNoOfficeCaption,
                            MB_OK | MB_ICONSTOP);
  });
}
