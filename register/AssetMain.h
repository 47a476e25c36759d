// TmainForm: the main window (unit assetmain), the window the user works in: menu, tool
// bar, banner row with the navigator, the type tree and the asset grid. Created first at
// start-up; its creation registers the database alias that every window's tables open
// through. Closing it ends the program.
#pragma once

#include "platform/vcl/Forms.h"

class TButton;
class TCoolBar;
class TDataSource;
class TDateField;
class TDBGrid;
class TDBNavigator;
class TExcelApplication;
class TExcelWorkbook;
class TExcelWorksheet;
class TFloatField;
class TImage;
class TImageList;
class TMainMenu;
class TMenuItem;
class TPanel;
class TSession;
class TSplitter;
class TStringField;
class TTable;
class TTimer;
class TToolBar;
class TToolButton;
class TTreeNode;
class TTreeView;

class TmainForm : public TForm {
 public:
  explicit TmainForm(TComponent* owner);
  const char* ClassName() const override { return "TmainForm"; }

  // Components, in layout order.
  TCoolBar* CoolBar1 = nullptr;
  TToolBar* ToolBar1 = nullptr;
  TToolButton* ToolButton1 = nullptr;
  TToolButton* ToolButton2 = nullptr;
  TToolButton* ToolButton3 = nullptr;
  TToolButton* ToolButton4 = nullptr;
  TPanel* Panel1 = nullptr;
  TImage* Image1 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TDBNavigator* DBNavigator1 = nullptr;
  TTreeView* TreeView1 = nullptr;
  TSplitter* Splitter2 = nullptr;
  TDBGrid* DBGrid1 = nullptr;
  TMainMenu* MainMenu1 = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* setup = nullptr;
  TMenuItem* abortm = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* repair = nullptr;
  TMenuItem* N9 = nullptr;
  TMenuItem* Excel1 = nullptr;
  TMenuItem* N3 = nullptr;
  TMenuItem* N4 = nullptr;
  TMenuItem* N5 = nullptr;
  TImageList* ImageList1 = nullptr;
  TTimer* Timer1 = nullptr;
  TTable* Table1 = nullptr;
  TStringField* Table1assettype = nullptr;
  TStringField* Table1ASSETNO = nullptr;
  TStringField* Table1NAME = nullptr;
  TStringField* Table1TYPE = nullptr;
  TStringField* Table1depart = nullptr;
  TStringField* Table1DEPARTNO = nullptr;
  TStringField* Table1empname = nullptr;
  TStringField* Table1EMPNO = nullptr;
  TStringField* Table1LOCATION = nullptr;
  TDateField* Table1INDATE = nullptr;
  TStringField* Table1STATE = nullptr;
  TStringField* Table1vendorname = nullptr;
  TStringField* Table1SPEC = nullptr;
  TStringField* Table1VENDERNO = nullptr;
  TFloatField* Table1PRICE = nullptr;
  TDataSource* DataSource1 = nullptr;
  TTable* Table2 = nullptr;
  TStringField* Table2VENDORNO = nullptr;
  TStringField* Table2NAME = nullptr;
  TStringField* Table2TEL = nullptr;
  TStringField* Table2FAX = nullptr;
  TStringField* Table2EMAIL = nullptr;
  TStringField* Table2CONTACT = nullptr;
  TStringField* Table2ADDRESS = nullptr;
  TTable* Table3 = nullptr;
  TStringField* Table3TYPE = nullptr;
  TTable* Tabledepart = nullptr;
  TTable* Tableemp = nullptr;
  TSession* Session = nullptr;
  TTable* Tableparam = nullptr;
  TExcelApplication* ExcelApplication1 = nullptr;
  TExcelWorksheet* ExcelWorksheet1 = nullptr;
  TExcelWorkbook* ExcelWorkbook1 = nullptr;

  // Database set-up, then the type tree (register/AssetMain.cpp).
  void FormCreate(TObject* Sender);
  // The type filter.
  void TreeView1Change(TObject* Sender, TTreeNode* Node);
  // The window openers and the exit command.
  void setupClick(TObject* Sender);
  void repairClick(TObject* Sender);
  void N4Click(TObject* Sender);
  void abortmClick(TObject* Sender);
  // The maintenance hand-off through param.dbf.
  void DBGrid1DblClick(TObject* Sender);
  // The banner and its links (register/AssetBanner.cpp).
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Image1Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  // The spreadsheet export (register/AssetExport.cpp).
  void Excel1Click(TObject* Sender);
};

// The newest main window.
extern TmainForm* mainForm;
