/*
 * Carries field values between the engine's stored form and Variant. Reading goes by the type the
 * value holds, writing by the field's type letter, because a Variant alone does not tell a date
 * field from a timestamp field. Null stays null both ways.
 */
#include "platform/db/Values.h"

#include <cmath>

Variant ValueToVariant(const dbf::Value& v) {
  struct Visitor {
    Variant operator()(std::monostate) const { return Variant(); }
    Variant operator()(const std::string& s) const { return Variant(AnsiString(s)); }
    Variant operator()(double d) const { return Variant(d); }
    Variant operator()(std::int64_t i) const { return Variant(i); }
    Variant operator()(bool b) const { return Variant(b); }
    Variant operator()(const dbf::Date& d) const {
      // A date that is no calendar day reads as null.
      if (!IsValidDate(d.year, d.month, d.day)) return Variant();
      return Variant(EncodeDate(d.year, d.month, d.day));
    }
    Variant operator()(const dbf::Timestamp& t) const {
      if (!IsValidDate(t.date.year, t.date.month, t.date.day)) return Variant();
      TDateTime day = EncodeDate(t.date.year, t.date.month, t.date.day);
      // The fraction is the part of the day gone by: 21600000 ms gives 0.25, six in the morning.
      return Variant(TDateTime(day.value + t.msecOfDay / 86400000.0));
    }
  };
  return std::visit(Visitor{}, v);
}

namespace {
dbf::Date ToEngineDate(TDateTime d) {
  dbf::Date out;
  DecodeDate(d, out.year, out.month, out.day);
  return out;
}
}  // namespace

dbf::Value VariantToValue(const Variant& v, const dbf::FieldDef& f) {
  if (v.IsNull()) return std::monostate{};
  switch (f.type) {
    case 'D':
      return ToEngineDate(v.AsDate());
    case '@': {
      double whole = std::floor(v.AsDate().value);
      dbf::Timestamp t;
      t.date = ToEngineDate(TDateTime(whole));
      // Reverses the sum made when reading. Rounding matters because a binary fraction is often
      // slightly off, and cutting it could lose a millisecond.
      t.msecOfDay = static_cast<int>(std::lround((v.AsDate().value - whole) * 86400000.0));
      return t;
    }
    case 'N':
    case 'F':
    case 'O':
      return v.AsDouble();
    case 'I':
    case '+':
      return v.AsInteger();
    case 'L':
      return v.AsBoolean();
    default:
      return v.AsString().bytes();
  }
}
