/*
 * Rewrites log texts so that personal data is replaced by fixed marks or a shortened id. redact()
 * passes a text through seven scanners, each taking the result of the one before, and sanitize()
 * applies it to every string value in a JSON tree. Six scanners share one left-to-right loop and
 * supply only the test for a match at a given position; the e-mail scanner instead searches
 * outwards from each at sign. No state is kept between calls.
 */
#include "app/foundation/log_redaction.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace corvane::log_redaction {

namespace {

// The character classes of the patterns, byte-wise and ASCII-only as in the "C" locale:
// bytes of multi-byte UTF-8 characters are neither word characters nor white space.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isWord(char c) {
  return isLetter(c) || isDigit(c) || c == '_';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// A closing bracket, comma or semicolon stays in the text: "(/sdcard/a.mp3)" becomes "([local path
// redacted])".
bool endsPath(char c) {
  return isSpace(c) || c == ',' || c == ';' || c == ')';
}

bool wordAt(std::string_view s, std::size_t i) {
  return i < s.size() && isWord(s[i]);
}
bool wordBefore(std::string_view s, std::size_t i) {
  return i > 0 && isWord(s[i - 1]);
}
bool boundaryAt(std::string_view s, std::size_t i) {
  return wordBefore(s, i) != wordAt(s, i);
}

// i must not exceed s.size(), or substr throws; callers pass at most i + 1 for an i inside the
// text. A text that ends early simply compares unequal.
bool startsWithAt(std::string_view s, std::size_t i, std::string_view word) {
  return s.substr(i, word.size()) == word;
}

std::size_t pathEnd(std::string_view s, std::size_t i) {
  while (i < s.size() && !endsPath(s[i])) ++i;
  return i;
}

struct Match {
  std::size_t end;
  std::string replacement;
};

// Replaces, left to right, every match that `at` finds starting exactly at a position.
// `at` answers as the pattern's backtracking search would for that start.
template <typename At>
std::string replaceEach(std::string_view s, At at) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // `at` must return an end beyond i, or the loop would never move on. It is given the whole
    // input text, so its look-behind sees input bytes and not replacements.
    if (std::optional<Match> m = at(s, i)) {
      out += m->replacement;
      i = m->end;
    } else {
      out += s[i++];
    }
  }
  return out;
}

bool isLocalPart(char c) {
  return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool isDomainPart(char c) {
  return isLetter(c) || isDigit(c) || c == '.' || c == '-';
}

// The end of "[A-Z0-9.-]+\.[A-Z]{2,}\b" after the at sign at `at`, or 0. The first part is
// greedy, so the last dot that is followed by two or more letters and a boundary wins.
std::size_t emailDomainEnd(std::string_view s, std::size_t at) {
  std::size_t end = at + 1;
  while (end < s.size() && isDomainPart(s[end])) ++end;
  for (std::size_t dot = end; dot-- > at + 2;) {
    if (s[dot] != '.') continue;
    std::size_t letters = dot + 1;
    while (letters < s.size() && isLetter(s[letters])) ++letters;
    // Letters followed by a digit or underscore are no match: a shorter run of letters would not
    // end at a boundary either.
    if (letters - dot - 1 >= 2 && !wordAt(s, letters)) return letters;
  }
  return 0;
}

}  // namespace

std::string redactEmails(std::string_view s) {
  // Found from each at sign: the local part cannot hold one, so the leftmost match belongs
  // to the first at sign that has both a valid local part and a valid domain.
  std::string out;
  out.reserve(s.size());
  std::size_t copied = 0;
  std::size_t searchFrom = 0;
  for (;;) {
    std::size_t at = s.find('@', searchFrom);
    if (at == std::string_view::npos) break;
    searchFrom = at + 1;
    // The run stops at `copied`, so a local part never takes in text already replaced.
    std::size_t runStart = at;
    while (runStart > copied && isLocalPart(s[runStart - 1])) --runStart;
    std::size_t start = runStart;
    while (start < at && !boundaryAt(s, start)) ++start;
    if (start == at) continue;
    std::size_t end = emailDomainEnd(s, at);
    if (end == 0) continue;
    out.append(s.substr(copied, start - copied));
    out += "[email redacted]";
    copied = end;
    searchFrom = end;
  }
  out.append(s.substr(copied));
  return out;
}

std::string redactIpv4(std::string_view s) {
  return replaceEach(s, [](std::string_view t, std::size_t i) -> std::optional<Match> {
    if (!isDigit(t[i]) || wordBefore(t, i)) return std::nullopt;
    std::size_t q = i;
    for (int group = 0; group < 4; ++group) {
      std::size_t digits = 0;
      while (q + digits < t.size() && isDigit(t[q + digits]) && digits < 4) ++digits;
      if (digits < 1 || digits > 3) return std::nullopt;
      q += digits;
      if (group < 3) {
        if (q >= t.size() || t[q] != '.') return std::nullopt;
        ++q;
      }
    }
    if (wordAt(t, q)) return std::nullopt;
    return Match{q, "[ip redacted]"};
  });
}

std::string redactMacs(std::string_view s) {
  return replaceEach(s, [](std::string_view t, std::size_t i) -> std::optional<Match> {
    if (i + 17 > t.size() || wordBefore(t, i)) return std::nullopt;
    for (std::size_t k = 0; k < 17; ++k) {
      bool ok = (k % 3 == 2) ? t[i + k] == ':' : isHex(t[i + k]);
      if (!ok) return std::nullopt;
    }
    if (wordAt(t, i + 17)) return std::nullopt;
    return Match{i + 17, "[mac redacted]"};
  });
}

std::string redactDrivePaths(std::string_view s) {
  return replaceEach(s, [](std::string_view t, std::size_t i) -> std::optional<Match> {
    if (i + 2 >= t.size() || !isLetter(t[i]) || t[i + 1] != ':' || t[i + 2] != '\\') return std::nullopt;
    return Match{pathEnd(t, i + 3), "[local path redacted]"};
  });
}

std::string redactDevicePaths(std::string_view s) {
  return replaceEach(s, [](std::string_view t, std::size_t i) -> std::optional<Match> {
    if (t[i] != '/') return std::nullopt;
    for (std::string_view folder : {"storage/", "sdcard/", "data/user/", "private/", "var/mobile/"}) {
      if (startsWithAt(t, i + 1, folder)) return Match{pathEnd(t, i + 1 + folder.size()), "[local path redacted]"};
    }
    return std::nullopt;
  });
}

std::string redactHomePaths(std::string_view s) {
  return replaceEach(s, [](std::string_view t, std::size_t i) -> std::optional<Match> {
    if (t[i] != '/') return std::nullopt;
    // "host/home/..." is the path of an address, not a local folder.
    if (i > 0 && (isWord(t[i - 1]) || t[i - 1] == '.' || t[i - 1] == '-')) return std::nullopt;
    if (startsWithAt(t, i + 1, "home/")) {
      std::size_t user = i + 6;
      if (user >= t.size() || t[user] == '/' || endsPath(t[user])) return std::nullopt;
      return Match{pathEnd(t, user), "[local path redacted]"};
    }
    // The word check keeps "/rootfs" as it is, while "/root/a.log" goes as a whole.
    if (startsWithAt(t, i + 1, "root") && !wordAt(t, i + 5)) {
      return Match{pathEnd(t, i + 5), "[local path redacted]"};
    }
    return std::nullopt;
  });
}

std::string redactUserIds(std::string_view s) {
  return replaceEach(s, [](std::string_view t, std::size_t i) -> std::optional<Match> {
    if (t[i] != 'u' || wordBefore(t, i)) return std::nullopt;
    std::string_view key;
    if (startsWithAt(t, i, "uid")) {
      key = "uid";
    } else if (startsWithAt(t, i, "userUid")) {
      key = "userUid";
    } else {
      return std::nullopt;
    }
    std::size_t q = i + key.size();
    while (q < t.size() && isSpace(t[q])) ++q;
    if (q >= t.size() || (t[q] != ':' && t[q] != '=')) return std::nullopt;
    ++q;
    while (q < t.size() && isSpace(t[q])) ++q;
    std::size_t idStart = q;
    while (q < t.size() && (isWord(t[q]) || t[q] == '-')) ++q;
    // Shorter ids stay untouched, which also keeps the substr below within the id.
    if (q - idStart < 6) return std::nullopt;
    // Spacing and a colon are normalised: "uid: abcd123456" becomes "uid=***123456".
    std::string replacement(key);
    replacement += "=***";
    replacement.append(t.substr(q - 6, 6));
    return Match{q, std::move(replacement)};
  });
}

std::string redact(std::string_view text) {
  std::string s = redactEmails(text);
  s = redactIpv4(s);
  s = redactMacs(s);
  s = redactDrivePaths(s);
  s = redactDevicePaths(s);
  s = redactHomePaths(s);
  return redactUserIds(s);
}

Json sanitize(const Json& context) {
  if (context.is_string()) return redact(context.get_ref<const std::string&>());
  if (context.is_object()) {
    // Started as an object so that an empty one stays an object and does not become null.
    Json out = Json::object();
    for (auto it = context.begin(); it != context.end(); ++it) out[it.key()] = sanitize(it.value());
    return out;
  }
  if (context.is_array()) {
    Json out = Json::array();
    for (const Json& element : context) out.push_back(sanitize(element));
    return out;
  }
  return context;
}

}  // namespace corvane::log_redaction
