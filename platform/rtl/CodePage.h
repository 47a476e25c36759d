// Conversion between code page 936 bytes and UTF-8, through glibc's iconv ("CP936").
// The program stores and shows 8-bit text; Unicode exists only at the Qt, office and
// layout boundaries, which call these functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

// Code page 936 to UTF-8. A byte sequence that is not valid code page 936 becomes U+FFFD.
std::string Cp936ToUtf8(std::string_view bytes);

// UTF-8 to code page 936. A character that code page 936 lacks becomes '?'.
std::string Utf8ToCp936(std::string_view utf8);

// True when bytes[i] is the lead byte of a double-byte character, judged by scanning
// from the start (a trail byte may look like a lead byte on its own).
bool IsLeadByte(std::string_view bytes, std::size_t i);

// Appends the UTF-8 encoding of one code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t cp);

// The longest prefix of at most maxBytes bytes that does not end in half a character.
std::size_t CutPoint(std::string_view bytes, std::size_t maxBytes);

}  // namespace rtl
