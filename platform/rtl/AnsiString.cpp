/*
 * Byte-level text operations on code page 936 strings. Each method builds a new string and leaves
 * its source unchanged; conversion and width cutting are handed to the rtl code page functions.
 * Plain byte scans are enough for quotes and blanks, because trail bytes start at 0x40, above
 * both. Case mapping must step over whole double-byte characters.
 */
#include "platform/rtl/AnsiString.h"

#include "platform/rtl/CodePage.h"

AnsiString AnsiString::FromUtf8(std::string_view utf8) {
  return AnsiString(rtl::Utf8ToCp936(utf8));
}

std::string AnsiString::ToUtf8() const { return rtl::Cp936ToUtf8(s_); }

AnsiString AnsiString::CutToWidth(std::size_t maxBytes) const {
  return AnsiString(s_.substr(0, rtl::CutPoint(s_, maxBytes)));
}

// Turns it's into 'it''s'; empty text becomes two quotes.
AnsiString AnsiString::QuotedStr() const {
  std::string out = "'";
  for (char c : s_) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return AnsiString(std::move(out));
}

// Strips control characters as well as spaces, since every byte up to 0x20 counts as blank.
AnsiString AnsiString::Trim() const {
  std::size_t b = 0, e = s_.size();
  while (b < e && static_cast<unsigned char>(s_[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s_[e - 1]) <= ' ') --e;
  return AnsiString(s_.substr(b, e - b));
}

AnsiString AnsiString::TrimRight() const {
  std::size_t e = s_.size();
  while (e > 0 && static_cast<unsigned char>(s_[e - 1]) <= ' ') --e;
  return AnsiString(s_.substr(0, e));
}

AnsiString AnsiString::UpperCase() const {
  std::string out = s_;
  // Trail bytes of double-byte characters may fall in 'a'..'z'; skip them.
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x81 && c <= 0xFE) {
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
  }
  return AnsiString(std::move(out));
}

// Scans only the pattern, so a "%s" inside an argument is not expanded. A "%s" with no argument
// left yields nothing, surplus arguments are ignored, and a "%" before any other character is
// copied. "%s: 5%%" with "A" gives "A: 5%".
AnsiString FormatS(std::string_view pattern, std::initializer_list<AnsiString> args) {
  std::string out;
  auto it = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 's') {
        if (it != args.end()) out += (it++)->bytes();
        ++i;
        continue;
      }
      if (pattern[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return AnsiString(std::move(out));
}
