// The banner strip of the main window and its two links. The timer swaps the picture of the
// maker's web host for the two link buttons and back, once a second, for as long as the
// window lives; the links go to the desktop's opener on behalf of this window.
#include "register/AssetMain.h"

#include "platform/vcl/Button.h"
#include "platform/vcl/Image.h"
#include "resources/Links.h"

void TmainForm::Button1Click(TObject* /*Sender*/) { OpenLink(Widget(), links::WebLink()); }

void TmainForm::Button2Click(TObject* /*Sender*/) { OpenLink(Widget(), links::MailLink()); }

void TmainForm::Image1Click(TObject* /*Sender*/) { OpenLink(Widget(), links::WebLink()); }

// Decided by the picture alone: the buttons' own visibility is never looked at.
void TmainForm::Timer1Timer(TObject* /*Sender*/) {
  if (Image1->Visible()) {
    Image1->Hide();
    Button1->Show();
    Button2->Show();
  } else {
    Button1->Hide();
    Button2->Hide();
    Image1->Show();
  }
}
