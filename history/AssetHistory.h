// ThistoryForm: the maintenance history window (unit assethistory). Lists and edits the
// maintenance records of the asset handed over last through param.dbf, or every record
// while param.dbf holds none.
#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Panel.h"

class ThistoryForm : public TForm {
 public:
  explicit ThistoryForm(TComponent* owner);
  const char* ClassName() const override { return "ThistoryForm"; }

  TDBGrid* DBGrid1 = nullptr;
  TPanel* Panel1 = nullptr;
  TDBNavigator* DBNavigator1 = nullptr;
  TTable* Table1 = nullptr;  // assethistory.dbf
  TStringField* Table1ASSETNO = nullptr;
  TStringField* Table1CHANGE = nullptr;
  TDateField* Table1CDATE = nullptr;
  TDataSource* DataSource1 = nullptr;
  TTable* Table2 = nullptr;  // param.dbf

  void FormCreate(TObject* Sender);
};

// The newest maintenance history window.
extern ThistoryForm* historyForm;
