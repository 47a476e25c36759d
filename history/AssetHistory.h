// ThistoryForm: the maintenance history window (unit assethistory).
#pragma once

#include "platform/vcl/Forms.h"

class ThistoryForm : public TForm {
 public:
  explicit ThistoryForm(TComponent* owner);
  const char* ClassName() const override { return "ThistoryForm"; }
};

// The newest maintenance history window.
extern ThistoryForm* historyForm;
