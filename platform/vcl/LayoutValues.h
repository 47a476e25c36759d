// Helpers for the controls' layout properties: identifiers that name an enumeration value,
// and references to other components of the same window.
#pragma once

#include <string>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Controls.h"

// The value that `ident` names in the table; EPropertyError for an unknown name.
template <class T, std::size_t N>
T IdentValue(const std::pair<const char*, T> (&names)[N], const std::string& ident) {
  for (const auto& [name, value] : names)
    if (ident == name) return value;
  throw EPropertyError("Invalid property value");
}

// The component that a layout reference names, of the class the property needs;
// EReadError naming the property otherwise.
template <class C>
C* ResolveReference(const TComponent* self, const char* property, const std::string& name) {
  auto* c = dynamic_cast<C*>(FindReference(self, name));
  if (!c)
    throw EReadError(FormatS("Error reading %s.%s: Invalid property value",
                             {self->Name(), AnsiString(property)}));
  return c;
}
