/*
 * Reads a filter text in one pass from left to right: name, "=", quoted literal, then nothing but
 * blanks. Every departure from that form ends in Invalid, so a condition is returned only when the
 * whole text fits. Matches then tests a record's field text against it.
 */
#include "platform/db/Filter.h"

#include "platform/rtl/Exceptions.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         u >= 0x80;
}
[[noreturn]] void Invalid(const AnsiString& text) {
  throw EDatabaseError(FormatS("Invalid filter expression: '%s'", {text}));
}
}  // namespace

bool FilterCondition::Matches(std::string_view fieldText) const {
  if (prefix) return fieldText.substr(0, value.size()) == value && fieldText.size() >= value.size();
  return fieldText == value;
}

std::optional<FilterCondition> ParseFilter(const AnsiString& text, bool partialCompare) {
  const std::string& s = text.bytes();
  std::size_t i = 0, n = s.size();
  auto skipBlanks = [&] {
    while (i < n && IsBlank(s[i])) ++i;
  };
  skipBlanks();
  if (i == n) return std::nullopt;

  FilterCondition c;
  std::size_t nameStart = i;
  while (i < n && IsNameChar(s[i])) ++i;
  if (i == nameStart) Invalid(text);
  c.fieldName = AnsiString(s.substr(nameStart, i - nameStart));
  skipBlanks();
  if (i == n || s[i] != '=') Invalid(text);
  ++i;
  skipBlanks();
  if (i == n || s[i] != '\'') Invalid(text);
  ++i;
  std::string literal;
  bool closed = false;
  while (i < n) {
    if (s[i] == '\'') {
      // Two quotes in a row stand for one and the literal goes on, so 'O''Neil' gives O'Neil; a
      // single quote ends it.
      if (i + 1 < n && s[i + 1] == '\'') {
        literal += '\'';
        i += 2;
        continue;
      }
      ++i;
      closed = true;
      break;
    }
    // A double-byte character's trail byte may be a quote's value in other code pages,
    // never in 936 (trail bytes are 0x40..0xFE); copy bytes as they are.
    literal += s[i++];
  }
  if (!closed) Invalid(text);
  skipBlanks();
  if (i != n) Invalid(text);
  // The length test keeps a lone "*" as an ordinary value. 'Sm*' becomes the prefix Sm, which
  // matches Smith but not smith.
  if (partialCompare && literal.size() >= 2 && literal.back() == '*') {
    literal.pop_back();
    c.prefix = true;
  }
  c.value = std::move(literal);
  return c;
}
