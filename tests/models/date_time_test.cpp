/*
 * Checks DateTime by sending text through parse and toIso8601String and by comparing microsecond
 * counts from the 1970 epoch. The first test fixes which spellings are accepted and how each is
 * written back. The second covers instants before 1970, out-of-range fields and the difference
 * between local and UTC values.
 */
#include "app/models/date_time.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(DateTime, ParsesAndWritesIso8601) {
  // Output has three fraction digits, or six when the microseconds need them. Extra digits are
  // cut, not rounded, so .1234567 becomes .123456. An offset is subtracted to reach UTC: 20:15 at
  // +01:30 becomes 18:45Z, while text without a zone is written without a Z.
  const std::pair<const char*, const char*> rows[] = {
      {"2024-03-01T20:15:00.000", "2024-03-01T20:15:00.000"},
      {"2024-03-01T20:15:00.123456", "2024-03-01T20:15:00.123456"},
      {"2024-03-01T20:15:00.120", "2024-03-01T20:15:00.120"},
      {"2024-03-01T20:15:00.000001", "2024-03-01T20:15:00.000001"},
      {"2024-03-01T20:15:00.1234567", "2024-03-01T20:15:00.123456"},
      {"2024-03-01T20:15:00,5", "2024-03-01T20:15:00.500"},
      {"2024-03-01", "2024-03-01T00:00:00.000"},
      {"2024-03-01 20:15", "2024-03-01T20:15:00.000"},
      {"20240301T201500", "2024-03-01T20:15:00.000"},
      {"2024-03-01T20:15:00Z", "2024-03-01T20:15:00.000Z"},
      {"2024-03-01T20:15:00.5 z", "2024-03-01T20:15:00.500Z"},
      {"2024-03-01T20:15:00+01:30", "2024-03-01T18:45:00.000Z"},
      {"2024-03-01T00:15:00-0100", "2024-03-01T01:15:00.000Z"},
      {"2024-03-01T00:15:00+02", "2024-02-29T22:15:00.000Z"},
      {"2024-12-31T24:00:00", "2025-01-01T00:00:00.000"},
      {"0099-01-01T00:00:00", "0099-01-01T00:00:00.000"},
      {"+012345-01-01T00:00:00Z", "+012345-01-01T00:00:00.000Z"},
      {"-0001-06-15T12:00:00Z", "-0001-06-15T12:00:00.000Z"},
  };
  for (const auto& [input, expected] : rows) {
    const auto t = DateTime::parse(input);
    ASSERT_TRUE(t) << input;
    EXPECT_EQ(t->toIso8601String(), expected) << input;
  }
  // Text that is only partly a date is refused as a whole, for example when something follows a
  // complete time.
  for (const char* bad : {"", "yesterday", "2024-3-1", "2024-03-01T", "2024-03-01T20:15:00+1", "2024/03/01",
                          "999999-01-01", "2024-03-01T20:15:00 extra"}) {
    EXPECT_FALSE(DateTime::parse(bad)) << bad;
  }
}

TEST(DateTime, InstantsAndFields) {
  EXPECT_EQ(DateTime::parse("1970-01-02T00:00:00Z")->microsecondsSinceEpoch(), 86'400'000'000LL);
  EXPECT_EQ(DateTime::parse("1969-12-31T23:59:59.999999Z")->microsecondsSinceEpoch(), -1);
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1, true).toIso8601String(), "1969-12-31T23:59:59.999999Z");
  // Fields outside their range carry over: month 14 of 2023 is February 2024, and 75 minutes are
  // 01:15.
  EXPECT_EQ(DateTime::fromFields(2023, 14, 1, 0, 75).toIso8601String(), "2024-02-01T01:15:00.000");
  EXPECT_EQ(DateTime::fromFields(2024, 0, 1).toIso8601String(), "2023-12-01T00:00:00.000");

  const auto now = DateTime::now();
  EXPECT_FALSE(now.isUtc());
  EXPECT_EQ(DateTime::parse(now.toIso8601String()), now);
  // Equal fields are not enough: this must hold even where local time is UTC, so the UTC flag has
  // to count in equality.
  EXPECT_NE(*DateTime::parse("2024-03-01T20:15:00"), *DateTime::parse("2024-03-01T20:15:00Z"));
}
