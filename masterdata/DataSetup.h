// TsetupForm: the master data editor (unit datasetup). One page per master list (asset
// types, departments, employees, vendors, states), each a grid and a navigator over its
// table; the window is its layout and has no behaviour of its own.
#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/PageControl.h"

class TsetupForm : public TForm {
 public:
  explicit TsetupForm(TComponent* owner);
  const char* ClassName() const override { return "TsetupForm"; }

  TPageControl* PageControl1 = nullptr;
  TTabSheet* TabSheet1 = nullptr;
  TTabSheet* TabSheet2 = nullptr;
  TTabSheet* TabSheet3 = nullptr;
  TTabSheet* TabSheet4 = nullptr;
  TTabSheet* TabSheet5 = nullptr;
  TTable* Tabletype = nullptr;
  TDataSource* DataSource1 = nullptr;
  TTable* Tabledepart = nullptr;
  TDataSource* DataSource2 = nullptr;
  TDBGrid* DBGrid2 = nullptr;
  TDBNavigator* DBNavigator2 = nullptr;
  TDBGrid* DBGrid1 = nullptr;
  TDBNavigator* DBNavigator1 = nullptr;
  TTable* Tableemp = nullptr;
  TDataSource* DataSource3 = nullptr;
  TDBGrid* DBGrid3 = nullptr;
  TDBNavigator* DBNavigator3 = nullptr;
  TTable* Tablevendor = nullptr;
  TDataSource* DataSource4 = nullptr;
  TDBGrid* DBGrid4 = nullptr;
  TDBNavigator* DBNavigator4 = nullptr;
  TTable* Tablestate = nullptr;
  TDataSource* DataSource5 = nullptr;
  TDBGrid* DBGrid5 = nullptr;
  TDBNavigator* DBNavigator5 = nullptr;
  TStringField* TabletypeTYPE = nullptr;
  TStringField* TabledepartDEPARTNO = nullptr;
  TStringField* TableempEMPNO = nullptr;
  TStringField* TableempNAME = nullptr;
  TStringField* TableempDEPARTNO = nullptr;
  TDateField* TableempINDATE = nullptr;
  TStringField* TableempSTATE = nullptr;
  TDateField* TableempBIRTHDAY = nullptr;
  TStringField* TableempID = nullptr;
  TStringField* TableempTEL = nullptr;
  TStringField* TableempADDRESS = nullptr;
  TStringField* Tableempdepart = nullptr;
  TStringField* TablevendorVENDORNO = nullptr;
  TStringField* TablevendorNAME = nullptr;
  TStringField* TablevendorTEL = nullptr;
  TStringField* TablevendorFAX = nullptr;
  TStringField* TablevendorEMAIL = nullptr;
  TStringField* TablevendorCONTACT = nullptr;
  TStringField* TablevendorADDRESS = nullptr;
};

// The newest master data editor.
extern TsetupForm* setupForm;
