// Small readers of document text shared by the document parsers: fixed
// columns of a line, numbers at the start of a text, and the dates that
// the parsers write as DOCDATE.
#pragma once

#include <string>

// A printf format with one int conversion ("/!orvik_%010d.dbt") filled
// with n, for the names of hand-off files.
std::string NumberedName(const char* format, int n);

// The characters from position `from` to position `to` (counted from 1,
// both included) of text; shorter, or empty, when the text is.
std::string Columns(const std::string& text, int from, int to);

// The decimal number a text starts with (after blanks): an optional sign,
// digits, and a point followed by digits; 0 when the text starts with none.
// Exponents, "inf" and "nan" are not numbers here, so the result is always
// finite.
double LeadingDecimal(const std::string& text);

// The digits from position pos on read as a decimal number, stopping at
// the first byte that is no digit; 0 when there is none. Saturates at the
// largest int instead of overflowing.
int LeadingDigits(const std::string& text, std::size_t pos = 0);

// A piece that is wholly decimal digits (at least one) as its number, any
// other piece 0: the day, month and year pieces of file names.
int DecimalOrZero(const std::string& piece);

// Whether year-month-day names a day of the Gregorian calendar (month 1 to
// 12, day 1 to the length of that month, leap years counted).
bool IsCalendarDate(int year, int month, int day);

// "%04d-%02d-%02d".
std::string FormatIsoDate(int year, int month, int day);

// The text with every line end (CR LF, LF or CR) made CR LF, as the text
// files handed to the database processor end their lines.
std::string WithCrLf(const std::string& text);

// The current year of the local date, four digits.
int CurrentYear();
