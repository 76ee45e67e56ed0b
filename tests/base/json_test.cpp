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
