#include "register/AssetMain.h"

#include <QCoreApplication>
#include <QFile>
#include <memory>
#include <vector>

#include "about/About.h"
#include "history/AssetHistory.h"
#include "masterdata/DataSetup.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/inifiles/IniFiles.h"
#include "platform/office/ExcelApplication.h"
#include "platform/office/ExcelWorkbook.h"
#include "platform/vcl/Button.h"
#include "platform/vcl/CoolBar.h"
#include "platform/vcl/Image.h"
#include "platform/vcl/ImageList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Splitter.h"
#include "platform/vcl/Timer.h"
#include "platform/vcl/ToolBar.h"
#include "platform/vcl/TreeView.h"

TmainForm* mainForm = nullptr;

namespace {

// The text of the root node, which the type filter also recognises it by.
const AnsiString kRootText = AnsiString::FromUtf8("资产管理");

// The running program's full path as text, so that the path rules that read double-byte
// characters see "/" only where the file system has one. A path that code page 936 cannot
// spell is passed in the file system's own bytes, which the table layer takes as they stand.
AnsiString ExeName() {
  const std::string utf8 = QCoreApplication::applicationFilePath().toStdString();
  AnsiString text = AnsiString::FromUtf8(utf8);
  if (text.ToUtf8() == utf8) return text;
  return AnsiString(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
}

// "type=" and the type in quotes, each quote inside doubled.
AnsiString TypeFilter(const AnsiString& type) {
  std::string text = "type='";
  for (char c : type.bytes()) {
    text += c;
    if (c == '\'') text += '\'';
  }
  text += '\'';
  return AnsiString(text);
}

// Creates a window owned by the main window; the variable follows only when it was built.
template <class T>
void OpenWindow(TmainForm* owner, T*& var) {
  T* form = CreateWindow<T>(owner);
  var = form;
  form->Show();
}

}  // namespace

TmainForm::TmainForm(TComponent* owner) : TForm(owner) {
  Layout(":/layouts/assetmain.dfm");
  Member("CoolBar1", CoolBar1);
  Member("ToolBar1", ToolBar1);
  Member("ToolButton1", ToolButton1);
  Member("ToolButton2", ToolButton2);
  Member("ToolButton3", ToolButton3);
  Member("ToolButton4", ToolButton4);
  Member("Panel1", Panel1);
  Member("Image1", Image1);
  Member("Button1", Button1);
  Member("Button2", Button2);
  Member("DBNavigator1", DBNavigator1);
  Member("TreeView1", TreeView1);
  Member("Splitter2", Splitter2);
  Member("DBGrid1", DBGrid1);
  Member("MainMenu1", MainMenu1);
  Member("N1", N1);
  Member("setup", setup);
  Member("abortm", abortm);
  Member("N2", N2);
  Member("repair", repair);
  Member("N9", N9);
  Member("Excel1", Excel1);
  Member("N3", N3);
  Member("N4", N4);
  Member("N5", N5);
  Member("ImageList1", ImageList1);
  Member("Timer1", Timer1);
  Member("Table1", Table1);
  Member("Table1assettype", Table1assettype);
  Member("Table1ASSETNO", Table1ASSETNO);
  Member("Table1NAME", Table1NAME);
  Member("Table1TYPE", Table1TYPE);
  Member("Table1depart", Table1depart);
  Member("Table1DEPARTNO", Table1DEPARTNO);
  Member("Table1empname", Table1empname);
  Member("Table1EMPNO", Table1EMPNO);
  Member("Table1LOCATION", Table1LOCATION);
  Member("Table1INDATE", Table1INDATE);
  Member("Table1STATE", Table1STATE);
  Member("Table1vendorname", Table1vendorname);
  Member("Table1SPEC", Table1SPEC);
  Member("Table1VENDERNO", Table1VENDERNO);
  Member("Table1PRICE", Table1PRICE);
  Member("DataSource1", DataSource1);
  Member("Table2", Table2);
  Member("Table2VENDORNO", Table2VENDORNO);
  Member("Table2NAME", Table2NAME);
  Member("Table2TEL", Table2TEL);
  Member("Table2FAX", Table2FAX);
  Member("Table2EMAIL", Table2EMAIL);
  Member("Table2CONTACT", Table2CONTACT);
  Member("Table2ADDRESS", Table2ADDRESS);
  Member("Table3", Table3);
  Member("Table3TYPE", Table3TYPE);
  Member("Tabledepart", Tabledepart);
  Member("Tableemp", Tableemp);
  Member("Session", Session);
  Member("Tableparam", Tableparam);
  Member("ExcelApplication1", ExcelApplication1);
  Member("ExcelWorksheet1", ExcelWorksheet1);
  Member("ExcelWorkbook1", ExcelWorkbook1);

  Handler("FormCreate", &TmainForm::FormCreate);
  Handler("TreeView1Change", &TmainForm::TreeView1Change);
  Handler("setupClick", &TmainForm::setupClick);
  Handler("repairClick", &TmainForm::repairClick);
  Handler("N4Click", &TmainForm::N4Click);
  Handler("abortmClick", &TmainForm::abortmClick);
  Handler("DBGrid1DblClick", &TmainForm::DBGrid1DblClick);
  Handler("Button1Click", &TmainForm::Button1Click);
  Handler("Button2Click", &TmainForm::Button2Click);
  Handler("Image1Click", &TmainForm::Image1Click);
  Handler("Timer1Timer", &TmainForm::Timer1Timer);
  Handler("Excel1Click", &TmainForm::Excel1Click);
}

void TmainForm::FormCreate(TObject* /*Sender*/) {
  // The database set-up. The test asks for "asset" whatever the INI file names: an alias
  // of that name is used as it stands, and the INI file is read only without it.
  const AnsiString exeName = ExeName();
  auto ini = std::make_unique<TIniFile>(ChangeFileExt(exeName, ".INI"));
  if (!Session->IsAlias("asset")) {
    const AnsiString alias = ini->ReadString("session", "alias", "asset");
    const std::vector<AnsiString> params = {"PATH=" + ExtractFilePath(exeName),
                                            "DEFAULT DRIVER=dbase"};
    Session->AddAlias(alias, "dbase", params);
  }
  Table1->Open();  // opens its four lookup tables first
  Table2->Open();
  Table3->Open();
  Tabledepart->Open();
  Tableemp->Open();
  ini.reset();

  // The type tree: the root, and under it one node per asset type in the table's order.
  TTreeNode* root = TreeView1->Items()->Add(nullptr, kRootText);
  if (Table3->RecordCount() <= 0) return;
  Table3->First();
  do {
    // A record without a type gives no node: it could filter on nothing, and stopping
    // there would lose the types after it.
    const Variant type = Table3->FieldByName("type")->Value();
    if (!type.IsNull()) TreeView1->Items()->AddChild(root, type.AsString());
    Table3->Next();
  } while (!Table3->Eof());
}

void TmainForm::TreeView1Change(TObject* /*Sender*/, TTreeNode* /*Node*/) {
  TTreeNode* node = TreeView1->Selected();
  if (!node) return;
  if (node->Text() == kRootText) {
    Table1->SetFiltered(false);
  } else {
    Table1->SetFilter(TypeFilter(node->Text()));
    Table1->SetFiltered(true);
  }
  Table1->Refresh();
}

void TmainForm::setupClick(TObject* /*Sender*/) { OpenWindow(this, setupForm); }

void TmainForm::repairClick(TObject* /*Sender*/) { OpenWindow(this, historyForm); }

void TmainForm::N4Click(TObject* /*Sender*/) { OpenWindow(this, aboutForm); }

void TmainForm::abortmClick(TObject* /*Sender*/) {
  // Ends the run without closing this window: the windows and their tables are destroyed
  // on the way out, and a record still in editing goes with them unposted.
  Halt(0);
}

void TmainForm::DBGrid1DblClick(TObject* /*Sender*/) {
  if (DBGrid1->FieldCount() == 0) return;  // the asset table is closed
  // With no asset shown there is nothing to hand over.
  if (Table1->IsEmpty()) return;
  // The asset number as the row shows it, by its field wherever the user has dragged its
  // column: a number still being typed into its cell counts.
  AnsiString number = Table1ASSETNO->AsString();
  if (DBGrid1->EditorMode() && DBGrid1->SelectedField() == Table1ASSETNO)
    number = DBGrid1->EditorText();
  // A new row without a number is no asset yet.
  if (Table1->State() == dsInsert && number.IsEmpty()) return;
  Tableparam->Open();
  if (Tableparam->RecordCount() > 0) {
    Tableparam->First();
    Tableparam->Edit();
  } else {
    Tableparam->Append();
  }
  Tableparam->FieldByName("param")->SetAsString(number);
  try {
    Tableparam->Post();
  } catch (...) {
    // A change left pending would be posted by the next hand-off, after an append as a
    // second record in front of which the history windows would keep reading the old one.
    Tableparam->Cancel();
    throw;
  }
  OpenWindow(this, historyForm);
}
