// The exception classes of the program, with their classic names. Every failure is one
// of these; TApplication's error box shows Message(), the start-up report ClassName().
#pragma once

#include <exception>

#include "platform/rtl/AnsiString.h"

class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : message_(std::move(message)) {}
  const AnsiString& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  virtual const char* ClassName() const { return "Exception"; }

 private:
  AnsiString message_;
};

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are class names
#define LD_DECLARE_EXCEPTION(Name, Base)                     \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  }
// NOLINTEND(bugprone-macro-parentheses)

// The framework's silent exception: the error box drops it.
LD_DECLARE_EXCEPTION(EAbort, Exception);
LD_DECLARE_EXCEPTION(EConvertError, Exception);
LD_DECLARE_EXCEPTION(EVariantError, Exception);
LD_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError);
LD_DECLARE_EXCEPTION(EDatabaseError, Exception);
// Errors of the storage engine, with the engine's own text.
LD_DECLARE_EXCEPTION(EDBEngineError, EDatabaseError);
LD_DECLARE_EXCEPTION(EInOutError, Exception);
LD_DECLARE_EXCEPTION(EOutOfResources, Exception);
LD_DECLARE_EXCEPTION(EInvalidOperation, Exception);
LD_DECLARE_EXCEPTION(EComponentError, Exception);
LD_DECLARE_EXCEPTION(EFilerError, Exception);
LD_DECLARE_EXCEPTION(EReadError, EFilerError);
LD_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
LD_DECLARE_EXCEPTION(EPropertyError, Exception);
LD_DECLARE_EXCEPTION(EOleError, Exception);
LD_DECLARE_EXCEPTION(EOleSysError, EOleError);

// "%s: %s" with a component's name in front; the bare message when the name is empty.
AnsiString WithComponentName(const AnsiString& name, const AnsiString& message);

// Raises EDatabaseError with the component's name in front of the message.
[[noreturn]] void DatabaseError(const AnsiString& message, const AnsiString& componentName = {});

// Raises the silent EAbort.
[[noreturn]] void Abort();
