/*
 * Puts a component's name before an error text when there is one, and throws the database error or
 * the silent abort.
 */
#include "platform/rtl/Exceptions.h"

AnsiString WithComponentName(const AnsiString& name, const AnsiString& message) {
  if (name.IsEmpty()) return message;
  return FormatS("%s: %s", {name, message});
}

void DatabaseError(const AnsiString& message, const AnsiString& componentName) {
  throw EDatabaseError(WithComponentName(componentName, message));
}

void Abort() { throw EAbort("Operation aborted"); }
