/*
 * Converts between the text an operator types and the numbers the editors work with, through
 * std::from_chars and std::to_chars, which ignore the locale. Both parsers trim blanks first and
 * then require the whole remainder to be consumed, so a partly readable text such as "12-3" gives
 * none instead of 12. The functions share no state.
 */
#include "app/editors/editor_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace corvane {
namespace {

std::string_view trimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<double> parseTypedDecimal(std::string_view text) {
  std::string s(trimBlanks(text));
  if (s.empty()) return std::nullopt;
  for (char& c : s) {
    if (c == ',') c = '.';
  }
  // Only digits, one optional sign and points: from_chars would accept "inf" and "nan".
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return std::nullopt;
  }
  const char* begin = s.data();
  // from_chars takes a leading minus but no plus, so one plus is stepped over by hand; a second
  // one makes the parse fail.
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value, std::chars_format::fixed);
  // The character check lets several points through, but "1.2.3" stops after 1.2 and the end
  // comparison rejects it.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> parseTypedWholeNumber(std::string_view text) {
  const auto s = trimBlanks(text);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::string formatOneDecimal(double value) {
  if (!std::isfinite(value)) value = 0;
  // to_chars, not printf: Qt sets the process locale, and a German one would write "2,5".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  std::string out(buf, res.ptr);
  // A small negative value such as -0.04 rounds to "-0.0", so the sign of a shown zero is dropped.
  if (out == "-0.0") out = "0.0";
  return out;
}

long long roundHalfAway(double value) {
  if (!std::isfinite(value)) return 0;
  return std::llround(value);
}

}  // namespace corvane
