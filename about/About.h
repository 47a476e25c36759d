// TaboutForm: the about window (unit about): two lines of text and two links.
#pragma once

#include "platform/vcl/Forms.h"

class TaboutForm : public TForm {
 public:
  explicit TaboutForm(TComponent* owner);
  const char* ClassName() const override { return "TaboutForm"; }

  void Label3Click(TObject* Sender);
  void Label4Click(TObject* Sender);
};

// The newest about window.
extern TaboutForm* aboutForm;
