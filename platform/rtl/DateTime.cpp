/*
 * Converts dates and numbers to and from text, on top of calendar arithmetic that turns year,
 * month and day into a day count and back. A TDateTime holds days since 1899-12-30, so encoding
 * and decoding shift by kEpochOffset from the 1970-based count. The Try functions do the parsing
 * and report failure by returning false; StrToDate and StrToFloat wrap them and throw
 * EConvertError. Formatting and parsing follow the TFormatSettings passed in, by default the
 * shared FormatSettings() object.
 */
#include "platform/rtl/DateTime.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // therefore belong to the year before.
  y -= m <= 2;
  // Floors the division for negative years too, so that yoe stays within 0..399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year, from 0. The (153 * n + 2) / 5 term gives the days before month n:
  // 0 for March, 31 for April, 61 for May.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days. For 1970-01-01, era is 4, yoe 369, doy 306 and doe 135080, and
  // 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of DaysFromCivil, using the same March-based years and 400-year eras.
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365, so the last day of a leap year does not spill
  // into the next one.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March: 0 to 9 are March to December, 10 and 11 are January and February, which
  // the next line moves back into the following calendar year.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kEpochOffset = 25569;  // 1970-01-01 in days since 1899-12-30

}  // namespace

// Returned by reference, so a change made here affects every later call that relies on the default
// settings.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

bool IsValidDate(int year, int month, int day) {
  // The month must be checked before it is used as an index into kDays.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // So 2000 is a leap year and 1900 is not.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int dim = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= dim;
}

// Gives a whole number, with no time of day: 1970-01-01 becomes 25569.
TDateTime EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
  return TDateTime(static_cast<double>(DaysFromCivil(year, month, day) + kEpochOffset));
}

void DecodeDate(TDateTime d, int& year, int& month, int& day) {
  // The floor drops the time of day, also before the epoch: 25569.75 is still 1970-01-01, and
  // -0.25 is 1899-12-29.
  CivilFromDays(static_cast<long long>(std::floor(d.value)) - kEpochOffset, year, month, day);
}

TDateTime Date() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The tm structure counts years from 1900 and months from 0.
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Works through the pattern in runs of one repeated character, ignoring case. For 5 March 2024,
// "yyyy-m-d" gives 2024-3-5, and "yy/mm/dd" gives 24-03-05 when the separator is '-'.
AnsiString DateToStr(TDateTime d, const TFormatSettings& fs) {
  int y, m, dd;
  DecodeDate(d, y, m, dd);
  const std::string& f = fs.ShortDateFormat.bytes();
  std::string out;
  char buf[16];
  for (std::size_t i = 0; i < f.size();) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
    std::size_t n = 1;
    while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c) ++n;
    if (c == 'y') {
      if (n <= 2)
        std::snprintf(buf, sizeof buf, "%02d", y % 100);
      else
        std::snprintf(buf, sizeof buf, "%04d", y);
      out += buf;
    } else if (c == 'm' || c == 'd') {
      int v = c == 'm' ? m : dd;
      std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", v);
      out += buf;
    } else if (c == '/') {
      out.append(n, fs.DateSeparator);
    } else {
      // Copied from the pattern rather than from c, which has been lower-cased. A literal '-' or
      // '.' stays as it is; only '/' is replaced by DateSeparator.
      out.append(f, i, n);
    }
    i += n;
  }
  return AnsiString(out);
}

bool TryStrToDate(const AnsiString& s, TDateTime& out, const TFormatSettings& fs) {
  // The order of y, m and d in the short date format decides how the numbers are read.
  std::string order;
  // Keeps the first appearance of each letter: "dd/mm/yyyy" gives "dmy". A format that lacks one
  // of the three falls back to "ymd".
  for (char c : fs.ShortDateFormat.bytes()) {
    char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if ((l == 'y' || l == 'm' || l == 'd') && order.find(l) == std::string::npos) order += l;
  }
  if (order.size() != 3) order = "ymd";
  std::vector<int> nums;
  std::vector<int> digits;
  const std::string& t = s.bytes();
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  // Each round reads one number, then either the end of the text or one separator with a number
  // after it. Spaces are allowed around numbers but do not separate them, so "3 5" fails.
  while (i < t.size()) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    int v = 0, nd = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
      // Leading zeros count towards the four digits; the limit also keeps v from overflowing.
      if (++nd > 4) return false;
      v = v * 10 + (t[i++] - '0');
    }
    nums.push_back(v);
    digits.push_back(nd);
    while (i < t.size() && t[i] == ' ') ++i;
    if (i < t.size()) {
      char c = t[i];
      if (c != fs.DateSeparator && c != '/' && c != '-' && c != '.') return false;
      ++i;
      // A separator at the very end is refused.
      if (i == t.size()) return false;
    }
  }
  int y = 0, m = 0, d = 0;
  // Stays 4 when only day and month are given, so the current year is not put through the
  // two-digit rule below.
  int ydigits = 4;
  if (nums.size() == 3) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (order[k] == 'y') {
        y = nums[k];
        ydigits = digits[k];
      } else if (order[k] == 'm') {
        m = nums[k];
      } else {
        d = nums[k];
      }
    }
  } else if (nums.size() == 2) {
    // Day and month of the current year, in the format's order.
    int cy, cm, cd;
    DecodeDate(Date(), cy, cm, cd);
    y = cy;
    std::size_t k = 0;
    // Skips the year and fills the other two in order: "5/3" is 5 March under "dmy" and 3 May
    // under "ymd".
    for (char o : order) {
      if (o == 'y') continue;
      (o == 'm' ? m : d) = nums[k++];
    }
  } else {
    return false;
  }
  // Places a short year in the 100 years that start at pivot. In 2024 with a window of 50, pivot
  // is 1974: 80 becomes 1980, while 24 first becomes 1924 and then 2024.
  if (ydigits <= 2) {
    int cy, cm, cd;
    DecodeDate(Date(), cy, cm, cd);
    int pivot = cy - fs.TwoDigitYearCenturyWindow;
    y += (pivot / 100) * 100;
    if (y < pivot) y += 100;
  }
  // Catches impossible dates such as 30 February, so EncodeDate cannot throw here; out is written
  // only on success.
  if (!IsValidDate(y, m, d)) return false;
  out = EncodeDate(y, m, d);
  return true;
}

TDateTime StrToDate(const AnsiString& s, const TFormatSettings& fs) {
  TDateTime d;
  if (!TryStrToDate(s, d, fs)) throw EConvertError(FormatS("'%s' is not a valid date", {s}));
  return d;
}

AnsiString FloatToStr(double v, const TFormatSettings& fs) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  // Fifteen digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3. %G changes to exponent form
  // below 0.0001 and from 1E15 upwards.
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  // %G writes "1E+20" and "1E-05"; the classic form is "1E20" and "1E-5".
  std::size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    std::string ex = s.substr(e + 1);
    bool neg = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.erase(0, 1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + ex;
  }
  // Negative zero shows without its sign.
  if (s == "-0") s = "0";
  if (fs.DecimalSeparator != '.')
    for (char& c : s)
      if (c == '.') c = fs.DecimalSeparator;
  return AnsiString(s);
}

bool TryStrToFloat(const AnsiString& s, double& out, const TFormatSettings& fs) {
  std::string t = s.Trim().bytes();
  if (t.empty()) return false;
  // A '.' is still accepted when the decimal separator is another character.
  for (char& c : t)
    if (c == fs.DecimalSeparator) c = '.';
  // strtod would also take "inf", "nan" and hexadecimal numbers; this filter turns them away
  // first.
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
          c == 'e' || c == 'E'))
      return false;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // Refuses text that is only partly a number, such as "1.2.3", and values too large for a double.
  // out keeps its old value on failure.
  if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

double StrToFloat(const AnsiString& s, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(s, v, fs))
    throw EConvertError(FormatS("'%s' is not a valid floating point value", {s}));
  return v;
}

AnsiString IntToStr(long long v) { return AnsiString(std::to_string(v)); }
