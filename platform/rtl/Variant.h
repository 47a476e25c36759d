// Variant: a field value as the table layer hands it out: no value (Null), or a text,
// a number, a whole number, a yes/no or a date. Turning Null into a text fails the
// classic way ("Could not convert variant of type (Null) into type (String)").
#pragma once

#include <cstdint>
#include <variant>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"

class Variant {
 public:
  enum class Type { Null, String, Double, Integer, Boolean, Date };

  Variant() = default;                                  // Null
  Variant(const char* s) : v_(AnsiString(s)) {}         // NOLINT
  Variant(AnsiString s) : v_(std::move(s)) {}           // NOLINT
  Variant(double d) : v_(d) {}                          // NOLINT
  Variant(int i) : v_(static_cast<std::int64_t>(i)) {}  // NOLINT
  Variant(std::int64_t i) : v_(i) {}                    // NOLINT
  Variant(bool b) : v_(b) {}                            // NOLINT
  Variant(TDateTime d) : v_(d) {}                       // NOLINT

  static Variant Null() { return Variant(); }

  Type type() const { return static_cast<Type>(v_.index()); }
  bool IsNull() const { return type() == Type::Null; }
  static const char* TypeName(Type t);

  // Conversions; each raises EVariantTypeCastError where the classic library does.
  AnsiString AsString() const;
  double AsDouble() const;
  std::int64_t AsInteger() const;
  bool AsBoolean() const;
  TDateTime AsDate() const;

  operator AnsiString() const { return AsString(); }  // NOLINT: the forms read fields this way

  friend bool operator==(const Variant& a, const Variant& b) { return a.v_ == b.v_; }

 private:
  [[noreturn]] void CastError(Type to) const;
  std::variant<std::monostate, AnsiString, double, std::int64_t, bool, TDateTime> v_;
};
