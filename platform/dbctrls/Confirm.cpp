/*
 * Turns the message box's answer into a bool, where any result but IDOK counts as a refusal.
 */
#include "platform/dbctrls/Confirm.h"

#include "platform/vcl/Forms.h"

namespace dbctrls_detail {
bool ConfirmRecordDelete() {
  if (!Application) return false;
  return Application->MessageBox("Delete record?", "Confirm",
                                 MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1) == IDOK;
}
}  // namespace dbctrls_detail
