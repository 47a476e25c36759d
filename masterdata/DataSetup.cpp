/*
 * Names the layout of the master data window and pairs its components with the pointer members of
 * the class. The constructor registers no event handlers, so the tables, sources, grids and
 * navigators work together only as the layout connects them.
 */
#include "masterdata/DataSetup.h"

// The constructor does not set this; it stays null until other code assigns it.
TsetupForm* setupForm = nullptr;

TsetupForm::TsetupForm(TComponent* owner) : TForm(owner) {
  Layout(":/layouts/datasetup.dfm");
  Member("PageControl1", PageControl1);
  Member("TabSheet1", TabSheet1);
  Member("TabSheet2", TabSheet2);
  Member("TabSheet3", TabSheet3);
  Member("TabSheet4", TabSheet4);
  Member("TabSheet5", TabSheet5);
  Member("Tabletype", Tabletype);
  Member("DataSource1", DataSource1);
  Member("Tabledepart", Tabledepart);
  Member("DataSource2", DataSource2);
  Member("DBGrid2", DBGrid2);
  Member("DBNavigator2", DBNavigator2);
  Member("DBGrid1", DBGrid1);
  Member("DBNavigator1", DBNavigator1);
  Member("Tableemp", Tableemp);
  Member("DataSource3", DataSource3);
  Member("DBGrid3", DBGrid3);
  Member("DBNavigator3", DBNavigator3);
  Member("Tablevendor", Tablevendor);
  Member("DataSource4", DataSource4);
  Member("DBGrid4", DBGrid4);
  Member("DBNavigator4", DBNavigator4);
  Member("Tablestate", Tablestate);
  Member("DataSource5", DataSource5);
  Member("DBGrid5", DBGrid5);
  Member("DBNavigator5", DBNavigator5);
  // Declared fields change how a table opens: TDataSet::BindFields makes fields itself only for a
  // table that has none. Otherwise each declared data field must match a file column by name and
  // kind, or opening fails.
  Member("TabletypeTYPE", TabletypeTYPE);
  Member("TabledepartDEPARTNO", TabledepartDEPARTNO);
  Member("TableempEMPNO", TableempEMPNO);
  Member("TableempNAME", TableempNAME);
  Member("TableempDEPARTNO", TableempDEPARTNO);
  Member("TableempINDATE", TableempINDATE);
  Member("TableempSTATE", TableempSTATE);
  Member("TableempBIRTHDAY", TableempBIRTHDAY);
  Member("TableempID", TableempID);
  Member("TableempTEL", TableempTEL);
  Member("TableempADDRESS", TableempADDRESS);
  Member("Tableempdepart", Tableempdepart);
  Member("TablevendorVENDORNO", TablevendorVENDORNO);
  Member("TablevendorNAME", TablevendorNAME);
  Member("TablevendorTEL", TablevendorTEL);
  Member("TablevendorFAX", TablevendorFAX);
  Member("TablevendorEMAIL", TablevendorEMAIL);
  Member("TablevendorCONTACT", TablevendorCONTACT);
  Member("TablevendorADDRESS", TablevendorADDRESS);
}
