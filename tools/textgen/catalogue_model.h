#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::textgen {

// The interface languages, in the order the generated tables use (the order of the
// `Language` enum the application declares).
inline constexpr std::array<std::string_view, 8> kLanguages = {"de", "en", "es", "fr", "it", "ja", "pt", "zh"};
inline constexpr std::size_t kEnglish = 1;

enum class ParamType { Int, Text };

struct Param {
  std::string name;
  ParamType type = ParamType::Text;
  bool operator==(const Param&) const = default;
};

// One run of a text: fixed bytes, or the place of a value (`param` is its index in the key's
// parameter list; -1 for fixed bytes).
struct Piece {
  std::string text;
  int param = -1;
  bool operator==(const Piece&) const = default;
};

using Form = std::vector<Piece>;

struct Entry {
  std::string key;
  std::vector<Param> params;
  // Index of the count parameter of a plural key; -1 when the key has no plural forms.
  int pluralParam = -1;
  // The text per language; for a plural key its other-form.
  std::array<Form, kLanguages.size()> forms;
  // The one-form per language (plural keys only).
  std::array<Form, kLanguages.size()> oneForms;
  bool operator==(const Entry&) const = default;

  bool plural() const { return pluralParam >= 0; }
};

// One catalogue file: one area of the application's texts.
struct Area {
  std::string name;    // the file's stem, e.g. "onboarding"
  std::string source;  // the file as given to the generator, for messages
  std::vector<Entry> entries;
};

}  // namespace corvane::textgen
