/*
 * Converts between civil date fields, microsecond counts from 1970 and ISO 8601 text. Parsed text
 * and the current time both pass through fromFields, which folds the fields into one microsecond
 * count and lets fromMicrosecondsSinceEpoch split it again; that round trip is what normalises
 * out-of-range fields. The two day-count helpers do the calendar arithmetic without any time zone.
 * Zone rules enter only in now() and, for local times, in microsecondsSinceEpoch().
 */
#include "app/models/date_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>

namespace corvane {

namespace {

constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;
constexpr std::int64_t kDayLimit = 100'000'000;

// Rounds toward minus infinity where C++ division rounds toward zero: floorDiv(-1, 12) is -1, not
// 0. Dates before 1970 and months below 1 depend on this.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March here, which puts the leap day last; January and February belong
  // to the year before.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  // Gives the days before a month counted from March: April is month 1, and (153 * 1 + 2) / 5 =
  // 31, the length of March.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01.
  return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. The last one matters on the era's
  // final day: for doe 146096 the quotient is 399, and without it would be 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

}  // namespace

DateTime DateTime::fromFields(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                              std::int64_t minute, std::int64_t second, std::int64_t microsecond, bool isUtc) {
  // Must run before month is reduced, since it needs the original value. Month 14 becomes February
  // of the next year, and month 0 December of the year before.
  year += floorDiv(month - 1, 12);
  month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
  // The day is added as a plain count from the first of the month, so 30 February 2023 comes out
  // as 2 March.
  const std::int64_t days = daysFromCivil(year, month, 1) + day - 1;
  const std::int64_t micros =
      days * kMicrosPerDay + hour * 3'600'000'000LL + minute * 60'000'000LL + second * 1'000'000LL + microsecond;
  return fromMicrosecondsSinceEpoch(micros, isUtc);
}

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc) {
  DateTime t;
  // Flooring keeps rest non-negative: -1 microsecond is day -1 with 86,399,999,999 left, which is
  // 1969-12-31T23:59:59.999999.
  const std::int64_t days = floorDiv(micros, kMicrosPerDay);
  std::int64_t rest = micros - days * kMicrosPerDay;
  civilFromDays(days, t._year, t._month, t._day);
  t._hour = static_cast<int>(rest / 3'600'000'000LL);
  rest %= 3'600'000'000LL;
  t._minute = static_cast<int>(rest / 60'000'000LL);
  rest %= 60'000'000LL;
  t._second = static_cast<int>(rest / 1'000'000LL);
  t._micro = static_cast<int>(rest % 1'000'000LL);
  t._utc = isUtc;
  return t;
}

DateTime DateTime::now() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
  const std::time_t seconds = static_cast<std::time_t>(floorDiv(micros, 1'000'000));
  std::tm local{};
  localtime_r(&seconds, &local);
  return fromFields(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                    micros - static_cast<std::int64_t>(seconds) * 1'000'000, false);
}

std::optional<DateTime> DateTime::parse(std::string_view text) {
  // Date, optional time with fraction, optional zone; the compact forms need the regex's
  // backtracking to split "20240301" into year, month and day.
  static const std::regex format(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)",
      std::regex::ECMAScript | std::regex::optimize);
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, format)) return std::nullopt;

  const auto number = [&](int group) -> std::int64_t {
    if (!m[group].matched) return 0;
    // The groups read this way hold at most six digits, so the conversion cannot overflow. The
    // fraction has no length limit and is therefore read digit by digit below.
    return std::stoll(m[group].str());
  };
  std::int64_t minute = number(5);
  std::int64_t fraction = 0;
  if (m[7].matched) {
    // Only the first six digits count (milliseconds and microseconds); the rest is dropped.
    const std::string digits = m[7].str();
    // Short fractions are padded with zeros on the right: ".5" gives 500000.
    for (int i = 0; i < 6; ++i) fraction = fraction * 10 + (i < static_cast<int>(digits.size()) ? digits[i] - '0' : 0);
  }
  bool utc = false;
  if (m[8].matched) {
    utc = true;
    if (m[9].matched) {
      const std::int64_t sign = m[9].str() == "-" ? -1 : 1;
      // Subtracting the offset yields UTC, and fromFields absorbs a negative minute: 20:15+01:00
      // has minute 15 - 60 = -45, which becomes 19:15.
      minute -= sign * (number(10) * 60 + number(11));
    }
  }
  const std::int64_t year = number(1);
  if (year > 300000 || year < -300000) return std::nullopt;
  DateTime t = fromFields(year, number(2), number(3), number(4), minute, number(6), fraction, utc);
  const std::int64_t days = daysFromCivil(t._year, t._month, t._day);
  if (days > kDayLimit || days < -kDayLimit) return std::nullopt;
  return t;
}

std::string DateTime::toIso8601String() const {
  // Four-digit years as they are; others with a sign and six digits.
  const bool shortYear = _year >= -9999 && _year <= 9999;
  const long long absYear = _year < 0 ? -_year : _year;
  const char* sign = _year < 0 ? "-" : (shortYear ? "" : "+");
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%s%0*lld-%02d-%02dT%02d:%02d:%02d.%03d", sign, shortYear ? 4 : 6, absYear,
                        _month, _day, _hour, _minute, _second, _micro / 1000);
  if (_micro % 1000 != 0) n += std::snprintf(buf + n, sizeof buf - n, "%03d", _micro % 1000);
  if (_utc) std::snprintf(buf + n, sizeof buf - n, "Z");
  return buf;
}

std::int64_t DateTime::microsecondsSinceEpoch() const {
  const std::int64_t civil = daysFromCivil(_year, _month, _day) * kMicrosPerDay + _hour * 3'600'000'000LL +
                             _minute * 60'000'000LL + _second * 1'000'000LL + _micro;
  if (_utc) return civil;
  std::tm local{};
  local.tm_year = static_cast<int>(_year - 1900);
  local.tm_mon = _month - 1;
  local.tm_mday = _day;
  local.tm_hour = _hour;
  local.tm_min = _minute;
  local.tm_sec = _second;
  // A negative value leaves it to mktime to decide whether daylight saving applies.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  // When mktime returns -1, the fields are counted as if they were UTC.
  if (seconds == static_cast<std::time_t>(-1)) return civil;
  return static_cast<std::int64_t>(seconds) * 1'000'000 + _micro;
}

}  // namespace corvane
