// TmainForm: the main window (unit assetmain), the window the user works in. Created first
// at start-up; closing it ends the program.
#pragma once

#include "platform/vcl/Forms.h"

class TmainForm : public TForm {
 public:
  explicit TmainForm(TComponent* owner);
  const char* ClassName() const override { return "TmainForm"; }
};

// The newest main window.
extern TmainForm* mainForm;
