#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A decimal number typed by the operator: blanks around it allowed, "," or "." as the decimal
// mark (so "1,5" and "1.5" both read 1.5 whatever the operator's locale), nothing else after
// it. Only finite values come back: "inf", "nan" and overflowing digits give none.
std::optional<double> parseTypedDecimal(std::string_view text);

// A whole number of plain decimal digits (blanks around it allowed); none for anything else
// or for a value beyond int.
std::optional<int> parseTypedWholeNumber(std::string_view text);

// The value with one decimal and a point ("2.5"), as the editors write seconds.
std::string formatOneDecimal(double value);

// Round half away from zero, as the editors round percents and milliseconds.
long long roundHalfAway(double value);

}  // namespace corvane
