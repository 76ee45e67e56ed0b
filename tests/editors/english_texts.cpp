// Every editor test reads English texts, whatever the machine's locale.
#include <gtest/gtest.h>

#include "app/texts/language_sources.h"

namespace corvane {
namespace {

class EnglishTexts : public ::testing::Environment {
 public:
  void SetUp() override {
    setLanguageSources({[] { return std::optional<std::string>("en"); }, [] { return std::vector<std::string>{"en"}; }});
  }
  void TearDown() override { resetLanguageSources(); }
};

const auto* const kEnglish = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

}  // namespace
}  // namespace corvane
