// Keys of the production index: the key expression of a tag (a field, UPPER(), DTOS(),
// STR(), SUBSTR(), LEFT() and concatenation with +), its FOR condition, and the byte
// forms of numeric keys (12-byte BCD) and date keys (the Julian day as a double).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dbf {

struct TableShape;

constexpr std::size_t kNumericKeyLength = 12;
constexpr std::size_t kDateKeyLength = 8;

// The numeric key of a number written as text ("  -12.50", "1.5E+3"). Blank text and text
// that is not a number give the key of 0. Digits are taken as written, not through a
// double, so 1234.56 keys as the digits 123456.
void NumericKeyFromText(std::string_view text, char* out);
void NumericKeyFromDouble(double value, char* out);
double NumericKeyValue(const char* key);
int CompareNumericKeys(const char* a, const char* b);

// Date keys from "YYYYMMDD"; a blank date keys as 0.
void DateKeyFromText(std::string_view yyyymmdd, char* out);
int CompareDateKeys(const char* a, const char* b);

// An expression over the fields of one record image. Parse raises dbf::Error with the
// reason (without a file name; the caller adds it).
class Expression {
 public:
  struct Node;

  Expression();
  ~Expression();
  Expression(const Expression&);
  Expression& operator=(const Expression&);

  static Expression Parse(const std::string& text, const TableShape& shape);

  bool empty() const { return !root_; }
  const std::string& text() const { return text_; }
  // C, N, D or L.
  char type() const;
  // Width of a character result.
  std::uint16_t length() const;

  // The key bytes of a C (length() bytes), N (12) or D (8) expression on this image.
  void KeyOf(std::string_view image, char* out) const;
  // A logical expression (a FOR condition) on this image.
  bool Holds(std::string_view image) const;

 private:
  std::shared_ptr<const Node> root_;
  std::string text_;
  std::uint16_t recordSize_ = 0;
};

}  // namespace dbf
