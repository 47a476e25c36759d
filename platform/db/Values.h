// Conversions between the engine's stored values and the variants that fields hand out.
#pragma once

#include "platform/dbf/Engine.h"
#include "platform/rtl/Variant.h"

// Null for a blank value and for a date the calendar does not have.
Variant ValueToVariant(const dbf::Value& v);
// The variant as the file field stores it; raises the variant's cast error when the
// value is not of a kind the field can hold.
dbf::Value VariantToValue(const Variant& v, const dbf::FieldDef& f);
