// How each field type stores its value in the record image, for every level.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dbf/Engine.h"

namespace dbf {

// Days since 0001-01-01 plus one (0001-01-01 is day 1), proleptic Gregorian.
std::int64_t DayNumber(const Date& d);
Date FromDayNumber(std::int64_t day);
bool ValidDate(const Date& d);

// A field's bytes without trailing spaces (and zero bytes). Inline, with StoredText: a
// walk calls them for every field of every record.
inline std::string_view TrimRight(std::string_view s) {
  std::size_t n = s.size();
  // Padding comes in runs: drop eight spaces at a time first.
  constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + n - 8, 8);
    if (w != kSpaces) break;
    n -= 8;
  }
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return s.substr(0, n);
}

// The value of a field other than M (a memo gives its block number through MemoBlock).
Value DecodeField(const FieldDef& f, const std::uint8_t* p);

// The block number a memo field points at; 0 for none. Raises nothing: a field that is not
// a number counts as none.
std::uint32_t MemoBlock(const std::uint8_t* p, std::size_t length);

// Writes the value into the field's bytes. Raises Error (with `what` before the message,
// e.g. "ASSET.dbf: field PRICE") when the value cannot be stored in this field.
// `cp936` cuts text without halving a double-byte character.
void EncodeField(const FieldDef& f, const Value& v, std::uint8_t* p, bool cp936,
                 const std::string& what);
void EncodeMemoBlock(std::uint32_t block, std::uint8_t* p, std::size_t length);

// A field's text as the record stores it, without its padding: C, N, F, D and L fields
// (empty when blank); other types, memos included, have no stored text and give empty.
inline std::string_view StoredText(const FieldDef& f, const std::uint8_t* p) {
  std::string_view raw(reinterpret_cast<const char*>(p), f.length);
  switch (f.type) {
    case 'C':
      return TrimRight(raw);
    case 'N':
    case 'F':
    case 'D': {
      std::size_t b = 0;
      while (b < raw.size() && (raw[b] == ' ' || raw[b] == '\0')) ++b;
      return TrimRight(raw.substr(b));
    }
    case 'L':
      return (p[0] == ' ' || p[0] == '?') ? std::string_view() : raw.substr(0, 1);
    default:
      return {};
  }
}

// The value as text, the way dump prints it: blank = empty, N/F with their decimals,
// D as YYYYMMDD, L as T or F, timestamps as YYYYMMDDhhmmss.
std::string ValueText(const FieldDef& f, const Value& v);
// The same appended to out (no allocation once out has grown).
void AppendValueText(const FieldDef& f, const Value& v, std::string& out);

}  // namespace dbf
