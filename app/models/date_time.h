#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A date and time as the stored records carry it: the civil fields of local time (or of UTC
// when `isUtc`), to the microsecond. Keeping the fields rather than an instant makes a stored
// local time read and write back unchanged whatever the machine's time zone is.
class DateTime {
 public:
  // Out-of-range fields carry over (minute 75 is the next hour's 15), as in a parsed text.
  static DateTime fromFields(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour = 0,
                             std::int64_t minute = 0, std::int64_t second = 0, std::int64_t microsecond = 0,
                             bool isUtc = false);
  // The current local time.
  static DateTime now();
  static DateTime fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc);

  // ISO 8601 in its common forms: "2024-03-01", "2024-03-01T20:15:00.123", "20240301T201500",
  // a "Z" or "+01:00" zone (which gives the UTC time). None when the text does not parse or the
  // time is beyond ±100,000,000 days from 1970.
  static std::optional<DateTime> parse(std::string_view text);

  // YYYY-MM-DDTHH:MM:SS.mmm, then three more digits when the microseconds are not zero, then
  // "Z" for a UTC time. Years outside 0..9999 get a sign and six digits.
  std::string toIso8601String() const;

  // The instant; a local time is placed by the machine's time-zone rules.
  std::int64_t microsecondsSinceEpoch() const;

  std::int64_t year() const { return _year; }
  int month() const { return _month; }
  int day() const { return _day; }
  int hour() const { return _hour; }
  int minute() const { return _minute; }
  int second() const { return _second; }
  int microsecond() const { return _micro; }  // 0..999999 within the second
  bool isUtc() const { return _utc; }

  friend bool operator==(const DateTime&, const DateTime&) = default;

 private:
  DateTime() = default;

  std::int64_t _year = 1970;
  int _month = 1;
  int _day = 1;
  int _hour = 0;
  int _minute = 0;
  int _second = 0;
  int _micro = 0;
  bool _utc = false;
};

}  // namespace corvane
