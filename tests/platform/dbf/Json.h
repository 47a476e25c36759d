// A small JSON reader for the fixture descriptions (test code only).
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/CodePage.h"

namespace testjson {

// Turns JSON text into a tree of nodes that own their children by value. ParseJson runs a Parser
// over the text: Value looks at the next non-blank character to pick the kind and calls itself for
// array items and object members, while one shared index moves forward through the text. Missing
// punctuation and trailing text end the parse with std::runtime_error. Reading the finished tree
// is lenient: an absent key gives a null node.
struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool b = false;
  double num = 0;
  std::string numText;  // the number as written, for integers beyond a double's digits
  std::string str;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // Declared here and defaulted below, where Json is complete (clang wants that for the
  // vector of pairs).
  Json();
  Json(const Json&);
  Json(Json&&) noexcept;
  Json& operator=(const Json&);
  Json& operator=(Json&&) noexcept;
  ~Json();

  // Scans in file order, so the first of two equal keys wins; a node that is no object has no
  // members and gives nullptr.
  const Json* Find(const std::string& key) const {
    for (const auto& [k, v] : members)
      if (k == key) return &v;
    return nullptr;
  }
  // An absent key yields one shared Null node that lives until the program ends, so chained
  // lookups such as j["a"]["b"] need no check in between.
  const Json& operator[](const std::string& key) const {
    static const Json none;
    const Json* j = Find(key);
    return j ? *j : none;
  }
};

inline Json::Json() = default;
inline Json::Json(const Json&) = default;
inline Json::Json(Json&&) noexcept = default;
inline Json& Json::operator=(const Json&) = default;
inline Json& Json::operator=(Json&&) noexcept = default;
inline Json::~Json() = default;

class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}
  Json Parse() {
    Json j = Value();
    Space();
    // Value stops after one complete value; without this check "1 2" would pass as 1.
    if (i_ != s_.size()) throw std::runtime_error("json: trailing text");
    return j;
  }

 private:
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
      ++i_;
  }
  // Skips blanks but leaves the character itself unread, so callers advance i_ once they accept
  // it.
  char Peek() {
    Space();
    if (i_ >= s_.size()) throw std::runtime_error("json: unexpected end");
    return s_[i_];
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error(std::string("json: expected ") + c);
    ++i_;
  }
  std::string Str() {
    Expect('"');
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = s_[i_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          unsigned cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
          i_ += 4;
          if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(i_, 2, "\\u") == 0) {
            unsigned lo = std::stoul(s_.substr(i_ + 2, 4), nullptr, 16);
            i_ += 6;
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          rtl::AppendUtf8(out, cp);
          break;
        }
        // Quote, backslash and slash stand for themselves.
        default:
          out += e;
      }
    }
    ++i_;
    return out;
  }
  Json Value() {
    Json j;
    char c = Peek();
    if (c == '{') {
      ++i_;
      j.kind = Json::Object;
      if (Peek() == '}') {
        ++i_;
        return j;
      }
      for (;;) {
        std::string k = Str();
        Expect(':');
        j.members.emplace_back(k, Value());
        if (Peek() == ',') {
          ++i_;
          continue;
        }
        Expect('}');
        return j;
      }
    }
    if (c == '[') {
      ++i_;
      j.kind = Json::Array;
      if (Peek() == ']') {
        ++i_;
        return j;
      }
      for (;;) {
        j.items.push_back(Value());
        if (Peek() == ',') {
          ++i_;
          // Another value must follow the comma: in "[1,]" Value meets the bracket and throws.
          continue;
        }
        Expect(']');
        return j;
      }
    }
    if (c == '"') {
      j.kind = Json::String;
      j.str = Str();
      return j;
    }
    if (s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
      return j;
    }
    if (s_.compare(i_, 4, "true") == 0) {
      i_ += 4;
      j.kind = Json::Bool;
      j.b = true;
      return j;
    }
    if (s_.compare(i_, 5, "false") == 0) {
      i_ += 5;
      j.kind = Json::Bool;
      return j;
    }
    std::size_t start = i_;
    while (i_ < s_.size() && std::string("+-.eE0123456789").find(s_[i_]) != std::string::npos) ++i_;
    if (start == i_) throw std::runtime_error("json: bad value");
    j.kind = Json::Number;
    // Keeps the exact digits: 9007199254740993 stays whole here, while num rounds it to
    // 9007199254740992.
    j.numText = s_.substr(start, i_ - start);
    j.num = std::stod(j.numText);
    return j;
  }

  // Held by reference, so the text must outlive the parser.
  const std::string& s_;
  std::size_t i_ = 0;
};

inline Json ParseJson(const std::string& text) { return Parser(text).Parse(); }

}  // namespace testjson
