// The filter texts a table accepts: field='literal', the literal in single quotes with
// each quote of the value doubled. The comparison is exact and heeds case; a literal of
// two or more characters ending in "*" matches every value that begins with the rest.
// The field name is matched without regard to case (by the table). Blanks around the
// name, the "=" and the literal are allowed. An empty text passes every record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/AnsiString.h"

struct FilterCondition {
  AnsiString fieldName;
  std::string value;  // the literal, quotes undoubled; without the "*" for a prefix
  bool prefix = false;

  bool Matches(std::string_view fieldText) const;
};

// Nothing for an empty (or all-blank) text. Raises EDatabaseError
// "Invalid filter expression: '<text>'" for any other form. Without partial comparison a
// trailing "*" is part of the literal.
std::optional<FilterCondition> ParseFilter(const AnsiString& text, bool partialCompare = true);
