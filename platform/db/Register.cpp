/*
 * Registers a factory for each component class under its class name; each factory creates the
 * object with the owner it is handed. A new field kind needs its own line here before a layout can
 * name it.
 */
#include "platform/db/Register.h"

#include "platform/db/DataSource.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

namespace {
template <typename C>
void Add(const char* name) {
  RegisterComponentClass(name, [](TComponent* owner) -> TComponent* { return new C(owner); });
}
}  // namespace

void RegisterDbComponents() {
  Add<TSession>("TSession");
  Add<TTable>("TTable");
  Add<TDataSource>("TDataSource");
  Add<TStringField>("TStringField");
  Add<TMemoField>("TMemoField");
  Add<TFloatField>("TFloatField");
  Add<TIntegerField>("TIntegerField");
  Add<TSmallintField>("TSmallintField");
  Add<TBooleanField>("TBooleanField");
  Add<TDateField>("TDateField");
  Add<TDateTimeField>("TDateTimeField");
}
