/*
 * Registers the timer class directly and the controls through RegisterVclControls, so a single
 * call covers both.
 */
#include "platform/vcl/Register.h"

#include "platform/rtl/Classes.h"
#include "platform/vcl/RegisterControls.h"
#include "platform/vcl/Timer.h"

namespace {
template <class C>
void Add(const char* name) {
  RegisterComponentClass(name, [](TComponent* owner) -> TComponent* { return new C(owner); });
}
}  // namespace

void RegisterVclComponents() {
  Add<TTimer>("TTimer");
  RegisterVclControls();
}
