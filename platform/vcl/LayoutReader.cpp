/*
 * Turns layout text into a tree, and the tree into live components under a form. The Lexer cuts
 * tokens on demand, and the Parser, looking one token ahead, descends through objects, properties
 * and values. BuildLayout then walks the finished tree, so a syntax error is raised before any
 * component is made. Components under the form are gathered in one list as they are created, and
 * their Loaded() calls wait until the whole tree is built.
 */
#include "platform/vcl/LayoutReader.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "platform/rtl/CodePage.h"
#include "platform/vcl/Forms.h"

namespace {

enum class Tok { End, Ident, String, Integer, Float, Symbol, Binary };

// The sign is a symbol of its own, so integer and real are not negative here. line is where the
// token starts, for error messages.
struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier, UTF-8 string, symbol, binary bytes
  std::int64_t integer = 0;
  double real = 0;
  int line = 1;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// The dot counts as part of a name, so Font.Name arrives as one token and one property name.
bool IdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// Keeps a view, not a copy, so the text must outlive the parse; tokens own their text. Newlines
// are passed in SkipSpace and Binary, and both must count them or later messages name the wrong
// line.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a byte order mark
  }

  [[noreturn]] void Fail(const std::string& what, int line) const {
    throw EParserError(
        FormatS("%s on line %s", {AnsiString(what), AnsiString(std::to_string(line))}));
  }

  // At the end of the text this returns an End token however often it is called, so the parser may
  // test for it repeatedly.
  Token Next() {
    SkipSpace();
    Token t;
    t.line = line_;
    if (pos_ >= s_.size()) return t;
    const char c = s_[pos_];
    if (IdentStart(c)) {
      const std::size_t b = pos_;
      while (pos_ < s_.size() && IdentChar(s_[pos_])) ++pos_;
      t.kind = Tok::Ident;
      t.text = std::string(s_.substr(b, pos_ - b));
      return t;
    }
    if (c == '\'' || c == '#') return String(t);
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') return Number(t);
    if (c == '{') return Binary(t);
    ++pos_;
    t.kind = Tok::Symbol;
    t.text = std::string(1, c);
    if (std::string_view("=:[](),<>+-").find(c) == std::string_view::npos)
      Fail(FormatS("Invalid character %s", {AnsiString(t.text)}).bytes(), t.line);
    return t;
  }

 private:
  void SkipSpace() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // Quoted pieces and #nnn codes written next to each other make one string.
  Token String(Token& t) {
    // 'It''s'#33 gives It's! : the doubled quote adds one quote, and code 33 adds "!". A space
    // ends the token, so 'a' 'b' are two strings, which a list keeps as two elements.
    t.kind = Tok::String;
    while (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) {
      if (s_[pos_] == '\'') {
        ++pos_;
        for (;;) {
          // A quoted piece may not cross a line end, so a missing quote is reported on its own
          // line.
          if (pos_ >= s_.size() || s_[pos_] == '\n') Fail("Unterminated string", line_);
          if (s_[pos_] == '\'') {
            if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
              t.text += '\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          t.text += s_[pos_++];
        }
      } else {
        ++pos_;
        const std::size_t b = pos_;
        unsigned long cp = 0;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
          cp = cp * 10 + static_cast<unsigned long>(s_[pos_] - '0');
          // Checking after every digit also keeps cp small enough that the next multiplication
          // cannot overflow.
          if (cp > 0x10FFFF) Fail("Invalid character code", line_);
          ++pos_;
        }
        if (pos_ == b) Fail("Invalid character code", line_);
        rtl::AppendUtf8(t.text, static_cast<char32_t>(cp));
      }
    }
    return t;
  }

  // $1F gives 1 * 16 + 15 = 31. Decimal digits make an Integer unless a fraction or an exponent
  // follows, so 2e3 is a Float.
  Token Number(Token& t) {
    const std::size_t b = pos_;
    if (s_[pos_] == '$') {
      ++pos_;
      std::int64_t v = 0;
      const std::size_t d = pos_;
      while (pos_ < s_.size() && HexDigit(s_[pos_]) >= 0) {
        // Tested before the shift by one digit: the largest v let through, times 16 plus 15, is
        // exactly INT64_MAX.
        if (v > (INT64_MAX >> 4)) Fail("Invalid number", t.line);
        v = v * 16 + HexDigit(s_[pos_++]);
      }
      if (pos_ == d) Fail("Invalid number", t.line);
      t.kind = Tok::Integer;
      t.integer = v;
      return t;
    }
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    bool real = false;
    // The dot belongs to the number only when a digit follows; in "1." the number ends at 1 and
    // the dot then fails as an invalid character.
    if (pos_ + 1 < s_.size() && s_[pos_] == '.' &&
        std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
      real = true;
      ++pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      // e looks ahead without moving pos_. If no digit follows, as in "2e", pos_ stays on the
      // letter and the identifier check below rejects the number.
      std::size_t e = pos_ + 1;
      if (e < s_.size() && (s_[e] == '+' || s_[e] == '-')) ++e;
      if (e < s_.size() && std::isdigit(static_cast<unsigned char>(s_[e]))) {
        real = true;
        pos_ = e;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      }
    }
    if (pos_ < s_.size() && IdentStart(s_[pos_])) Fail("Invalid number", t.line);
    const std::string text(s_.substr(b, pos_ - b));
    if (real) {
      t.kind = Tok::Float;
      t.real = std::strtod(text.c_str(), nullptr);
    } else {
      t.kind = Tok::Integer;
      // strtoll sets errno on overflow but does not clear it, so an old ERANGE would fail a good
      // number.
      errno = 0;
      t.integer = std::strtoll(text.c_str(), nullptr, 10);
      if (errno == ERANGE) Fail("Invalid number", t.line);
    }
    return t;
  }

  Token Binary(Token& t) {
    ++pos_;
    t.kind = Tok::Binary;
    // The first digit of a byte waits in high, -1 meaning none. Blanks and line ends are skipped
    // even between the two digits: 4 and A make 4 * 16 + 10 = 74. A digit left over at the closing
    // brace is an error.
    int high = -1;
    for (;;) {
      if (pos_ >= s_.size()) Fail("Unterminated binary value", t.line);
      const char c = s_[pos_++];
      if (c == '}') break;
      if (c == '\n') {
        ++line_;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') continue;
      const int d = HexDigit(c);
      if (d < 0) Fail("Invalid binary value", line_);
      if (high < 0) {
        high = d;
      } else {
        t.text += static_cast<char>(high * 16 + d);
        high = -1;
      }
    }
    if (high >= 0) Fail("Invalid binary value", t.line);
    return t;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Ignores the case of the token only, so word must be given in lower case.
bool IsWord(const Token& t, const char* word) {
  if (t.kind != Tok::Ident) return false;
  const std::string& s = t.text;
  std::size_t i = 0;
  for (; i < s.size() && word[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
  // Both must end together, or "ends" would pass for "end".
  return i == s.size() && word[i] == 0;
}

bool IsSymbol(const Token& t, char c) {
  return t.kind == Tok::Symbol && t.text.size() == 1 && t.text[0] == c;
}

// tok_ is the next token not yet used. Each parse method starts with tok_ on its first token and
// leaves it just past its last; a new method must do the same. The constructor reads the first
// token to set this up.
class Parser {
 public:
  explicit Parser(std::string_view s) : lex_(s) { Advance(); }

  TLayoutObject Root() {
    TLayoutObject root = Object();
    if (tok_.kind != Tok::End) Fail("End of file expected");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const { lex_.Fail(what, tok_.line); }
  void Advance() { tok_ = lex_.Next(); }

  std::string Ident(const char* what) {
    if (tok_.kind != Tok::Ident) Fail(std::string(what) + " expected");
    std::string s = tok_.text;
    Advance();
    return s;
  }

  void Expect(char c) {
    if (!IsSymbol(tok_, c)) Fail(std::string("'") + c + "' expected");
    Advance();
  }

  TLayoutObject Object() {
    if (!IsWord(tok_, "object")) Fail("'object' expected");
    TLayoutObject obj;
    obj.line = tok_.line;
    Advance();
    // Whether this is the name or the class shows only at the next token: a colon makes it the
    // name, otherwise it is the class and the name stays empty.
    std::string first = Ident("Identifier");
    if (IsSymbol(tok_, ':')) {
      Advance();
      obj.name = std::move(first);
      obj.className = Ident("Class name");
    } else {
      obj.className = std::move(first);
    }
    for (;;) {
      // "end" and "object" are tested before a property is tried, so neither can be a property
      // name. Children and properties may be mixed in the text, but they go to separate lists and
      // their order relative to each other is lost.
      if (IsWord(tok_, "end")) {
        Advance();
        return obj;
      }
      if (IsWord(tok_, "object")) {
        obj.children.push_back(Object());
        continue;
      }
      if (tok_.kind == Tok::End) Fail("'end' expected");
      obj.properties.push_back(Property());
    }
  }

  TLayoutProperty Property() {
    TLayoutProperty p;
    p.line = tok_.line;
    p.name = Ident("Property name");
    Expect('=');
    p.value = Value();
    return p;
  }

  TPropValue Value() {
    TPropValue v;
    switch (tok_.kind) {
      case Tok::String: {
        std::string text = tok_.text;
        Advance();
        // Pieces are joined as UTF-8 and converted once, after the last one.
        while (IsSymbol(tok_, '+')) {
          Advance();
          if (tok_.kind != Tok::String) Fail("String expected");
          text += tok_.text;
          Advance();
        }
        v.kind = TPropValue::Kind::String;
        v.text = AnsiString::FromUtf8(text);
        return v;
      }
      case Tok::Integer:
      case Tok::Float:
        return Number(false);
      case Tok::Ident: {
        // Matched in any case, so these two words cannot reach a property as identifiers.
        if (IsWord(tok_, "true") || IsWord(tok_, "false")) {
          v.kind = TPropValue::Kind::Boolean;
          v.integer = IsWord(tok_, "true") ? 1 : 0;
        } else {
          v.kind = TPropValue::Kind::Ident;
          v.text = AnsiString(tok_.text);
        }
        Advance();
        return v;
      }
      case Tok::Binary:
        v.kind = TPropValue::Kind::Binary;
        v.binary = tok_.text;
        Advance();
        return v;
      case Tok::Symbol:
        break;
      case Tok::End:
        Fail("Value expected");
    }
    // Symbols leave the switch and are sorted out here by the character that opens the value.
    if (IsSymbol(tok_, '-')) {
      Advance();
      return Number(true);
    }
    if (IsSymbol(tok_, '[')) return Set();
    if (IsSymbol(tok_, '(')) return List();
    if (IsSymbol(tok_, '<')) return Collection();
    Fail("Invalid property value");
  }

  TPropValue Number(bool negative) {
    TPropValue v;
    if (tok_.kind == Tok::Integer) {
      v.kind = TPropValue::Kind::Integer;
      // The lexer gives no negative integers, so the negation cannot overflow.
      v.integer = negative ? -tok_.integer : tok_.integer;
    } else if (tok_.kind == Tok::Float) {
      v.kind = TPropValue::Kind::Float;
      v.real = negative ? -tok_.real : tok_.real;
    } else {
      Fail("Number expected");
    }
    Advance();
    return v;
  }

  TPropValue Set() {
    TPropValue v;
    v.kind = TPropValue::Kind::Set;
    Advance();
    if (IsSymbol(tok_, ']')) {
      Advance();
      return v;
    }
    for (;;) {
      if (tok_.kind == Tok::Ident) {
        v.set.push_back(tok_.text);
      } else if (tok_.kind == Tok::Integer) {
        // Numbers are kept as decimal text, so $10 becomes "16". A comma must be followed by
        // another element: [a,] fails.
        v.set.push_back(std::to_string(tok_.integer));
      } else {
        Fail("Identifier expected");
      }
      Advance();
      if (IsSymbol(tok_, ']')) {
        Advance();
        return v;
      }
      Expect(',');
    }
  }

  TPropValue List() {
    TPropValue v;
    v.kind = TPropValue::Kind::List;
    Advance();
    // Elements have no separator: each Value() stops where the next begins, so ( 1 -2 ) holds two
    // values. Lists may nest.
    while (!IsSymbol(tok_, ')')) {
      if (tok_.kind == Tok::End) Fail("')' expected");
      v.list.push_back(Value());
    }
    Advance();
    return v;
  }

  TPropValue Collection() {
    TPropValue v;
    v.kind = TPropValue::Kind::Collection;
    Advance();
    while (!IsSymbol(tok_, '>')) {
      if (!IsWord(tok_, "item")) Fail("'item' expected");
      Advance();
      // An item has no name or class, just its properties in text order, repeated names included.
      std::vector<std::pair<std::string, TPropValue>> item;
      while (!IsWord(tok_, "end")) {
        if (tok_.kind == Tok::End) Fail("'end' expected");
        TLayoutProperty p = Property();
        item.emplace_back(std::move(p.name), std::move(p.value));
      }
      Advance();
      v.items.push_back(std::move(item));
    }
    Advance();
    return v;
  }

  Lexer lex_;
  Token tok_;
};

// The capital after "On" tells OnClick from a word such as Only.
bool IsEventName(const std::string& name) {
  return name.size() > 2 && name[0] == 'O' && name[1] == 'n' &&
         std::isupper(static_cast<unsigned char>(name[2]));
}

void SetProperties(TForm* root, TComponent* c, const TLayoutObject& obj) {
  const AnsiString who = obj.name.empty() ? c->Name() : AnsiString(obj.name);
  for (const TLayoutProperty& p : obj.properties) {
    const AnsiString where = who + "." + AnsiString(p.name);
    try {
      // Both tests count: a value that is not an identifier goes to SetProperty, even under an
      // event-like name.
      if (IsEventName(p.name) && p.value.kind == TPropValue::Kind::Ident) {
        const std::any* handler = root->FindHandler(p.value.AsIdent());
        if (!handler)
          throw EReadError(FormatS("Error reading %s: Method %s not found", {where, p.value.text}));
        if (!c->SetEvent(p.name, *handler))
          throw EReadError(
              FormatS("Error reading %s: Property %s does not exist", {where, AnsiString(p.name)}));
        continue;
      }
      if (!c->SetProperty(p.name, p.value))
        throw EReadError(
            FormatS("Error reading %s: Property %s does not exist", {where, AnsiString(p.name)}));
    } catch (const EPropertyError& e) {
      // A value of the wrong kind: the classic reader names the property.
      throw EReadError(FormatS("Error reading %s: %s", {where, e.Message()}));
    }
  }
}

// The order matters. BeginLoading comes before the properties so that setters such as TLabel's
// hold back their sizing, and the parent is set before the properties are applied. A component
// enters made before its children: Panel1 holding Label1, then Button1, gives Panel1, Label1,
// Button1. The form is passed to the factory at every depth; nesting only changes the parent.
void BuildChild(TForm* root, TComponent* parent, const TLayoutObject& obj,
                std::vector<TComponent*>& made) {
  const TComponentFactory* factory = FindComponentClass(obj.className);
  if (!factory) throw EClassNotFound(FormatS("Class %s not found", {AnsiString(obj.className)}));
  TComponent* c = (*factory)(root);
  c->BeginLoading();
  made.push_back(c);
  if (!obj.name.empty()) {
    c->SetName(AnsiString(obj.name));
    root->BindMember(obj.name, c);
  }
  c->SetParentComponent(parent);
  SetProperties(root, c, obj);
  for (const TLayoutObject& child : obj.children) BuildChild(root, c, child, made);
}

}  // namespace

TLayoutObject ParseLayout(std::string_view utf8) { return Parser(utf8).Root(); }

void BuildLayout(TForm* root, const TLayoutObject& layout) {
  root->BeginLoading();
  if (!layout.name.empty()) root->SetName(AnsiString(layout.name));
  SetProperties(root, root, layout);
  std::vector<TComponent*> made;
  for (const TLayoutObject& child : layout.children) BuildChild(root, root, child, made);
  // By now every component of the layout exists, so a Loaded() can look up one that stands later
  // in the text, as TMainMenu does for its image list. An exception above skips all the Loaded()
  // calls.
  root->Loaded();
  for (TComponent* c : made) c->Loaded();
}
