#include "register/AssetMain.h"

TmainForm* mainForm = nullptr;

TmainForm::TmainForm(TComponent* owner) : TForm(owner) { Layout(":/layouts/assetmain.dfm"); }
