#include "history/AssetHistory.h"

ThistoryForm* historyForm = nullptr;

ThistoryForm::ThistoryForm(TComponent* owner) : TForm(owner) {
  Layout(":/layouts/assethistory.dfm");
  Member("DBGrid1", DBGrid1);
  Member("Panel1", Panel1);
  Member("DBNavigator1", DBNavigator1);
  Member("Table1", Table1);
  Member("Table1ASSETNO", Table1ASSETNO);
  Member("Table1CHANGE", Table1CHANGE);
  Member("Table1CDATE", Table1CDATE);
  Member("DataSource1", DataSource1);
  Member("Table2", Table2);
  Handler("FormCreate", &ThistoryForm::FormCreate);
}

void ThistoryForm::FormCreate(TObject* /*Sender*/) {
  // Only the first record of param.dbf counts; without one, every record is listed.
  if (Table2->RecordCount() <= 0) return;
  Table2->First();
  // A blank number reads as an empty text and lists the records that have no number.
  const AnsiString assetNo = Table2->FieldByName("param")->AsString();
  // The number is compared as it stands: its quotes are doubled inside the literal, and a
  // trailing "*" is part of it rather than a "begins with".
  Table1->SetFilterOptions(foNoPartialCompare);
  Table1->SetFilter("assetno=" + assetNo.QuotedStr());
  Table1->SetFiltered(true);
}
