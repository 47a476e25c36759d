/*
 * The constructor loads the layout, then binds by name the two click handlers, which open the mail
 * and web links.
 */
#include "about/About.h"

#include "resources/Links.h"

TaboutForm* aboutForm = nullptr;

TaboutForm::TaboutForm(TComponent* owner) : TForm(owner) {
  Layout(":/layouts/about.dfm");
  Handler("Label3Click", &TaboutForm::Label3Click);
  Handler("Label4Click", &TaboutForm::Label4Click);
}

void TaboutForm::Label3Click(TObject* /*Sender*/) { OpenLink(Widget(), links::MailLink()); }

void TaboutForm::Label4Click(TObject* /*Sender*/) { OpenLink(Widget(), links::WebLink()); }
