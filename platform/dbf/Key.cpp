/*
 * Turns numbers and dates into fixed-length keys, compares such keys, and compiles the expressions
 * that give a record's key or say whether it meets a condition. Expression::Parse runs Parser, a
 * recursive-descent parser with one token of look-ahead, which settles types, widths and record
 * offsets while it builds a tree of Nodes. KeyOf and Holds then walk that tree over a raw record
 * image: TextOf, NumberOf and TruthOf fetch the values, and the numeric and date functions encode
 * them. The tree does not change after parsing, and the evaluators rely on the type checks made
 * there.
 */
#include "platform/dbf/Key.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dbf/Engine.h"
#include "platform/dbf/Mdx.h"

namespace dbf {

// ---------------------------------------------------------------- numeric keys

namespace {

// The exponent byte of a value written as 0.ddd times 10 to the 0; 42 is 0.42 times 10 to the 2,
// so its first byte is 0x36.
constexpr unsigned char kBcdBias = 0x34;

// Zero is written in one form, with exponent 0, no sign and no digits. Text that is not a number
// and values out of range end up here too.
void ZeroKey(char* out) {
  std::memset(out, 0, kNumericKeyLength);
  out[0] = static_cast<char>(kBcdBias);
  out[1] = 0x01;
}

bool AllDigitsZero(const unsigned char* k) {
  for (int i = 2; i < 12; ++i)
    if (k[i] != 0) return false;
  return true;
}

// Digits are packed two to a byte from byte 2 on, high half first: digit 0 is the upper half of
// byte 2, digit 3 the lower half of byte 3.
int Digit(const unsigned char* k, int i) {
  unsigned char b = k[2 + i / 2];
  return i % 2 == 0 ? b >> 4 : b & 0x0F;
}

// Brings a key whose first digit is 0 (not written that way by us) to the normal form.
void Normalize(const char* in, unsigned char* out) {
  std::memcpy(out, in, kNumericKeyLength);
  if (AllDigitsZero(out) || (out[2] >> 4) != 0) return;
  int digits[20];
  for (int i = 0; i < 20; ++i) digits[i] = Digit(out, i);
  int lead = 0;
  while (lead < 20 && digits[lead] == 0) ++lead;
  std::memset(out + 2, 0, 10);
  for (int i = lead; i < 20; ++i) {
    int j = i - lead;
    out[2 + j / 2] |= static_cast<unsigned char>(j % 2 == 0 ? digits[i] << 4 : digits[i]);
  }
  // Each dropped leading zero lowers the exponent by one: digits 0042 with first byte 0x36 become
  // 42 with 0x34, both meaning 0.42.
  out[0] = static_cast<unsigned char>(out[0] - lead);
}

}  // namespace

// Reads an optional sign, digits with at most one point, and an optional exponent, with blanks or
// NULs allowed around the whole. Anything else left over, or no digit at all, gives the zero key
// rather than an error, so a blank field keys as 0. For -123.45 the digits are 12345 and the
// exponent is 3, giving the bytes 37 99 12 34 50 in hex and zeros after them.
void NumericKeyFromText(std::string_view text, char* out) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\0')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string digits;
  int intDigits = 0;
  bool point = false, any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      any = true;
      if (!point) ++intDigits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  int exp10 = 0;
  if (any && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) eneg = text[i++] == '-';
    int e = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && e < 10000)
      e = e * 10 + (text[i++] - '0');
    exp10 = eneg ? -e : e;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\0')) ++i;
  // Leading zeros only move the point; trailing zeros carry nothing.
  std::size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  if (!any || i != text.size() || lead == digits.size()) {
    ZeroKey(out);
    return;
  }
  // The number of digits before the point once leading zeros are gone, negative for small
  // fractions: 0.05 gives the digits 005, one of them before the point and two leading zeros, so 1
  // - 2 = -1 and the value is 0.5 times 10 to the -1.
  int exponent = intDigits - static_cast<int>(lead) + exp10;
  std::string sig = digits.substr(lead);
  while (!sig.empty() && sig.back() == '0') sig.pop_back();
  // A key has room for 20 digits; further ones are cut off, not rounded.
  if (sig.size() > 20) sig.resize(20);
  // With the bias of 0x34 the exponent may run from -52 to 75, which takes the first byte from 0
  // to 0x7F.
  if (exponent > 0x7F - kBcdBias || exponent < -static_cast<int>(kBcdBias)) {
    ZeroKey(out);  // beyond what a key can say; no dBASE number gets here
    return;
  }
  std::memset(out, 0, kNumericKeyLength);
  out[0] = static_cast<char>(kBcdBias + exponent);
  // The digit count goes by whole bytes of digits, as other engines write it (42: 0x09).
  int counted = (static_cast<int>(sig.size()) + 1) & ~1;
  // Top bit for the sign, digit count from bit 2 up, low bit set: -12345 counts as 6 digits, so
  // 0x80 | 0x18 | 1 = 0x99.
  out[1] = static_cast<char>((negative ? 0x80 : 0) | (counted << 2) | 1);
  for (std::size_t d = 0; d < sig.size(); ++d) {
    int v = sig[d] - '0';
    out[2 + d / 2] |= static_cast<char>(d % 2 == 0 ? v << 4 : v);
  }
}

void NumericKeyFromDouble(double value, char* out) {
  if (!std::isfinite(value)) {
    ZeroKey(out);
    return;
  }
  char buf[40];
  // Fifteen significant digits drop binary rounding noise, so 0.1 + 0.2 keys as 0.3 and equals the
  // key made from the text 0.3.
  std::snprintf(buf, sizeof buf, "%.15g", value);
  NumericKeyFromText(buf, out);
}

double NumericKeyValue(const char* key) {
  const auto* k = reinterpret_cast<const unsigned char*>(key);
  double m = 0;
  // Folds from the last digit to the first, dividing each time, which leaves the fraction 0.42 for
  // the digits 42; the exponent then scales it to 42.
  for (int i = 19; i >= 0; --i) m = (m + Digit(k, i)) / 10;
  double v = m * std::pow(10.0, static_cast<int>(k[0]) - kBcdBias);
  return (k[1] & 0x80) ? -v : v;
}

// The sign is settled first and multiplied back in at the end, since a larger magnitude means a
// smaller negative number. The exponent decides before the digits, which is right only because
// Normalize has left a nonzero first digit in both. The digit count in byte 1 is ignored, so keys
// that differ only there are equal.
int CompareNumericKeys(const char* a, const char* b) {
  unsigned char x[12], y[12];
  Normalize(a, x);
  Normalize(b, y);
  int sx = AllDigitsZero(x) ? 0 : (x[1] & 0x80) ? -1 : 1;
  int sy = AllDigitsZero(y) ? 0 : (y[1] & 0x80) ? -1 : 1;
  if (sx != sy) return sx < sy ? -1 : 1;
  if (sx == 0) return 0;
  int mag = 0;
  if (x[0] != y[0])
    mag = x[0] < y[0] ? -1 : 1;
  else
    mag = std::memcmp(x + 2, y + 2, 10);
  mag = mag < 0 ? -1 : mag > 0 ? 1 : 0;
  return sx * mag;
}

// ---------------------------------------------------------------- date keys

namespace {

bool ParseDate(std::string_view s, int& y, int& m, int& d) {
  if (s.size() < 8) return false;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v[i] = s[i] - '0';
  }
  y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  m = v[4] * 10 + v[5];
  d = v[6] * 10 + v[7];
  return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

// Counts the year from March, so the leap day comes last and (153 * mm + 2) / 5 gives the days
// before the month. For 1 January 2000, a is 1, yy 6799 and mm 10, and the sum comes to 2451545.
long JulianDay(int y, int m, int d) {
  int a = (14 - m) / 12;
  long yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

}  // namespace

void DateKeyFromText(std::string_view yyyymmdd, char* out) {
  int y, m, d;
  // A blank or malformed date becomes day 0, which sorts before each date ParseDate accepts.
  double jd = ParseDate(yyyymmdd, y, m, d) ? static_cast<double>(JulianDay(y, m, d)) : 0.0;
  std::memcpy(out, &jd, sizeof jd);
}

int CompareDateKeys(const char* a, const char* b) {
  double x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x < y ? -1 : x > y ? 1 : 0;
}

// ---------------------------------------------------------------- expressions

struct Expression::Node {
  enum Kind {
    Field,
    Upper,
    Dtos,
    Str,
    Substr,
    Literal,
    Number,
    Bool,
    Concat,
    Sum,
    Deleted,
    Not,
    And,
    Or,
    Compare
  } kind = Literal;
  char type = 'C';           // C N D L
  std::uint16_t len = 0;     // width of a C result
  int field = -1;            // Field: index
  char fieldType = 'C';      // Field: the field's type letter
  std::uint16_t offset = 0;  // Field: where it sits in the image
  std::string text;          // Literal; Compare: the operator
  double number = 0;         // Number; Bool
  int a = 0, b = 0;          // Str: width, decimals; Substr: start (0-based), count
  bool gbk = false;          // Upper: skip the trail bytes of double-byte characters
  std::vector<Node> kids;
};

namespace {

using Node = Expression::Node;

struct Token {
  enum Kind { End, Ident, Num, Str, Punct } kind = End;
  std::string text;
};

class Parser {
 public:
  // Reads the first token at once, as the parse methods expect tok_ to hold the next unread token.
  // shape is kept by reference and has to outlive the parser but not the tree, which copies what
  // it needs.
  Parser(const std::string& text, const TableShape& shape) : s_(text), shape_(shape) { Advance(); }

  Node ParseAll() {
    Node n = ParseOr();
    // Without this check the rest of A = B = C would be ignored, since ParseRel takes just one
    // operator.
    if (tok_.kind != Token::End) Fail("unexpected '" + tok_.text + "'");
    return n;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) { throw Error("expression " + s_ + ": " + why); }

  void Advance() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    tok_ = Token{};
    if (pos_ >= s_.size()) return;
    char c = s_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t st = pos_;
      while (pos_ < s_.size() &&
             (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_'))
        ++pos_;
      // Names are folded to upper case here, so functions and fields match whatever case was
      // typed.
      tok_ = {Token::Ident, Upper(s_.substr(st, pos_ - st))};
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && pos_ + 1 < s_.size() &&
         std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
      std::size_t st = pos_;
      while (pos_ < s_.size() &&
             (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.'))
        ++pos_;
      tok_ = {Token::Num, s_.substr(st, pos_ - st)};
      return;
    }
    if (c == '\'' || c == '"' || c == '[') {
      char close = c == '[' ? ']' : c;
      std::size_t end = s_.find(close, pos_ + 1);
      if (end == std::string::npos) Fail("text without its closing quote");
      tok_ = {Token::Str, s_.substr(pos_ + 1, end - pos_ - 1)};
      pos_ = end + 1;
      return;
    }
    if (c == '.') {
      std::size_t end = s_.find('.', pos_ + 1);
      if (end != std::string::npos) {
        std::string word = Upper(s_.substr(pos_, end - pos_ + 1));
        if (word == ".AND." || word == ".OR." || word == ".NOT." || word == ".T." ||
            word == ".F.") {
          tok_ = {Token::Punct, word};
          pos_ = end + 1;
          return;
        }
      }
    }
    // Two-character operators are tried first, or <= would be split into < and =.
    static const char* two[] = {"<=", ">=", "<>", "!=", "=="};
    for (const char* t : two) {
      if (s_.compare(pos_, 2, t) == 0) {
        tok_ = {Token::Punct, t};
        pos_ += 2;
        return;
      }
    }
    // A minus is let through for ParsePrimary to use as a sign before a number; no rule subtracts.
    if (std::strchr("()+,=#<>!$-", c) == nullptr) Fail(std::string("unexpected '") + c + "'");
    tok_ = {Token::Punct, std::string(1, c)};
    ++pos_;
  }

  static std::string Upper(std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return t;
  }

  bool Is(const char* p) const { return tok_.kind == Token::Punct && tok_.text == p; }
  void Expect(const char* p) {
    if (!Is(p)) Fail(std::string("'") + p + "' expected");
    Advance();
  }

  // Each level calls the next tighter one: OR, AND, NOT, comparison, sum, primary. So A .OR. B
  // .AND. C groups as A .OR. (B .AND. C), and repeated operators group from the left.
  Node ParseOr() {
    Node n = ParseAnd();
    while (Is(".OR.")) {
      Advance();
      n = Logical(Node::Or, std::move(n), ParseAnd());
    }
    return n;
  }
  Node ParseAnd() {
    Node n = ParseNot();
    while (Is(".AND.")) {
      Advance();
      n = Logical(Node::And, std::move(n), ParseNot());
    }
    return n;
  }
  // Sits above ParseRel, so .NOT. A = B negates the whole comparison rather than A.
  Node ParseNot() {
    if (Is(".NOT.") || Is("!")) {
      Advance();
      Node k = ParseNot();
      if (k.type != 'L') Fail(".NOT. needs a logical value");
      Node n;
      n.kind = Node::Not;
      n.type = 'L';
      n.kids.push_back(std::move(k));
      return n;
    }
    return ParseRel();
  }
  Node Logical(Node::Kind kind, Node l, Node r) {
    if (l.type != 'L' || r.type != 'L') Fail("logical operator on values that are not logical");
    Node n;
    n.kind = kind;
    n.type = 'L';
    n.kids.push_back(std::move(l));
    n.kids.push_back(std::move(r));
    return n;
  }
  Node ParseRel() {
    Node l = ParseSum();
    static const char* ops[] = {"=", "==", "<>", "#", "!=", "<", "<=", ">", ">=", "$"};
    for (const char* op : ops) {
      if (Is(op)) {
        Advance();
        Node r = ParseSum();
        if (l.type != r.type) Fail(std::string("comparison of unlike values around ") + op);
        if (std::string(op) == "$" && l.type != 'C') Fail("$ needs text");
        Node n;
        n.kind = Node::Compare;
        n.type = 'L';
        n.text = op;
        n.kids.push_back(std::move(l));
        n.kids.push_back(std::move(r));
        return n;
      }
    }
    return l;
  }
  // The operands of a chain go into one flat node, and the first one's type decides whether it
  // joins text or adds numbers. A single operand is returned as it is, so KeyOf still sees a plain
  // field and can key it from its text.
  Node ParseSum() {
    Node n = ParsePrimary();
    if (!Is("+")) return n;
    Node sum;
    sum.type = n.type;
    if (n.type == 'C')
      sum.kind = Node::Concat;
    else if (n.type == 'N')
      sum.kind = Node::Sum;
    else
      Fail("+ needs text or numbers");
    sum.len = n.len;
    sum.kids.push_back(std::move(n));
    while (Is("+")) {
      Advance();
      Node k = ParsePrimary();
      if (k.type != sum.type) Fail("+ of unlike values");
      if (sum.kind == Node::Concat && sum.len + k.len > 0xFFFF) Fail("result too long");
      sum.len = static_cast<std::uint16_t>(sum.len + k.len);
      sum.kids.push_back(std::move(k));
    }
    return sum;
  }

  int IntArg() {
    if (tok_.kind != Token::Num) Fail("a whole number expected");
    int v = std::atoi(tok_.text.c_str());
    // The upper limit keeps a STR width within the 300-byte buffer in TextOf.
    if (v < 0 || v > 255) Fail("number out of range");
    Advance();
    return v;
  }

  Node ParsePrimary() {
    if (Is("(")) {
      Advance();
      Node n = ParseOr();
      Expect(")");
      return n;
    }
    if (Is(".T.") || Is(".F.")) {
      Node n;
      n.kind = Node::Bool;
      n.type = 'L';
      n.number = Is(".T.") ? 1 : 0;
      Advance();
      return n;
    }
    if (Is("-")) {
      Advance();
      if (tok_.kind != Token::Num) Fail("a number expected after -");
      tok_.text = "-" + tok_.text;
    }
    if (tok_.kind == Token::Num) {
      Node n;
      n.kind = Node::Number;
      n.type = 'N';
      n.number = std::strtod(tok_.text.c_str(), nullptr);
      Advance();
      return n;
    }
    if (tok_.kind == Token::Str) {
      Node n;
      n.kind = Node::Literal;
      n.type = 'C';
      n.text = tok_.text;
      if (n.text.size() > 254) Fail("text too long");
      n.len = static_cast<std::uint16_t>(n.text.size());
      Advance();
      return n;
    }
    if (tok_.kind != Token::Ident)
      Fail(tok_.kind == Token::End ? "unexpected end" : "unexpected '" + tok_.text + "'");
    std::string name = tok_.text;
    Advance();
    // A name without a parenthesis is a field, even one called LEFT or STR.
    if (!Is("(")) return FieldNode(name);
    Advance();
    Node n;
    if (name == "UPPER") {
      Node k = ParseOr();
      if (k.type != 'C') Fail("UPPER() needs text");
      n.kind = Node::Upper;
      n.type = 'C';
      n.len = k.len;
      // Recorded at parse time, since the evaluators get the record image but not the table's
      // shape.
      n.gbk = shape_.languageDriver == 0x4D;
      n.kids.push_back(std::move(k));
    } else if (name == "DTOS") {
      Node k = ParseOr();
      if (k.type != 'D') Fail("DTOS() needs a date");
      n.kind = Node::Dtos;
      n.type = 'C';
      n.len = 8;
      n.kids.push_back(std::move(k));
    } else if (name == "STR") {
      Node k = ParseOr();
      if (k.type != 'N') Fail("STR() needs a number");
      n.kind = Node::Str;
      n.type = 'C';
      n.a = 10;
      n.b = 0;
      if (Is(",")) {
        Advance();
        n.a = IntArg();
        if (n.a == 0) Fail("STR() width 0");
        if (Is(",")) {
          Advance();
          n.b = IntArg();
        }
      }
      n.len = static_cast<std::uint16_t>(n.a);
      n.kids.push_back(std::move(k));
    } else if (name == "SUBSTR" || name == "LEFT") {
      Node k = ParseOr();
      if (k.type != 'C') Fail(name + "() needs text");
      n.kind = Node::Substr;
      n.type = 'C';
      Expect(",");
      int start = 1, count;
      if (name == "SUBSTR") {
        start = IntArg();
        if (start < 1 || start > k.len) Fail("SUBSTR() start outside the text");
        count = k.len - start + 1;
        if (Is(",")) {
          Advance();
          count = IntArg();
        }
      } else {
        count = IntArg();
      }
      // Checked against the argument's width now, so TextOf can copy without a check.
      // SUBSTR(F,3,2) on 10 bytes gives a = 2 and b = 2; LEFT(F,4) gives a = 0 and b = 4.
      if (count < 1 || start - 1 + count > k.len) Fail(name + "() length outside the text");
      n.a = start - 1;
      n.b = count;
      n.len = static_cast<std::uint16_t>(count);
      n.kids.push_back(std::move(k));
    } else if (name == "DELETED") {
      n.kind = Node::Deleted;
      n.type = 'L';
    } else {
      Fail("unknown function " + name + "()");
    }
    Expect(")");
    return n;
  }

  Node FieldNode(const std::string& name) {
    for (std::size_t i = 0; i < shape_.fields.size(); ++i) {
      if (Upper(shape_.fields[i].name) != name) continue;
      const FieldDef& f = shape_.fields[i];
      // Checked once here against the record size; KeyOf and Holds in turn refuse an image shorter
      // than that, so the field's bytes lie inside the image.
      if (i >= shape_.offsets.size() ||
          shape_.offsets[i] + static_cast<std::size_t>(f.length) > shape_.recordSize)
        Fail("field " + name + " lies outside the record");
      Node n;
      n.kind = Node::Field;
      n.field = static_cast<int>(i);
      n.fieldType = f.type;
      n.offset = shape_.offsets[i];
      n.len = f.length;
      switch (f.type) {
        case 'C':
          n.type = 'C';
          break;
        case 'D':
          n.type = 'D';
          break;
        case 'N':
        case 'F':
        case 'I':
        case '+':
        case 'O':
          n.type = 'N';
          break;
        case 'L':
          n.type = 'L';
          break;
        default:
          Fail("field " + name + " of type " + f.type + " cannot be in an expression");
      }
      return n;
    }
    Fail("no field " + name);
  }

  std::string s_;
  const TableShape& shape_;
  std::size_t pos_ = 0;
  Token tok_;
};

// Reads four bytes, high byte first, stored with the sign bit flipped so that plain byte order is
// number order: 80 00 00 01 is 1 and 7F FF FF FF is -1.
std::int32_t BigEndianFlipped(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<std::int32_t>(v ^ 0x80000000u);
}

// Undoes an encoding whose bytes sort as the numbers do: non-negative values are stored with the
// top bit set, negative ones with all bits inverted. So BF F0 followed by zeros gives 1.0, and 40
// 0F followed by FF bytes gives -1.0.
double OrderedDouble(const char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  if (v & 0x8000000000000000ull)
    v ^= 0x8000000000000000ull;
  else
    v = ~v;
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// The number a numeric field or sum holds (0 when blank).
double NumberOf(const Node& n, std::string_view img) {
  switch (n.kind) {
    case Node::Number:
      return n.number;
    case Node::Sum: {
      double s = 0;
      for (const Node& k : n.kids) s += NumberOf(k, img);
      return s;
    }
    case Node::Field: {
      const char* p = img.data() + n.offset;
      if (n.fieldType == 'I' || n.fieldType == '+') return BigEndianFlipped(p);
      if (n.fieldType == 'O') return OrderedDouble(p);
      char buf[32];
      // The image has no terminator after a field, so the text is copied and closed before strtod,
      // which could otherwise run on into the next field. Text past 31 bytes is left out.
      std::size_t len = std::min<std::size_t>(n.len, sizeof buf - 1);
      std::memcpy(buf, p, len);
      buf[len] = 0;
      return std::strtod(buf, nullptr);
    }
    default:
      return 0;
  }
}

// Writes exactly n.len bytes to out, with no terminator; the caller provides the room. The
// recursion depends on that: Concat steps out forward by each kid's width, and Upper changes the
// kid's bytes in place.
void TextOf(const Node& n, std::string_view img, char* out) {
  switch (n.kind) {
    case Node::Field:
    case Node::Dtos:  // a date field holds YYYYMMDD already; a blank one keys as blanks
      std::memcpy(out, img.data() + (n.kind == Node::Dtos ? n.kids[0].offset : n.offset), n.len);
      return;
    case Node::Literal:
      std::memcpy(out, n.text.data(), n.len);
      return;
    case Node::Upper: {
      TextOf(n.kids[0], img, out);
      for (std::size_t i = 0; i < n.len; ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (n.gbk && c >= 0x81 && c != 0xFF && i + 1 < n.len) {
          ++i;  // the trail byte of a Chinese character is no letter
        } else if (c >= 'a' && c <= 'z') {
          out[i] = static_cast<char>(c - 'a' + 'A');
        }
      }
      return;
    }
    case Node::Str: {
      char buf[300];
      int w = std::snprintf(buf, sizeof buf, "%*.*f", n.a, n.b, NumberOf(n.kids[0], img));
      // The format pads to the width but does not cut, so a longer result means the number does
      // not fit and stars take its place: STR(12345,3) gives ***. This also covers output longer
      // than buf, as snprintf returns the full length.
      if (w < 0 || w > n.a)
        std::memset(out, '*', n.a);
      else
        std::memcpy(out, buf, n.a);
      return;
    }
    case Node::Substr: {
      // The argument writes its whole width, which may be more than out can hold, hence the
      // scratch string.
      std::string tmp(n.kids[0].len, ' ');
      TextOf(n.kids[0], img, tmp.data());
      std::memcpy(out, tmp.data() + n.a, n.b);
      return;
    }
    case Node::Concat: {
      for (const Node& k : n.kids) {
        TextOf(k, img, out);
        out += k.len;
      }
      return;
    }
    default:
      std::memset(out, ' ', n.len);
  }
}

// YYYYMMDD text sorts as dates do, and a blank date sorts before them, as a blank is less than a
// digit, so comparisons need no conversion.
std::string DateTextOf(const Node& n, std::string_view img) {
  return std::string(img.substr(n.offset, 8));
}

bool TruthOf(const Node& n, std::string_view img) {
  switch (n.kind) {
    case Node::Bool:
      return n.number != 0;
    case Node::Deleted:
      // Byte 0 of the image is the deletion mark, * for a deleted record.
      return !img.empty() && img[0] == '*';
    case Node::Not:
      return !TruthOf(n.kids[0], img);
    case Node::And:
      return TruthOf(n.kids[0], img) && TruthOf(n.kids[1], img);
    case Node::Or:
      return TruthOf(n.kids[0], img) || TruthOf(n.kids[1], img);
    case Node::Field: {
      char c = img[n.offset];
      return c == 'T' || c == 't' || c == 'Y' || c == 'y';
    }
    case Node::Compare: {
      const Node& l = n.kids[0];
      const Node& r = n.kids[1];
      const std::string& op = n.text;
      int cmp = 0;
      if (l.type == 'N') {
        double x = NumberOf(l, img), y = NumberOf(r, img);
        cmp = x < y ? -1 : x > y ? 1 : 0;
      } else if (l.type == 'L') {
        cmp = static_cast<int>(TruthOf(l, img)) - static_cast<int>(TruthOf(r, img));
      } else {
        std::string x, y;
        if (l.type == 'D') {
          x = DateTextOf(l, img);
          y = DateTextOf(r, img);
        } else {
          x.assign(l.len, ' ');
          y.assign(r.len, ' ');
          TextOf(l, img, x.data());
          TextOf(r, img, y.data());
        }
        if (op == "$") return x.find(y.substr(0, y.find_last_not_of(' ') + 1)) != std::string::npos;
        // For text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
        // whole text goes.
        auto trim = [](std::string& t) { t.erase(t.find_last_not_of(' ') + 1); };
        // This operator ignores trailing blanks on both sides but no other difference, so 'ABCD'
        // == 'AB' is false while = finds them equal.
        if (op == "==") {
          trim(x);
          trim(y);
        } else {
          // dBASE's = compares the left side only as far as the right side goes.
          trim(y);
          if (x.size() > y.size() && op != "<" && op != ">") x.resize(y.size());
        }
        cmp = x.compare(y);
      }
      if (op == "=" || op == "==") return cmp == 0;
      if (op == "<>" || op == "#" || op == "!=") return cmp != 0;
      if (op == "<") return cmp < 0;
      if (op == "<=") return cmp <= 0;
      if (op == ">") return cmp > 0;
      return cmp >= 0;
    }
    default:
      return false;
  }
}

}  // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(const Expression&) = default;
Expression& Expression::operator=(const Expression&) = default;

Expression Expression::Parse(const std::string& text, const TableShape& shape) {
  Expression e;
  e.text_ = text;
  e.recordSize_ = shape.recordSize;
  if (text.find_first_not_of(' ') == std::string::npos) throw Error("expression is empty");
  e.root_ = std::make_shared<const Node>(Parser(text, shape).ParseAll());
  return e;
}

char Expression::type() const { return root_ ? root_->type : 'C'; }
// Numbers and dates have fixed key lengths whatever the field's width; other types use the width
// worked out by the parser.
std::uint16_t Expression::length() const {
  if (!root_) return 0;
  if (root_->type == 'N') return kNumericKeyLength;
  if (root_->type == 'D') return kDateKeyLength;
  return root_->len;
}

void Expression::KeyOf(std::string_view image, char* out) const {
  if (!root_) throw Error("no expression");
  if (image.size() < recordSize_) throw Error("record image shorter than the record");
  const Node& n = *root_;
  if (n.type == 'C') {
    TextOf(n, image, out);
  } else if (n.type == 'D') {
    // Only field nodes have type D, so n.offset is the date's place in the record.
    DateKeyFromText(image.substr(n.offset, 8), out);
  } else if (n.kind == Node::Field && (n.fieldType == 'N' || n.fieldType == 'F')) {
    // Keyed from the field's own text, without a double in between, so up to 20 digits stay exact.
    NumericKeyFromText(image.substr(n.offset, n.len), out);
  } else if (n.kind == Node::Field && n.fieldType != 'O') {
    NumericKeyFromText(std::to_string(BigEndianFlipped(image.data() + n.offset)), out);
  } else {
    NumericKeyFromDouble(NumberOf(n, image), out);
  }
}

bool Expression::Holds(std::string_view image) const {
  // Having no expression counts as a condition that is met, whereas KeyOf without one is an error.
  if (!root_) return true;
  if (image.size() < recordSize_) throw Error("record image shorter than the record");
  return TruthOf(*root_, image);
}

}  // namespace dbf
