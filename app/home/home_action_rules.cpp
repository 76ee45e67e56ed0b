// The pure rules behind the home screen's cue actions: titles of copies, ids of new cues,
// drop places, the key-command save and the names of imported media.
#include "app/home/home_action_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <nlohmann/json.hpp>

namespace corvane::cue_actions {

namespace {

// Only these six ASCII characters count as blank, whatever the locale. Comparing plain chars also
// keeps the bytes of accented letters, which may be negative, out of the <cctype> functions, where
// they would be undefined behaviour.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The result is a view into the caller's text, so it lives only as long as that text does.
std::string_view rtrim(std::string_view text) {
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Digits beyond this many are not taken as a running number: they could not be raised by
// one without overflowing and no operator numbers copies that far.
constexpr std::size_t kMaxNumberDigits = 15;

// Expects ASCII digits, which both callers check first. One digit is refused, so the 1 in "Act 1"
// stays part of the title instead of being taken for a copy number.
std::optional<std::int64_t> parseDigits(std::string_view digits) {
  if (digits.size() < 2 || digits.size() > kMaxNumberDigits) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Blanks (at least one) followed by two or more digits, to the end of the text: the index
// where the blanks start and the number.
std::optional<std::pair<std::size_t, std::int64_t>> numberSuffix(std::string_view text) {
  std::size_t end = text.size();
  std::size_t digitsStart = end;
  while (digitsStart > 0 && isDigit(text[digitsStart - 1])) --digitsStart;
  // parseDigits would refuse these too; leaving here skips the search for blanks.
  if (end - digitsStart < 2) return std::nullopt;
  std::size_t blanksStart = digitsStart;
  while (blanksStart > 0 && isBlank(text[blanksStart - 1])) --blanksStart;
  // Digits glued to a word belong to the name: "Intro 07" gives index 5 and number 7, while
  // "Intro07" gives none.
  if (blanksStart == digitsStart) return std::nullopt;
  const auto number = parseDigits(text.substr(digitsStart));
  if (!number) return std::nullopt;
  return std::make_pair(blanksStart, *number);
}

// The whole text is blanks (at least one) followed by two or more digits.
std::optional<std::int64_t> wholeNumberRemainder(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i == 0) return std::nullopt;
  const std::string_view digits = text.substr(i);
  // parseDigits subtracts '0' without looking, so a remainder such as " 02 b" has to be stopped
  // here. Blanks alone pass this test, as there is nothing to check, and are refused by the length
  // test in parseDigits.
  if (!std::all_of(digits.begin(), digits.end(), isDigit)) return std::nullopt;
  return parseDigits(digits);
}

}  // namespace

// Reduces the title to a base, then takes one more than the highest number in use; gaps are not
// filled. With "Intro", "Intro 02" and "Intro 07" in the list, a copy of "Intro" becomes "Intro
// 08".
std::string duplicateTitle(const std::string& title, const std::vector<SimpleCue>& cues) {
  std::string_view rest = title;
  for (;;) {
    if (endsWith(rest, " (Cópia)") || endsWith(rest, " (cópia)")) {
      // Both spellings take the same number of bytes, so one length serves for either. The loop
      // then peels repeated suffixes: "Intro (Cópia) (cópia)" ends as "Intro".
      rest.remove_suffix(std::string_view(" (Cópia)").size());
      rest = rtrim(rest);
      continue;
    }
    break;
  }
  std::string base(rest);
  std::int64_t next = 2;
  // A title that is already numbered continues its own series: "Intro 03" gives base "Intro" and
  // starts at 4, even when 02 is free.
  if (const auto suffix = numberSuffix(rest)) {
    base = std::string(rest.substr(0, suffix->first));
    next = suffix->second + 1;
  }
  for (const auto& cue : cues) {
    const std::string& other = cue.title();
    // This is only a prefix test, so "Introduction" passes for base "Intro"; its remainder has no
    // leading blank and is dropped in the next step.
    if (other.size() < base.size() || other.compare(0, base.size(), base) != 0) continue;
    const auto number = wholeNumberRemainder(std::string_view(other).substr(base.size()));
    if (number && *number >= next) next = *number + 1;
  }
  char digits[32];
  // Padding to two digits lets numberSuffix and wholeNumberRemainder recognise this title when the
  // next copy is made.
  std::snprintf(digits, sizeof digits, "%02lld", static_cast<long long>(next));
  return base + " " + digits;
}

std::string uniqueCueId(std::string_view prefix, std::int64_t nowMs, const std::function<bool(const std::string&)>& taken) {
  const std::string plain = std::string(prefix) + std::to_string(nowMs);
  // An empty `taken` function means there is nothing to check against, and calling it would throw.
  if (!taken || !taken(plain)) return plain;
  for (int n = 2;; ++n) {
    std::string candidate = plain + "_" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

std::shared_ptr<const Json> copyModuleParams(const Json* params) {
  if (!params) return nullptr;
  // A Json value owns its children: a copy shares nothing with the source.
  return std::make_shared<const Json>(*params);
}

// The range test on `from` also guarantees size >= 1, which the final clamp needs for valid
// bounds.
std::optional<int> reorderTarget(int from, int to, int size) {
  if (from < 0 || from >= size) return std::nullopt;
  // Taking the row out moves the later places up by one. In a list of 4, dragging row 1 to the end
  // arrives as to = 4 and lands at 3; dragging row 3 to 0 needs no correction.
  if (from < to) --to;
  if (to < 0) to = 0;
  return std::clamp(to, 0, size - 1);
}

int insertionPlace(int needle, int size) {
  // The needle serves directly as the insert index: 3 puts the new cue behind the first three, and
  // a negative needle puts it at the front. Raising a negative size to 0 keeps the clamp bounds in
  // order.
  return std::clamp(needle, 0, std::max(size, 0));
}

std::optional<std::int64_t> parseColourValue(std::string_view value) {
  constexpr std::string_view prefix = "color:";
  if (value.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view rest = value.substr(prefix.size());
  if (rest == "default") return -1;
  std::int64_t number = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (ec != std::errc() || end != rest.data() + rest.size() || rest.empty()) return std::nullopt;
  // Refusing negatives keeps -1 free to mean only "default"; the upper bound is the largest 32-bit
  // ARGB value.
  if (number < 0 || number > 0xFFFFFFFFLL) return std::nullopt;
  return number;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  return std::string(rtrim(text));
}

std::string keyCommandInitialKey(const SimpleCue& cue) {
  if (const Json* params = cue.moduleParams(); params && params->is_object()) {
    const auto it = params->find("key");
    if (it != params->end() && it->is_string()) {
      const std::string name = it->get<std::string>();
      // A stored name that the key table does not know falls through to the default, so the dialog
      // starts on a key it can look up.
      if (findCorvaneKey(name)) return name;
    }
  }
  return "pagedown";
}

std::string keyCommandInitialPort(const SimpleCue& cue) {
  if (const Json* params = cue.moduleParams(); params && params->is_object()) {
    const auto it = params->find("port");
    if (it != params->end() && it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  }
  return "9877";
}

SimpleCue keyCommandResult(const SimpleCue& cue, const std::string& titleText, const std::string& keyName,
                           const std::string& portText) {
  const CorvaneKeyInfo* key = findCorvaneKey(keyName);
  // An unknown key name falls back to the first entry, so the table must not be empty.
  if (!key) key = &corvaneKeys().front();
  std::string title = trimmed(titleText);
  if (title.empty()) title = "⌨️ " + std::string(key->label);

  const std::string port = trimmed(portText);
  std::int64_t portValue = 9877;
  {
    std::int64_t parsed = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), parsed);
    // The whole trimmed text must parse: " 9000 " gives 9000, while "90a" or an empty field keeps
    // 9877.
    if (!port.empty() && ec == std::errc() && end == port.data() + port.size()) portValue = parsed;
  }
  Json modifiers = Json::array();
  if (const Json* params = cue.moduleParams(); params && params->is_object()) {
    if (const auto it = params->find("modifiers"); it != params->end()) modifiers = *it;
  }
  // The parameters are built afresh, so any other entry of the old map is dropped. The modifiers
  // are carried over in whatever form they were stored.
  Json params = Json::object();
  params["key"] = std::string(key->name);
  params["port"] = portValue;
  params["modifiers"] = std::move(modifiers);
  return cue.copyWith({.title = title, .moduleParams = std::make_shared<const Json>(std::move(params))});
}

MediaName mediaNameOf(const std::string& fileName) {
  const std::filesystem::path p = std::filesystem::path(fileName).filename();
  MediaName name;
  name.base = p.stem().string();
  name.extension = p.extension().string();
  // Only the last dot splits the name: "take.one.wav" gives "take.one" and ".wav". A name ending
  // in a dot, like "take.", has the extension "." and gets the default as well.
  if (name.extension.empty() || name.extension == ".") name.extension = ".m4a";
  return name;
}

// Compares whole path components, not characters, so "/shows/a2" does not count as inside
// "/shows/a". A path that cannot be resolved counts as outside.
bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto p = std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  const auto f = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  if (p == f) return false;
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty() && std::next(fi) == f.end()) break;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  // Every folder component matched; the path must still have something left to lie below it.
  return pi != p.end();
}

std::string formatMillisecondsForDisplay(std::int64_t ms) {
  if (ms < 1) return "0s";
  if (ms < 60'000) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ms) / 1000.0);
    std::string s = text;
    // Whole seconds lose their decimals: 2000 gives "2s", while 2500 stays "2.50s".
    if (endsWith(s, ".00")) s.resize(s.size() - 3);
    return s + "s";
  }
  // Rounding comes before the choice of unit, so 3,599,600 ms becomes 3600 seconds and shows as
  // "1h", not "60m". From an hour up the leftover seconds are left out: 3,725,000 ms gives "1h
  // 2m".
  const std::int64_t seconds = static_cast<std::int64_t>(std::llround(static_cast<double>(ms) / 1000.0));
  if (seconds >= 3600) {
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = (seconds % 3600) / 60;
    return std::to_string(hours) + "h" + (minutes > 0 ? " " + std::to_string(minutes) + "m" : "");
  }
  const std::int64_t minutes = seconds / 60;
  const std::int64_t rest = seconds % 60;
  return std::to_string(minutes) + "m" + (rest > 0 ? " " + std::to_string(rest) + "s" : "");
}

}  // namespace corvane::cue_actions
