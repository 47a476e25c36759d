// AnsiString: the program's text, a byte string in code page 936 (a Chinese character
// takes two bytes). Widths count bytes. Unicode appears only through FromUtf8/ToUtf8.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class AnsiString {
 public:
  AnsiString() = default;
  AnsiString(const char* bytes) : s_(bytes ? bytes : "") {}  // NOLINT: literals are ASCII
  AnsiString(std::string bytes) : s_(std::move(bytes)) {}    // NOLINT
  AnsiString(std::string_view bytes) : s_(bytes) {}          // NOLINT

  static AnsiString FromUtf8(std::string_view utf8);
  std::string ToUtf8() const;

  const std::string& bytes() const { return s_; }
  const char* c_str() const { return s_.c_str(); }
  int Length() const { return static_cast<int>(s_.size()); }
  std::size_t size() const { return s_.size(); }
  bool IsEmpty() const { return s_.empty(); }

  // At most maxBytes bytes, never ending in half a double-byte character.
  AnsiString CutToWidth(std::size_t maxBytes) const;
  // Text with every single quote doubled, inside single quotes.
  AnsiString QuotedStr() const;
  AnsiString Trim() const;
  AnsiString TrimRight() const;
  AnsiString UpperCase() const;  // ASCII letters only, as the classic library does

  AnsiString& operator+=(const AnsiString& o) {
    s_ += o.s_;
    return *this;
  }
  friend AnsiString operator+(AnsiString a, const AnsiString& b) { return a += b; }
  friend bool operator==(const AnsiString& a, const AnsiString& b) = default;
  friend std::strong_ordering operator<=>(const AnsiString& a, const AnsiString& b) {
    return a.s_ <=> b.s_;
  }

 private:
  std::string s_;
};

template <>
struct std::hash<AnsiString> {
  std::size_t operator()(const AnsiString& s) const { return std::hash<std::string>()(s.bytes()); }
};

// The classic "%s"-only formatting: each "%s" takes the next argument; "%%" is a percent.
AnsiString FormatS(std::string_view pattern, std::initializer_list<AnsiString> args);
