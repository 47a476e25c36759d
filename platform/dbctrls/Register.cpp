/*
 * Registers the data controls by class name, each with a captureless factory that builds the
 * component for the owner passed in.
 */
#include "platform/dbctrls/Register.h"

#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"

namespace {
template <typename C>
void Add(const char* name) {
  RegisterComponentClass(name, [](TComponent* owner) -> TComponent* { return new C(owner); });
}
}  // namespace

void RegisterDbCtrlsComponents() {
  Add<TDBGrid>("TDBGrid");
  Add<TDBNavigator>("TDBNavigator");
}
