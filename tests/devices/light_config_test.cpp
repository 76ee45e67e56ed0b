/*
 * Checks that a light config becomes exactly the expected data points, that a bad config fails
 * with the right message, and that a lamp record is accepted only when well formed. Colour and
 * strobe values are compared as whole hex strings, so field order and digit count matter. errorOf
 * turns the outcome of a conversion into text, which lets valid and invalid configs share one
 * table. Normalisation is tested apart from conversion and takes a pointer, where null stands for
 * no config.
 */
#include "app/devices/light_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/devices/device_error.h"
#include "app/devices/lamp_record.h"

namespace corvane {
namespace {

// Returns an empty string when the config is accepted. Only DeviceError is caught, so another
// exception type would fail the test.
std::string errorOf(const Json& config) {
  try {
    (void)lightConfigToDataPoints(config);
  } catch (const DeviceError& error) {
    EXPECT_EQ(error.kind(), DeviceErrorKind::format);
    return error.what();
  }
  return {};
}

TEST(LightConfig, DataPointsOfWhiteColourStrobeAndOff) {
  // Percentages are scaled by ten: brightness 50 becomes 500 and temperature 30 becomes 300.
  EXPECT_EQ(lightConfigToDataPoints({{"lightMode", "white"}, {"brightness", 50}, {"temperature", 30}}).dump(),
            R"({"20":true,"21":"white","22":500,"23":300})");
  // Hue, saturation and brightness take four hex digits each: 120 is 0078, and 100 percent becomes
  // 1000, which is 03e8, for both saturation and brightness.
  EXPECT_EQ(lightConfigToDataPoints({{"lightMode", "colour"}, {"brightness", 100}, {"hue", 120}}).dump(),
            R"({"20":true,"21":"colour","24":"007803e803e8"})");
  // After the leading 07 come two steps of 26 digits. Each starts with the speed twice, 61 hex
  // being the default of 97. The first step has brightness 03e8 and the second 0000, so the
  // default depth goes fully dark.
  EXPECT_EQ(lightConfigToDataPoints({{"lightMode", "strobe"}, {"brightness", 100}, {"hue", 0}})["25"],
            "07616101000003e803e800000000616101000003e8000000000000");
  // Speed 40 appears as 28 hex and temperature 50 as 01f4. Brightness 80 gives 0320 (800) in the
  // first step; a depth of 75 leaves a quarter of it, 200 or 00c8, in the second.
  EXPECT_EQ(lightConfigToDataPoints({{"lightMode", "white"},
                                     {"strobeEnabled", true},
                                     {"brightness", 80},
                                     {"temperature", 50},
                                     {"strobeSpeed", 40},
                                     {"strobeDepth", 75}})["25"],
            "07282801000000000000032001f428280100000000000000c801f4");
  // With mode "off" the remaining fields are not examined, so the unusable brightness causes no
  // error.
  EXPECT_EQ(lightConfigToDataPoints({{"lightMode", "off"}, {"brightness", "anything"}}).dump(), R"({"20":false})");
  // Saturation defaults to 100; null counts as absent.
  EXPECT_EQ(lightConfigToDataPoints({{"lightMode", "colour"}, {"brightness", 1}, {"hue", 360}, {"saturation", nullptr}})["24"],
            "016803e8000a");
}

TEST(LightConfig, ErrorsInTheirOrder) {
  const std::string action = "Ação de luz inválida.";
  const std::string effect = "Efeito de luz inválido.";
  const std::string value = "Valor de luz inválido.";
  // The empty config lacks a brightness too, yet reports the action error, so the mode is checked
  // first. Most of the numbers lie one step outside their range, such as 0 and 101 for brightness,
  // 361 for hue and 39 for strobe speed. 50.5 fails because whole numbers are required.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::object(), action},
      {{{"lightMode", "disco"}, {"brightness", 50}}, action},
      {{{"lightMode", "white"}, {"brightness", 0}, {"temperature", 1}}, value},
      {{{"lightMode", "white"}, {"brightness", 101}, {"temperature", 1}}, value},
      {{{"lightMode", "white"}, {"brightness", 50.5}, {"temperature", 1}}, value},
      {{{"lightMode", "white"}, {"brightness", 50}, {"strobeEnabled", "yes"}, {"temperature", 1}}, effect},
      {{{"lightMode", "white"}, {"brightness", 50}, {"temperature", 101}}, value},
      {{{"lightMode", "white"}, {"brightness", 50}}, value},
      {{{"lightMode", "colour"}, {"brightness", 50}, {"hue", 361}}, value},
      {{{"lightMode", "colour"}, {"brightness", 50}, {"hue", 10}, {"saturation", -1}}, value},
      {{{"lightMode", "strobe"}, {"brightness", 50}, {"hue", 10}, {"strobeSpeed", 39}}, value},
      {{{"lightMode", "strobe"}, {"brightness", 50}, {"hue", 10}, {"strobeDepth", 0}}, value},
      {{{"lightMode", "colour"}, {"brightness", 50}, {"hue", 10}}, ""},
  };
  for (const auto& [config, expected] : cases) EXPECT_EQ(errorOf(config), expected) << config.dump();
}

TEST(LightConfig, NormalisationAndStrobeRecognition) {
  const Json strobe = {{"lightMode", "strobe"}};
  // Strobe mode is rewritten as colour mode with the strobe switched on, and the missing speed is
  // filled in with 97.
  const Json normalized = normalizeLightConfig(&strobe);
  EXPECT_EQ(normalized.dump(), R"({"lightMode":"colour","strobeEnabled":true,"strobeSpeed":97})");
  const Json own = {{"strobeEnabled", true}, {"strobeSpeed", 50}};
  // A speed that is already given is kept; the default only fills a gap.
  EXPECT_EQ(normalizeLightConfig(&own)["strobeSpeed"], 50);
  // Either sign is enough: the mode "strobe" or the strobeEnabled flag.
  EXPECT_TRUE(isStrobeLightConfig(&strobe));
  EXPECT_TRUE(isStrobeLightConfig(&own));
  const Json plain = {{"lightMode", "white"}};
  EXPECT_FALSE(isStrobeLightConfig(&plain));
  EXPECT_FALSE(isStrobeLightConfig(nullptr));
  EXPECT_EQ(normalizeLightConfig(nullptr), Json::object());
}

TEST(LampRecord, ParsesOnlyAWellFormedLocalRecord) {
  // The additional "name" field shows that unknown fields do not make a record invalid.
  const std::string good =
      R"({"id":"lamp_1","host":"192.168.0.40","local_key":"0123456789abcdef","version":"3.5","name":"x"})";
  const LampRecord record = parseLamp(good);
  EXPECT_EQ(record.id, "lamp_1");
  EXPECT_EQ(record.host, "192.168.0.40");
  EXPECT_EQ(record.version, "3.5");

  // Starts from a valid record and replaces one field, so a rejection can only be due to that
  // field.
  auto with = [](const std::string& key, const Json& value) {
    Json j = {{"id", "lamp_1"}, {"host", "192.168.0.40"}, {"local_key", "0123456789abcdef"}, {"version", "3.5"}};
    j[key] = value;
    return j.dump();
  };
  std::string padded = good;
  // The spaces go in front of the closing brace, so the text stays valid JSON and only its length
  // of 4097 can be the reason for rejection.
  padded.insert(padded.size() - 1, std::string(4097 - good.size(), ' '));
  ASSERT_EQ(padded.size(), 4097u);
  // The version must be the text "3.5", not the number. An id may hold neither a space nor 65
  // characters, and the host must be a local address, so both a name and a public address fail.
  const std::vector<std::string> bad = {
      padded,           "not json",
      "[1]",            with("version", "3.4"),
      with("version", 3.5), with("id", "lamp 1"),
      with("id", std::string(65, 'a')), with("host", "lamp.local"),
      with("host", "8.8.8.8"), with("local_key", "short"),
      with("local_key", 16),   with("id", nullptr)};
  for (const auto& text : bad) {
    try {
      (void)parseLamp(text);
      // Reached only when parseLamp did not throw. The text is cut to 80 characters because the
      // padded record would flood the output.
      ADD_FAILURE() << "accepted " << text.substr(0, 80);
    } catch (const DeviceError& error) {
      EXPECT_STREQ(error.what(), "Arquivo de lâmpada inválido.");
    }
  }
}

}  // namespace
}  // namespace corvane
