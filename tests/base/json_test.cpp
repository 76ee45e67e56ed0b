#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/json.h"

using namespace corvane;

TEST(Json, KeepsKeyOrderAndNumberKinds) {
  Json j;
  j["zeta"] = 1;
  j["alpha"] = 1.0;
  j["mid"] = 0.1;
  j["neg"] = -2.5;
  j["big"] = 1e21;
  j["list"] = Json::array({1, 2.0, "x", nullptr, true});
  EXPECT_EQ(json::dump(j), R"({"zeta":1,"alpha":1.0,"mid":0.1,"neg":-2.5,"big":1e+21,"list":[1,2.0,"x",null,true]})");
}

TEST(Json, RoundTripKeepsRealsReal) {
  const std::string text = R"({"volume":1.0,"count":3,"fade":0.25,"b":{"a":[]}})";
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE((*parsed)["volume"].is_number_float());
  EXPECT_TRUE((*parsed)["count"].is_number_integer());
  EXPECT_EQ(json::dump(*parsed), text);
}

TEST(Json, IndentedFormUsesTwoSpaces) {
  Json j;
  j["a"] = Json::array({1});
  EXPECT_EQ(json::dump(j, json::Style::Indented), "{\n  \"a\": [\n    1\n  ]\n}");
}

TEST(Json, InvalidUtf8IsReplacedNotThrown) {
  Json j;
  j["name"] = std::string("ok\xff\xfe-end");
  EXPECT_EQ(json::dump(j), "{\"name\":\"ok\xEF\xBF\xBD\xEF\xBF\xBD-end\"}");
}

TEST(Json, ParseErrorsAreReportedNeverThrown) {
  for (const char* bad : {"", "{", "{\"a\":1} trailing", "[1,]", "\xff"}) {
    std::string error;
    EXPECT_FALSE(json::parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// Reading builds trees iteratively, but copying and writing them recurse: a document nested
// past the limit must be refused before it becomes a tree, at any depth and in any shape.
TEST(Json, NestingPastTheLimitIsRefusedBeforeATreeIsBuilt) {
  struct Case {
    const char* name;
    std::string open, inner, close;  // one level; the innermost value
  };
  const Case shapes[] = {
      {"arrays", "[", "1", "]"},
      {"objects", "{\"k\":", "null", "}"},
      {"arrays around an empty one", "[", "[]", "]"},
      {"objects around an empty one", "{\"k\":", "{}", "}"},
      {"array elements after others", "[0,", "\"x\"", "]"},
  };
  const auto nested = [](const Case& c, std::size_t levels, bool closed = true) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += c.open;
    text += c.inner;
    if (closed) {
      for (std::size_t i = 0; i < levels; ++i) text += c.close;
    }
    return text;
  };
  for (const Case& c : shapes) {
    SCOPED_TRACE(c.name);
    // The innermost empty container counts as a level of its own.
    const bool innerLevel = c.inner == "[]" || c.inner == "{}";
    const std::size_t atLimit = json::kMaxDepth - (innerLevel ? 1 : 0);

    auto deepest = json::parse(nested(c, atLimit));
    ASSERT_TRUE(deepest);
    EXPECT_EQ(json::dump(Json(*deepest)), nested(c, atLimit));

    for (std::size_t levels : {atLimit + 1, std::size_t{100'000}}) {
      std::string error;
      EXPECT_FALSE(json::parse(nested(c, levels), &error)) << levels;
      EXPECT_EQ(error, json::tooDeepError()) << levels;
      // Unclosed, it is still the depth that is refused, not the missing end.
      EXPECT_FALSE(json::parse(nested(c, levels, false), &error)) << levels;
      EXPECT_EQ(error, json::tooDeepError()) << levels;
    }
  }
}
