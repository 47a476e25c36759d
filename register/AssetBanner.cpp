// The banner strip of the main window and its two links.
#include "register/AssetMain.h"

void TmainForm::Button1Click(TObject* /*Sender*/) {}

void TmainForm::Button2Click(TObject* /*Sender*/) {}

void TmainForm::Image1Click(TObject* /*Sender*/) {}

void TmainForm::Timer1Timer(TObject* /*Sender*/) {}
