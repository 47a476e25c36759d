/*
 * Feeds small layout texts to ParseLayout and checks the tree of objects, properties and typed
 * values that comes back. The well-formed cases index straight into that tree, so they depend on
 * properties and children keeping their source order. Malformed texts sit in a table of input and
 * message pairs, and one parameterized test runs for each row, expecting an EParserError whose
 * text matches exactly, line number included.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/LayoutReader.h"

namespace {

TEST(LayoutParser, ReadsNestedObjectsAndEveryKindOfValue) {
  const TLayoutObject root = ParseLayout(R"(object mainForm: TmainForm
  Left = 173
  Top = -5
  Caption = 'Zentavo资产管理系统'
  Font.Name = 'MS Sans Serif'
  Ratio = 1.5
  Hex = $1F
  Visible = True
  Enabled = false
  Align = alClient
  Font.Style = [fsBold, fsUnderline]
  Anchors = []
  Strings = (
    'one'
    'two'#13#10'three'
    42)
  Items = <
    item
      Width = 10
      Text = 'a'
    end
    item
    end>
  Picture.Data = {
    0A0b FF
    00}
  object Panel1: TPanel
    object Button1: TButton
      Caption = 'It''s'
    end
  end
  object TTimer
  end
end
)");
  EXPECT_EQ(root.name, "mainForm");
  EXPECT_EQ(root.className, "TmainForm");
  // ASSERT rather than EXPECT, since a shorter list would make the indexing below run out of
  // range.
  ASSERT_EQ(root.properties.size(), 14u);
  const auto& p = root.properties;
  EXPECT_EQ(p[0].name, "Left");
  EXPECT_EQ(p[0].value.AsInteger(), 173);
  EXPECT_EQ(p[1].value.AsInteger(), -5);
  EXPECT_EQ(p[2].value.AsString(), AnsiString::FromUtf8("Zentavo资产管理系统"));
  EXPECT_EQ(p[2].value.AsString().Length(), 7 + 12);  // code page 936: two bytes a character
  EXPECT_EQ(p[3].name, "Font.Name");
  EXPECT_DOUBLE_EQ(p[4].value.AsFloat(), 1.5);
  EXPECT_EQ(p[5].value.AsInteger(), 31);
  EXPECT_TRUE(p[6].value.AsBoolean());
  EXPECT_FALSE(p[7].value.AsBoolean());
  EXPECT_EQ(p[8].value.AsIdent(), "alClient");
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(p[9].value.set, (std::vector<std::string>{"fsBold", "fsUnderline"}));
  EXPECT_TRUE(p[10].value.set.empty());
  ASSERT_EQ(p[11].value.list.size(), 3u);
  // Quoted parts and # codes that touch form one string, so this list has three elements, not
  // more.
  EXPECT_EQ(p[11].value.list[1].AsString(), AnsiString("two\r\nthree"));
  EXPECT_EQ(p[11].value.list[2].AsInteger(), 42);
  ASSERT_EQ(p[12].value.items.size(), 2u);
  EXPECT_EQ(p[12].value.items[0][0].first, "Width");
  EXPECT_EQ(p[12].value.items[0][1].second.AsString(), AnsiString("a"));
  EXPECT_TRUE(p[12].value.items[1].empty());
  // The explicit length 4 keeps the final zero byte, which would otherwise end the literal after
  // three.
  EXPECT_EQ(p[13].value.binary, std::string("\x0A\x0B\xFF\x00", 4));
  EXPECT_EQ(p[13].line, 24);
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].children[0].properties[0].value.AsString(), AnsiString("It's"));
  // With no colon, the single identifier is taken as the class and the name stays empty.
  EXPECT_EQ(root.children[1].name, "");
  EXPECT_EQ(root.children[1].className, "TTimer");
}

TEST(LayoutParser, JoinsStringsWithPlusAcrossLinesAndCharacterCodes) {
  // The # codes are Unicode values, not code page bytes: 20320 is 你 and 22909 is 好. They need no
  // plus before the adjoining '!'.
  const TLayoutObject root = ParseLayout(
      "object F: TForm\n  Hint = 'first ' +\n    'second' +\n    #20320#22909'!'\nend\n");
  EXPECT_EQ(root.properties[0].value.AsString(), AnsiString::FromUtf8("first second你好!"));
}

TEST(LayoutParser, AcceptsAByteOrderMarkAndWindowsLineEnds) {
  const TLayoutObject root = ParseLayout("\xEF\xBB\xBFobject F: TForm\r\n  Tag = 1\r\nend\r\n");
  EXPECT_EQ(root.properties[0].value.AsInteger(), 1);
}

struct BadLayout {
  const char* text;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadLayout.
void PrintTo(const BadLayout& b, std::ostream* os) { *os << b.message; }

class LayoutParserErrors : public ::testing::TestWithParam<BadLayout> {};

TEST_P(LayoutParserErrors, NamesTheFaultAndItsLine) {
  try {
    ParseLayout(GetParam().text);
    // Reached only if parsing succeeds; an exception of another type escapes the catch below and
    // also fails the test.
    FAIL() << "no error for " << GetParam().text;
  } catch (const EParserError& e) {
    EXPECT_EQ(e.Message().bytes(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutParserErrors,
    ::testing::Values(
        BadLayout{"", "'object' expected on line 1"},
        BadLayout{"object F: TForm\n  Caption = 'open\nend\n", "Unterminated string on line 2"},
        BadLayout{"object F: TForm\n  Left = 1\n", "'end' expected on line 3"},
        BadLayout{"object F: TForm\n  Left 1\nend\n", "'=' expected on line 2"},
        BadLayout{"object F: TForm\n  Left = )\nend\n", "Invalid property value on line 2"},
        BadLayout{"object F: TForm\n  Data = { 0G }\nend\n", "Invalid binary value on line 2"},
        BadLayout{"object F: TForm\n  Data = { 0A1 }\nend\n", "Invalid binary value on line 2"},
        BadLayout{"object F: TForm\n  S = [a b]\nend\n", "',' expected on line 2"},
        BadLayout{"object F: TForm\n  H = 'a' + 1\nend\n", "String expected on line 2"},
        BadLayout{"object F: TForm\nend\nobject G: TForm\nend\n", "End of file expected on line 3"},
        BadLayout{"object F: TForm\n  X = 12abc\nend\n", "Invalid number on line 2"},
        BadLayout{"object F: TForm\n  X = 99999999999999999999\nend\n", "Invalid number on line 2"},
        BadLayout{"object F: TForm\n  X = $123456789ABCDEF01\nend\n", "Invalid number on line 2"},
        BadLayout{"object F: TForm\n  I = < Width = 1 >\nend\n", "'item' expected on line 2"},
        BadLayout{"object F: TForm\n  L = ( 1 2\nend\n", "')' expected on line 4"}));

}  // namespace
