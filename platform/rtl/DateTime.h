// TDateTime and the format settings: a date is a count of days since 1899-12-30, the
// classic epoch. Dates show in the short date format with the date separator; numbers
// in general format with at most 15 significant digits.
#pragma once

#include "platform/rtl/AnsiString.h"

struct TDateTime {
  double value = 0;
  TDateTime() = default;
  explicit TDateTime(double v) : value(v) {}
  friend auto operator<=>(const TDateTime&, const TDateTime&) = default;
};

struct TFormatSettings {
  // Pattern letters: y, yy, yyyy, m, mm, d, dd; any other character is copied, and "/"
  // stands for DateSeparator.
  AnsiString ShortDateFormat = "yyyy-m-d";
  char DateSeparator = '-';
  char DecimalSeparator = '.';
  // Two-digit years fall within 50 years of today (classic TwoDigitYearCenturyWindow).
  int TwoDigitYearCenturyWindow = 50;
};

// The process-wide settings (the "system's" short date format).
TFormatSettings& FormatSettings();

bool IsValidDate(int year, int month, int day);
// Raises EConvertError for an impossible date.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime d, int& year, int& month, int& day);
TDateTime Date();  // today

AnsiString DateToStr(TDateTime d, const TFormatSettings& fs = FormatSettings());
// Reads a date in the order of the short date format; separators may be the date
// separator, '/', '-' or '.'. Raises EConvertError "'%s' is not a valid date".
TDateTime StrToDate(const AnsiString& s, const TFormatSettings& fs = FormatSettings());
bool TryStrToDate(const AnsiString& s, TDateTime& out,
                  const TFormatSettings& fs = FormatSettings());

// General number format: at most 15 significant digits, no trailing zeros, exponent
// form only where the plain form would be longer than 15 digits.
AnsiString FloatToStr(double v, const TFormatSettings& fs = FormatSettings());
// Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const AnsiString& s, const TFormatSettings& fs = FormatSettings());
bool TryStrToFloat(const AnsiString& s, double& out, const TFormatSettings& fs = FormatSettings());
AnsiString IntToStr(long long v);
