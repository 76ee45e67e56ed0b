#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher/launcher_core.h"

namespace corvane::launcher {
namespace {

// The system's strict conversion: invalid UTF-16 fails, and a failure is "".
std::string systemUtf8(const std::u16string& text) {
  std::wstring wide(text.begin(), text.end());
  const int measured =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (measured <= 1) return {};
  std::string out(static_cast<std::size_t>(measured - 1), '\0');
  const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), static_cast<int>(wide.size()),
                                          out.data(), measured - 1, nullptr, nullptr);
  return written == 0 ? std::string() : out;
}

TEST(Utf16ToUtf8, AgreesWithTheSystemsStrictConversion) {
  const std::u16string cases[] = {
      u"",
      u"plain",
      u"Palco \u00e9 \u65e5\u672c",
      u"\U0001F3AD mask",
      {u'a', char16_t(0xD800), u'b'},        // lone high surrogate
      {u'a', char16_t(0xDC00)},              // lone low surrogate
      {char16_t(0xDBFF)},                    // high surrogate at the end
      {char16_t(0xDC00), char16_t(0xD800)},  // a pair the wrong way round
      {char16_t(0xFFFF), char16_t(0xFFFE)},  // non-characters are still valid
  };
  for (const auto& text : cases) {
    const std::string expected = systemUtf8(text);
    EXPECT_EQ(utf16ToUtf8(text.c_str()), expected) << "case of " << text.size() << " units: " << expected;
  }
}

}  // namespace
}  // namespace corvane::launcher
