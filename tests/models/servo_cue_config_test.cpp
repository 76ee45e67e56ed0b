/*
 * Checks how servo steps and the cue configuration that holds them are read from JSON and how
 * steps are written back. Numbers out of range are limited and some unusable entries are skipped,
 * while a wrong kind in a checked key fails the read. The step and config helpers parse text for
 * the cases that should succeed; the failure cases call fromJson directly.
 */
#include "app/models/servo_cue_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json.h"

using namespace corvane;

namespace {
// A failed read is recorded without stopping the test, and the default step is returned so that
// the caller's other checks still run. The text itself must be valid JSON, because the parse
// result is dereferenced unchecked.
ServoStep step(const char* text) {
  auto read = ServoStep::fromJson(*json::parse(text));
  EXPECT_TRUE(read) << text;
  return read ? read.value() : ServoStep::defaultStep();
}
ServoCueConfig config(const char* text) {
  auto read = ServoCueConfig::fromJson(*json::parse(text));
  EXPECT_TRUE(read) << text;
  return read ? read.value() : ServoCueConfig(0, std::nullopt, 0, {}, false);
}
}  // namespace

TEST(ServoStep, RoundsAndLimitsValues) {
  struct Row {
    const char* input;
    int angle, speed, holdMs, sustainSeconds;
  };
  // Values are rounded first and then limited: 90.5 gives 91, 200.4 ends at 180 and 9e9 ms ends at
  // 3600000. A missing speed is 50. The holdMs spelling wins over hold_ms unless it is null. The
  // largest unsigned 64-bit number must end at the upper limit of 100 and not wrap to a negative
  // speed.
  const Row rows[] = {
      {R"({"angle":200.4})", 180, 50, 0, 0},
      {R"({"angle":90.5,"speed":-3})", 91, 0, 0, 0},
      {R"({"angle":-0.5,"speed":49.5})", 0, 50, 0, 0},
      {R"({"angle":45,"hold_ms":1500})", 45, 50, 1500, 0},
      {R"({"holdMs":10,"hold_ms":1500})", 0, 50, 10, 0},
      {R"({"holdMs":null,"hold_ms":7})", 0, 50, 7, 0},
      {R"({"holdMs":9e9,"sustainSeconds":3600.4})", 0, 50, 3'600'000, 3600},
      {R"({"speed":18446744073709551615,"sustainSeconds":-1})", 0, 100, 0, 0},
  };
  for (const auto& r : rows) {
    const auto s = step(r.input);
    EXPECT_EQ(s.angle(), r.angle) << r.input;
    EXPECT_EQ(s.speed(), r.speed) << r.input;
    EXPECT_EQ(s.holdMs(), r.holdMs) << r.input;
    EXPECT_EQ(s.sustainSeconds(), r.sustainSeconds) << r.input;
  }
  // returnToZero is lenient: text reads as false, whereas a wrong kind in sustainPosition fails
  // the read.
  EXPECT_FALSE(step(R"({"returnToZero":"yes"})").returnToZero());
  EXPECT_TRUE(step(R"({"returnToZero":true})").returnToZero());
}

TEST(ServoStep, WritesOnlyTheKeysThatMeanSomething) {
  // sustainSeconds has no meaning while sustainPosition is false, so the 10 is dropped along with
  // the false flags.
  EXPECT_EQ(
      json::dump(step(R"({"angle":30,"speed":20,"hold_ms":5,"sustainPosition":false,"sustainSeconds":10})").toJson()),
      R"({"angle":30,"speed":20,"holdMs":5})");
  EXPECT_EQ(json::dump(step(R"({"angle":30,"returnToZero":true,"sustainPosition":true,"sustainSeconds":10})").toJson()),
            R"({"angle":30,"speed":50,"holdMs":0,"returnToZero":true,"sustainPosition":true,"sustainSeconds":10})");
  const auto s =
      step(R"({"angle":12,"speed":34,"holdMs":56,"returnToZero":true,"sustainPosition":true,"sustainSeconds":7})");
  // Writing a step with every key set and reading it again must lose nothing.
  EXPECT_EQ(step(json::dump(s.toJson()).c_str()), s);
}

TEST(ServoStep, WrongKindsFail) {
  for (const char* text : {R"({"angle":"90"})", R"({"speed":true})", R"({"holdMs":"1"})", R"({"hold_ms":[]})",
                           R"({"sustainPosition":1})", R"({"sustainSeconds":"2"})"}) {
    EXPECT_TRUE(ServoStep::fromJson(*json::parse(text)).isFailure()) << text;
  }
}

TEST(ServoCueConfig, ReadsModuleParameters) {
  // Module numbers and the pin are cut toward zero, unlike the rounded step values: 2.9 gives 2
  // and -7.8 gives -7. List entries that are not objects are skipped, so two steps remain, and a
  // missing pin reads as 3.
  const auto c = config(R"({"module_index":2.9,"moduleControlId":-7.8,"strikeOnModule":true,)"
                        R"("steps":[{"angle":10},5,"x",{"angle":20}]})");
  EXPECT_EQ(c.moduleIndex(), 2);
  EXPECT_EQ(c.moduleControlId(), -7);
  EXPECT_EQ(c.pin(), 3);
  EXPECT_TRUE(c.strikeOnModule());
  ASSERT_EQ(c.steps().size(), 2u);
  EXPECT_EQ(c.steps()[1].angle(), 20);

  // With both spellings present moduleIndex wins, and the text "true" does not count as a true
  // flag.
  const auto camel = config(R"({"moduleIndex":4,"module_index":9,"pin":5.99,"strikeOnModule":"true"})");
  EXPECT_EQ(camel.moduleIndex(), 4);
  EXPECT_EQ(camel.pin(), 5);
  EXPECT_FALSE(camel.moduleControlId());
  EXPECT_FALSE(camel.strikeOnModule());
}

TEST(ServoCueConfig, StepCountIsOneToTwelve) {
  std::string fifteen = R"({"steps":[)";
  // The angle of each step is its index, so a last angle of 11 shows that the first twelve were
  // kept in order.
  for (int i = 0; i < 15; ++i) fifteen += (i ? "," : "") + std::string(R"({"angle":)") + std::to_string(i) + "}";
  fifteen += "]}";
  const auto many = config(fifteen.c_str());
  ASSERT_EQ(many.steps().size(), 12u);
  EXPECT_EQ(many.steps().back().angle(), 11);

  // A configuration never ends up without a step: when none can be read, the default step with
  // angle 180 and speed 50 stands in.
  for (const char* none : {R"({})", R"({"steps":[]})", R"({"steps":{"angle":1}})", R"({"steps":[1,2]})"}) {
    const auto c = config(none);
    ASSERT_EQ(c.steps().size(), 1u) << none;
    EXPECT_EQ(c.steps()[0], ServoStep::defaultStep()) << none;
    EXPECT_EQ(c.steps()[0].angle(), 180);
    EXPECT_EQ(c.steps()[0].speed(), 50);
  }
  // A cue without parameters reads like an empty object.
  auto absent = ServoCueConfig::fromJson(static_cast<const Json*>(nullptr));
  ASSERT_TRUE(absent);
  EXPECT_EQ(absent.value(), config("{}"));
}

TEST(ServoCueConfig, WrongKindsFail) {
  // The last row differs from the skipped entries above: an entry that is an object but has a bad
  // value fails the whole configuration.
  for (const char* text : {R"({"moduleIndex":"2"})", R"({"module_index":true})", R"({"moduleControlId":[1]})",
                           R"({"pin":"3"})", R"({"steps":[{"angle":"x"}]})"}) {
    EXPECT_TRUE(ServoCueConfig::fromJson(*json::parse(text)).isFailure()) << text;
  }
  // A step past the twelfth is never read, so it cannot fail the read.
  std::string text = R"({"steps":[)";
  for (int i = 0; i < 12; ++i) text += R"({"angle":1},)";
  text += R"({"angle":"bad"}]})";
  EXPECT_TRUE(ServoCueConfig::fromJson(*json::parse(text)));
}
