/*
 * Converts a variant's stored value to the type a caller asks for. Each As method switches on the
 * stored type, returns directly where a conversion exists, and otherwise falls through to
 * CastError, which throws. Null converts to nothing, not even to empty text or zero. Text made or
 * parsed here follows the shared FormatSettings(), so results depend on the current date format
 * and decimal separator.
 */
#include "platform/rtl/Variant.h"

#include "platform/rtl/Exceptions.h"

const char* Variant::TypeName(Type t) {
  switch (t) {
    case Type::Null:
      return "Null";
    case Type::String:
      return "String";
    case Type::Double:
      return "Double";
    case Type::Integer:
      return "Integer";
    case Type::Boolean:
      return "Boolean";
    case Type::Date:
      return "Date";
  }
  return "Unknown";
}

// Always throws, which is why the conversion methods can end with this call and no return value.
void Variant::CastError(Type to) const {
  throw EVariantTypeCastError(FormatS("Could not convert variant of type (%s) into type (%s)",
                                      {TypeName(type()), TypeName(to)}));
}

AnsiString Variant::AsString() const {
  switch (type()) {
    case Type::String:
      return std::get<AnsiString>(v_);
    case Type::Double:
      return FloatToStr(std::get<double>(v_));
    case Type::Integer:
      return IntToStr(std::get<std::int64_t>(v_));
    case Type::Boolean:
      return std::get<bool>(v_) ? "True" : "False";
    case Type::Date:
      return DateToStr(std::get<TDateTime>(v_));
    case Type::Null:
      break;
  }
  CastError(Type::String);
}

double Variant::AsDouble() const {
  switch (type()) {
    case Type::Double:
      return std::get<double>(v_);
    case Type::Integer:
      return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::Boolean:
      // True counts as -1, not 1, here and in AsInteger; AsBoolean takes any nonzero number as
      // true.
      return std::get<bool>(v_) ? -1 : 0;
    case Type::Date:
      return std::get<TDateTime>(v_).value;
    case Type::String: {
      double d;
      if (TryStrToFloat(std::get<AnsiString>(v_), d)) return d;
      break;
    }
    case Type::Null:
      break;
  }
  CastError(Type::Double);
}

std::int64_t Variant::AsInteger() const {
  if (type() == Type::Integer) return std::get<std::int64_t>(v_);
  if (type() == Type::Boolean) return std::get<bool>(v_) ? -1 : 0;
  // Tested here so that the error names Integer as the target; text that fails to parse is
  // reported by AsDouble, with Double as the target.
  if (type() == Type::Null) CastError(Type::Integer);
  // Drops the fraction towards zero: "2.9" gives 2 and -2.9 gives -2. A date gives its day count.
  return static_cast<std::int64_t>(AsDouble());
}

bool Variant::AsBoolean() const {
  switch (type()) {
    case Type::Boolean:
      return std::get<bool>(v_);
    case Type::Integer:
      return std::get<std::int64_t>(v_) != 0;
    case Type::Double:
      return std::get<double>(v_) != 0;
    case Type::String: {
      // Only the words true and false are accepted, in any case; the text "1" raises the cast
      // error, although the integer 1 is true.
      AnsiString u = std::get<AnsiString>(v_).UpperCase();
      if (u == "TRUE") return true;
      if (u == "FALSE") return false;
      break;
    }
    default:
      break;
  }
  CastError(Type::Boolean);
}

// Numbers are taken as day counts, so the integer 25569 is 1970-01-01. The text "25569" goes
// through the date parser instead, which refuses it, and the cast error follows.
TDateTime Variant::AsDate() const {
  switch (type()) {
    case Type::Date:
      return std::get<TDateTime>(v_);
    case Type::Double:
      return TDateTime(std::get<double>(v_));
    case Type::Integer:
      return TDateTime(static_cast<double>(std::get<std::int64_t>(v_)));
    case Type::String: {
      TDateTime d;
      if (TryStrToDate(std::get<AnsiString>(v_), d)) return d;
      break;
    }
    default:
      break;
  }
  CastError(Type::Date);
}
