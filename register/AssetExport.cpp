// The "转Excel" command of the main window.
#include "register/AssetMain.h"

void TmainForm::Excel1Click(TObject* /*Sender*/) {}
