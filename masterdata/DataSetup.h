// TsetupForm: the master data editor (unit datasetup).
#pragma once

#include "platform/vcl/Forms.h"

class TsetupForm : public TForm {
 public:
  explicit TsetupForm(TComponent* owner);
  const char* ClassName() const override { return "TsetupForm"; }
};

// The newest master data editor.
extern TsetupForm* setupForm;
