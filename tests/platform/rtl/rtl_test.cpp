/*
 * Pins the runtime layer to literal expected values: strings held as code page 936 bytes, variant
 * and number text, dates as day counts, error messages, and component ownership. Each test builds
 * its own values apart from one shared string constant, so no order of running is needed. Where
 * several inputs share a rule, a table of cases is looped over and the input or width is streamed,
 * so that a failure names its row. The component tests come last and observe destruction and event
 * calls through a log and a counter that outlive the objects under test.
 */
#include <gtest/gtest.h>

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

namespace {

const AnsiString kZichan = AnsiString("\xD7\xCA\xB2\xFA");  // 资产 in code page 936

// Chinese characters and full-width letters take two bytes each, the space one, and the euro sign
// the single byte 0x80.
TEST(AnsiString, RoundTripsThroughUtf8IncludingEuroAndFullWidth) {
  AnsiString s = AnsiString::FromUtf8("资产管理 ＧＢＫ €");
  EXPECT_EQ(s.bytes(), "\xD7\xCA\xB2\xFA\xB9\xDC\xC0\xED \xA3\xC7\xA3\xC2\xA3\xCB \x80");
  EXPECT_EQ(s.ToUtf8(), "资产管理 ＧＢＫ €");
}

TEST(AnsiString, BadBytesBecomeReplacementNotCrash) {
  // 0xFF starts no character in this code page, so it turns into U+FFFD, which is EF BF BD in
  // UTF-8.
  EXPECT_EQ(AnsiString("A\xFF").ToUtf8(), "A\xEF\xBF\xBD");
  EXPECT_EQ(AnsiString("\xD7").ToUtf8(), "\xEF\xBF\xBD");              // a lone lead byte
  EXPECT_EQ(AnsiString::FromUtf8("\xF0\x9F\x98\x80x").bytes(), "?x");  // no such character
}

// The width counts bytes, not characters. With D7 CA B2 FA and width 3, the first character ends
// at 2 and the second would end at 4, so the cut falls back to 2.
TEST(AnsiString, CutToWidthNeverHalvesACharacter) {
  struct Case {
    AnsiString in;
    std::size_t width;
    AnsiString out;
  };
  const Case cases[] = {
      {kZichan, 4, kZichan},
      {kZichan, 3, AnsiString("\xD7\xCA")},
      {AnsiString("A") + kZichan, 2, "A"},
      {AnsiString("A") + kZichan, 3, AnsiString("A\xD7\xCA")},
      // A trail byte that looks like a lead byte must not shift the scan.
      {AnsiString("\xB2\xFA\xB2\xFA"), 3, AnsiString("\xB2\xFA")},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.in.CutToWidth(c.width), c.out) << c.width;
}

TEST(AnsiString, QuotedStrDoublesQuotesAndUpperCaseSparesTrailBytes) {
  // The literals below are split after \xD7 because a hex escape would otherwise swallow the
  // following 'a' as another digit.
  EXPECT_EQ(AnsiString("O'Brien").QuotedStr(), "'O''Brien'");
  // 0xD7 0x61 is one character whose trail byte is 'a'.
  EXPECT_EQ(AnsiString("a\xD7"
                       "a")
                .UpperCase(),
            AnsiString("A\xD7"
                       "a"));
  EXPECT_EQ(FormatS("%s: %s", {"Table1", "x"}), "Table1: x");
}

TEST(Variant, NullToStringRaisesTheClassicMessage) {
  try {
    (void)Variant().AsString();
    FAIL();
  } catch (const EVariantTypeCastError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (String)");
  }
  EXPECT_EQ(Variant(AnsiString("PC")).AsString(), "PC");
  EXPECT_EQ(Variant(4599.5).AsString(), "4599.5");
}

TEST(DateTime, EpochAndRoundTrip) {
  EXPECT_EQ(EncodeDate(1899, 12, 30).value, 0);
  // Day 0 is 30 December 1899, and 1 January 2000 comes 36526 days later.
  EXPECT_EQ(EncodeDate(2000, 1, 1).value, 36526);
  int y, m, d;
  DecodeDate(EncodeDate(2024, 2, 29), y, m, d);
  // Packs the three parts into one number, 2024 * 10000 + 2 * 100 + 29, so one comparison checks
  // them together.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

TEST(DateTime, ShortDateFormatBothWays) {
  TFormatSettings fs;
  EXPECT_EQ(DateToStr(EncodeDate(2019, 3, 5), fs), "2019-3-5");
  EXPECT_EQ(StrToDate("2019-03-05", fs), EncodeDate(2019, 3, 5));
  // Two-digit years must survive the way back as well: "19" has to be read as 2019.
  fs.ShortDateFormat = "mm/dd/yy";
  fs.DateSeparator = '/';
  EXPECT_EQ(DateToStr(EncodeDate(2019, 3, 5), fs), "03/05/19");
  EXPECT_EQ(StrToDate("03/05/19", fs), EncodeDate(2019, 3, 5));
  TDateTime out;
  EXPECT_FALSE(TryStrToDate("13/40/19", out, fs));
  EXPECT_FALSE(TryStrToDate("__/__/19", out, fs));
  EXPECT_THROW(StrToDate("x", fs), EConvertError);
}

// Fifteen significant digits hide binary noise: 0.1 + 0.2 is 0.30000000000000004 and prints as
// 0.3. A 15-digit integer still prints in full, 1e20 goes to exponent form, and negative zero
// loses its sign.
TEST(FloatToStr, GeneralFormatFifteenDigits) {
  struct Case {
    double v;
    const char* s;
  };
  const Case cases[] = {{0, "0"},           {4599, "4599"},
                        {1234.5, "1234.5"}, {-0.25, "-0.25"},
                        {0.1 + 0.2, "0.3"}, {1e20, "1E20"},
                        {1e-5, "1E-5"},     {123456789012345.0, "123456789012345"},
                        {-0.0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.s) << c.s;
}

TEST(Exceptions, ComponentPrefixAndClassNames) {
  try {
    DatabaseError("Cannot perform this operation on a closed dataset", "Table1");
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), "EDatabaseError");
    EXPECT_EQ(e.Message(), "Table1: Cannot perform this operation on a closed dataset");
  }
  EXPECT_EQ(WithComponentName("", "m"), "m");
}

}  // namespace

#include "platform/rtl/Classes.h"

namespace {

// Records its own name when destroyed. The name can still be read there because the base part is
// destroyed after this body. The log is borrowed and must outlive the component.
struct Probe : TComponent {
  explicit Probe(TComponent* o, std::vector<std::string>* log) : TComponent(o), log_(log) {}
  ~Probe() override { log_->push_back(Name().bytes()); }
  std::vector<std::string>* log_;
};

TEST(TComponent, OwnerDestroysInReverseOfCreation) {
  std::vector<std::string> log;
  auto* root = new Probe(nullptr, &log);
  root->SetName("root");
  for (const char* n : {"a", "b", "c"}) (new Probe(root, &log))->SetName(n);
  // The lookup ignores case: "B" finds the component named "b".
  auto* b = root->FindComponent("B");
  ASSERT_NE(b, nullptr);
  (new Probe(b, &log))->SetName("b1");
  delete root;
  // A component's own destructor body runs first, then its owned components go.
  EXPECT_EQ(log, (std::vector<std::string>{"root", "c", "b", "b1", "a"}));
}

TEST(TComponent, EventBindingChecksTheHandlerType) {
  int calls = 0;
  TNotifyEvent slot;
  // std::any keeps the exact type put into it, so the lambda is wrapped in TNotifyEvent first to
  // match the slot.
  std::any handler = TNotifyEvent([&calls](TObject*) { ++calls; });
  EXPECT_TRUE(AssignEvent(slot, handler, "OnClick"));
  slot(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(AssignEvent(slot, std::any(42), "OnClick"), EPropertyError);
}

}  // namespace
