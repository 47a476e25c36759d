/*
 * Turns a field's bytes into a Value and back, type by type, and prints values as text. Decoding
 * is lenient: bytes that do not parse as a number, date, logical or timestamp give Null. Encoding
 * is strict and raises Error for a value the field cannot hold. Timestamps are built on the same
 * day count that DayNumber and FromDayNumber convert to and from calendar dates. No state is kept
 * between calls; the caller owns the buffers, which must cover the field's whole length.
 */
#include "platform/dbf/FieldCodec.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace dbf {

namespace {

// Shifting byte by byte gives the same result whatever the byte order of the host.
std::uint64_t BigEndian(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

void PutBigEndian(std::uint64_t v, std::uint8_t* p, int n) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<std::uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

bool AllBytes(const std::uint8_t* p, std::size_t n, std::uint8_t b) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != b) return false;
  return true;
}

// The -1 for a non-digit needs no check of its own in date code: ValidDate rejects it as a year,
// month or day.
int Digits(const std::uint8_t* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

std::string_view Trim(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\0')) ++b;
  return TrimRight(s.substr(b));
}

std::optional<double> ParseNumber(std::string_view s) {
  s = Trim(s);
  if (s.empty()) return std::nullopt;
  // from_chars does not accept a leading plus sign, so it is removed first.
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "12a" is no number rather than 12.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

double ToDouble(const Value& v, const std::string& what) {
  if (auto d = std::get_if<double>(&v)) return *d;
  if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (auto s = std::get_if<std::string>(&v)) {
    if (auto d = ParseNumber(*s)) return *d;
    throw Error(what + ": '" + *s + "' is not a number");
  }
  throw Error(what + ": the value is not a number");
}

// A Date is passed through unchecked, so callers still have to run ValidDate. A Timestamp loses
// its time of day.
Date ToDate(const Value& v, const std::string& what) {
  if (auto d = std::get_if<Date>(&v)) return *d;
  if (auto t = std::get_if<Timestamp>(&v)) return t->date;
  if (auto s = std::get_if<std::string>(&v)) {
    if (s->size() == 8) {
      auto p = reinterpret_cast<const std::uint8_t*>(s->data());
      Date d{Digits(p, 4), Digits(p + 4, 2), Digits(p + 6, 2)};
      if (ValidDate(d)) return d;
    }
    throw Error(what + ": '" + *s + "' is not a date (YYYYMMDD)");
  }
  throw Error(what + ": the value is not a date");
}

// Text cut to n bytes, never leaving the lead byte of a double-byte character alone.
std::size_t CutLength(std::string_view s, std::size_t n, bool cp936) {
  if (s.size() <= n) return s.size();
  if (!cp936) return n;
  // Walks from the start because a trail byte can have the same value as a lead byte, so the bytes
  // at the cut alone do not tell. Two double-byte characters cut to 3 bytes keep 2.
  std::size_t i = 0;
  while (i < n) {
    auto b = static_cast<std::uint8_t>(s[i]);
    std::size_t w = (b >= 0x81 && b <= 0xFE && i + 1 < s.size()) ? 2 : 1;
    if (i + w > n) break;
    i += w;
  }
  return i;
}

std::string FixedText(double v, int decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return {};
  std::string s(buf, r.ptr);
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos)
    s.erase(0, 1);  // no "-0.00"
  return s;
}

// Fills from the right, so short parts keep their leading zeros: 2024, 3, 5 gives 20240305.
// Negative parts print as zeros.
std::string DateText(const Date& d) {
  std::string s(8, '0');
  int parts[3] = {d.year, d.month, d.day};
  int widths[3] = {4, 2, 2};
  std::size_t at = 8;
  for (int k = 2; k >= 0; --k) {
    int v = parts[k] < 0 ? 0 : parts[k];
    for (int i = 0; i < widths[k]; ++i) {
      s[--at] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
  }
  return s;
}

}  // namespace

std::int64_t DayNumber(const Date& d) {
  // Days from civil (Howard Hinnant), shifted so that 0001-01-01 is day 1.
  std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
  // Division in C++ truncates toward zero; the adjustment makes it round down for negative years,
  // so yoe stays within 0 to 399.
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  // Months count from March = 0 to February = 11, with January and February belonging to the year
  // before. The leap day then comes last and shifts no other month.
  std::int64_t mp = (d.month + 9) % 12;
  std::int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 0001-01-01: y = 0, mp = 10, doy = 306, doe = 306, and 306 - 719468 + 719163 = 1.
  return era * 146097 + doe - 719468 + 719163;
}

// The inverse of DayNumber; the two must change together, since stored timestamps pass through
// both.
Date FromDayNumber(std::int64_t day) {
  std::int64_t z = day - 719163 + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on the final day of a
  // 400-year era: 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int dd = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Date{static_cast<int>(y + (m <= 2 ? 1 : 0)), m, dd};
}

bool ValidDate(const Date& d) {
  if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year, 1900 is not.
  bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  return d.day <= days[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
}

Value DecodeField(const FieldDef& f, const std::uint8_t* p) {
  std::string_view raw(reinterpret_cast<const char*>(p), f.length);
  switch (f.type) {
    case 'C': {
      std::string_view t = TrimRight(raw);
      if (t.empty()) return {};
      return std::string(t);
    }
    case 'N':
    case 'F': {
      // A blank field and one with unreadable text both come out as Null.
      if (auto d = ParseNumber(raw)) return *d;
      return {};
    }
    case 'D': {
      // The length is checked first because the digits are read from eight fixed positions.
      if (f.length < 8) return {};
      Date d{Digits(p, 4), Digits(p + 4, 2), Digits(p + 6, 2)};
      if (!ValidDate(d)) return {};
      return d;
    }
    case 'L': {
      if (f.length < 1) return {};
      switch (p[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
          return true;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
          return false;
        default:
          return {};
      }
    }
    case 'I':
    case '+': {
      // All zero bytes mean blank here, matching what EncodeField writes for Null.
      if (f.length != 4 || AllBytes(p, 4, 0)) return {};
      // Undoes the flipped sign bit: 80 00 00 05 is 5, and 7F FF FF FF is -1.
      auto u = static_cast<std::uint32_t>(BigEndian(p, 4)) ^ 0x80000000u;
      return static_cast<std::int64_t>(static_cast<std::int32_t>(u));
    }
    case 'O': {
      if (f.length != 8 || AllBytes(p, 8, 0)) return {};
      std::uint64_t u = BigEndian(p, 8);
      // A set top bit marks a value stored as positive, so only that bit is cleared; otherwise
      // every bit was inverted and is inverted back.
      u = (u & 0x8000000000000000ull) ? (u & 0x7FFFFFFFFFFFFFFFull) : ~u;
      double d;
      std::memcpy(&d, &u, 8);
      return d;
    }
    case '@': {
      if (f.length != 8 || AllBytes(p, 8, 0)) return {};
      std::uint64_t u = BigEndian(p, 8);
      double ms;
      std::memcpy(&ms, &u, 8);
      // Day numbers start at 1, so the smallest valid value is one full day, 86400000 ms. NaN and
      // infinity have to be turned away before llround.
      if (!std::isfinite(ms) || ms < 86400000.0 || ms > 3.2e14) return {};
      auto total = static_cast<std::int64_t>(std::llround(ms));
      // 90000000 ms gives day 1 and a remainder of 3600000 ms, which is 01:00.
      std::int64_t day = total / 86400000;
      return Timestamp{FromDayNumber(day), static_cast<int>(total - day * 86400000)};
    }
    default:
      return std::string(TrimRight(raw));
  }
}

// Leading spaces and zero bytes are skipped, and the first one after a digit ends the number.
std::uint32_t MemoBlock(const std::uint8_t* p, std::size_t length) {
  std::uint64_t v = 0;
  bool any = false;
  for (std::size_t i = 0; i < length; ++i) {
    if (p[i] == ' ' || p[i] == 0) {
      if (any) break;
      continue;
    }
    if (p[i] < '0' || p[i] > '9') return 0;
    v = v * 10 + (p[i] - '0');
    // The sum is kept in 64 bits and checked at each digit, so it cannot wrap into a wrong but
    // plausible block number.
    if (v > 0xFFFFFFFFull) return 0;
    any = true;
  }
  return static_cast<std::uint32_t>(v);
}

// Digits fill the whole width with leading zeros: block 42 in 10 bytes is 0000000042. Block 0
// leaves the field blank, which MemoBlock reads back as none.
void EncodeMemoBlock(std::uint32_t block, std::uint8_t* p, std::size_t length) {
  std::memset(p, ' ', length);
  if (block == 0) return;
  for (std::size_t i = length; i-- > 0;) {
    p[i] = static_cast<std::uint8_t>('0' + block % 10);
    block /= 10;
  }
}

// The field types handled here are blanked before the value is converted, so after an Error the
// old bytes may already be gone and the record image should not be used.
void EncodeField(const FieldDef& f, const Value& v, std::uint8_t* p, bool cp936,
                 const std::string& what) {
  const std::size_t n = f.length;
  switch (f.type) {
    case 'C': {
      std::memset(p, ' ', n);
      if (IsNull(v)) return;
      if (auto s = std::get_if<std::string>(&v)) {
        std::memcpy(p, s->data(), CutLength(*s, n, cp936));
        return;
      }
      // Type O is borrowed to make ValueText print a double in its shortest form, such as 0.5,
      // instead of with a fixed number of decimals.
      std::string text = ValueText(FieldDef{f.name, 'O', 20, 0}, v);
      std::memcpy(p, text.data(), CutLength(text, n, cp936));
      return;
    }
    case 'N':
    case 'F': {
      std::memset(p, ' ', n);
      if (IsNull(v)) return;
      if (auto s = std::get_if<std::string>(&v); s && Trim(*s).empty()) return;
      double d = ToDouble(v, what);
      // Needed even for text, as from_chars also reads "inf" and "nan".
      if (!std::isfinite(d)) throw Error(what + ": the number is not finite");
      std::string s = FixedText(d, f.decimals);
      // A number is never cut, since losing digits would change its value: 1234.5 with two
      // decimals needs 7 characters and fails in a field of 6.
      if (s.size() > n)
        throw Error(what + ": the number " + s + " does not fit in " + std::to_string(n) +
                    " characters");
      // Numbers are right-aligned, with the padding on the left.
      std::memcpy(p + (n - s.size()), s.data(), s.size());
      return;
    }
    case 'D': {
      std::memset(p, ' ', n);
      if (IsNull(v)) return;
      if (auto s = std::get_if<std::string>(&v); s && Trim(*s).empty()) return;
      Date d = ToDate(v, what);
      if (!ValidDate(d)) throw Error(what + ": not a valid date");
      std::string text = DateText(d);
      std::memcpy(p, text.data(), std::min<std::size_t>(8, n));
      return;
    }
    case 'L': {
      std::memset(p, ' ', n);
      if (IsNull(v)) return;
      if (auto b = std::get_if<bool>(&v)) {
        p[0] = *b ? 'T' : 'F';
        return;
      }
      if (auto s = std::get_if<std::string>(&v)) {
        // Empty text, a leading space or '?' all mean unknown and leave the field blank.
        if (s->empty() || (*s)[0] == ' ' || (*s)[0] == '?') return;
        char c = (*s)[0];
        if (std::strchr("TtYy", c)) {
          p[0] = 'T';
          return;
        }
        if (std::strchr("FfNn", c)) {
          p[0] = 'F';
          return;
        }
      }
      throw Error(what + ": the value is not a logical value");
    }
    case 'I':
    case '+': {
      std::memset(p, 0, n);
      if (IsNull(v)) return;
      double d = ToDouble(v, what);
      // Written as a negated range so that NaN, for which both comparisons are false, is refused
      // too.
      if (!(d >= -2147483648.0 && d <= 2147483647.0))
        throw Error(what + ": the number does not fit a 32-bit integer");
      // Fractions round to the nearest integer, halves away from zero: 2.5 is stored as 3.
      auto i = static_cast<std::int32_t>(std::llround(d));
      // Flipping the sign bit makes the bytes sort in numeric order, negatives before positives.
      PutBigEndian(static_cast<std::uint32_t>(i) ^ 0x80000000u, p, 4);
      return;
    }
    case 'O': {
      std::memset(p, 0, n);
      if (IsNull(v)) return;
      double d = ToDouble(v, what);
      std::uint64_t u;
      std::memcpy(&u, &d, 8);
      // Positives get the top bit set and negatives are inverted whole, so the bytes compare in
      // numeric order: 1.0 starts with BF F0, -1.0 with 40 0F.
      u = (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
      PutBigEndian(u, p, 8);
      return;
    }
    case '@': {
      std::memset(p, 0, n);
      if (IsNull(v)) return;
      Timestamp t;
      // A value that carries only a date is stored as midnight of that day.
      if (auto ts = std::get_if<Timestamp>(&v))
        t = *ts;
      else
        t.date = ToDate(v, what);
      if (!ValidDate(t.date) || t.msecOfDay < 0 || t.msecOfDay >= 86400000)
        throw Error(what + ": not a valid timestamp");
      // Exact: even in the year 9999 the count is about 3.2e14, well below the 2^53 up to which a
      // double holds every integer.
      double ms = static_cast<double>(DayNumber(t.date)) * 86400000.0 + t.msecOfDay;
      std::uint64_t u;
      std::memcpy(&u, &ms, 8);
      PutBigEndian(u, p, 8);
      return;
    }
    default:
      throw Error(what + ": fields of type " + std::string(1, f.type) + " cannot be written");
  }
}

std::string ValueText(const FieldDef& f, const Value& v) {
  std::string out;
  AppendValueText(f, v, out);
  return out;
}

void AppendValueText(const FieldDef& f, const Value& v, std::string& out) {
  char buf[64];
  // Null appends nothing, and out keeps what it already had.
  if (IsNull(v)) return;
  if (auto s = std::get_if<std::string>(&v)) {
    out += *s;
  } else if (auto b = std::get_if<bool>(&v)) {
    out += *b ? 'T' : 'F';
  } else if (auto i = std::get_if<std::int64_t>(&v)) {
    auto r = std::to_chars(buf, buf + sizeof buf, *i);
    out.append(buf, r.ptr);
  } else if (auto d = std::get_if<double>(&v)) {
    if (f.type == 'N' || f.type == 'F') {
      out += FixedText(*d, f.decimals);
    } else {
      // Without a precision, to_chars gives the shortest text that reads back as the same double.
      auto r = std::to_chars(buf, buf + sizeof buf, *d);
      out.append(buf, r.ptr);
    }
  } else if (auto d = std::get_if<Date>(&v)) {
    out += DateText(*d);
  } else if (auto t = std::get_if<Timestamp>(&v)) {
    // Milliseconds are dropped, not rounded: 3723004 ms becomes 3723 s and prints as 010203.
    int s = t->msecOfDay / 1000;
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t->date.year, t->date.month,
                  t->date.day, s / 3600, s / 60 % 60, s % 60);
    out += buf;
  }
}

}  // namespace dbf
