/*
 * Turns the JSON text of one catalogue into an `Area`, then settles keys shared between areas.
 * `parseArea` checks the area name, has `parseStrict` build the document and passes each key to
 * `parseEntry`, which uses `parseForm` to cut the texts into pieces. The helpers report trouble by
 * throwing `Failure`, which `parseArea` turns into the error string of its result, so the first
 * fault ends that catalogue. `mergeAreas` runs afterwards on the collected areas and relies on
 * keys being unique within each one, which `parseStrict` ensures.
 */
#include "tools/textgen/catalogue_parser.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace corvane::textgen {
namespace {

using Json = nlohmann::ordered_json;

// Names that would not compile as members or parameters, or that the hand-written part of
// the catalogue class already uses.
const std::set<std::string, std::less<>> kReservedNames = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char",
    "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit",
    "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do", "double",
    "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw",
    "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "xor", "xor_eq",
    // members of AppLocalizations that are not keys
    "lookup", "current", "isSupported", "supportedLanguageCodes", "localeTag", "language", "index", "AppLocalizations"};

// Carries a finished message up to `parseArea`, which catches this type alone. Exceptions of the
// JSON library must therefore be converted to it, or avoided by type checks beforehand.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Comparing with explicit ranges keeps the result independent of the locale. "actCount2" passes;
// "ActCount", "2nd" and "act_count" do not.
bool isLowerCamelIdentifier(std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z') return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

bool isAreaName(std::string_view name) {
  if (name.empty() || name.front() < 'a' || name.front() > 'z') return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::string languageList() {
  std::string out;
  for (auto language : kLanguages) {
    if (!out.empty()) out += ", ";
    out += language;
  }
  return out;
}

int languageIndex(std::string_view name) {
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    if (kLanguages[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// The position found here is what a `Piece` stores, so reordering `params` after the texts are
// parsed would make the pieces point at the wrong values.
int paramIndex(const std::vector<Param>& params, std::string_view name) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// A negative `param` marks a fixed run. Extending the last such run keeps neighbouring fixed text
// in one piece: "a{{b" arrives in three calls but yields the single piece "a{b".
void appendFixed(Form& form, std::string_view bytes) {
  if (bytes.empty()) return;
  if (!form.empty() && form.back().param < 0) {
    form.back().text += bytes;
  } else {
    form.push_back(Piece{std::string(bytes), -1});
  }
}

// Splits a text into fixed runs and value places. `where` names the text in messages.
Form parseForm(std::string_view text, const std::vector<Param>& params, const std::string& where) {
  Form form;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '{') {
      // The doubled brace has to be tested before the search for a placeholder. Otherwise
      // "{{name}}", which stands for the literal "{name}", would be rejected as a placeholder
      // called "{name".
      if (i + 1 < text.size() && text[i + 1] == '{') {
        appendFixed(form, "{");
        i += 2;
        continue;
      }
      const auto close = text.find('}', i + 1);
      const std::string_view name =
          close == std::string_view::npos ? std::string_view() : text.substr(i + 1, close - i - 1);
      if (close == std::string_view::npos || !isLowerCamelIdentifier(name)) {
        throw Failure(where + ": malformed placeholder at byte " + std::to_string(i) +
                      " (write {name} for a value, {{ and }} for literal braces)");
      }
      const int index = paramIndex(params, name);
      if (index < 0) {
        throw Failure(where + ": placeholder {" + std::string(name) + "} is not declared in \"params\"" +
                      (params.empty() ? " (the key declares no values)" : ""));
      }
      // With `count` as parameter 0, "{count} Acts" becomes a piece with index 0 and no text,
      // followed by the fixed piece " Acts".
      form.push_back(Piece{std::string(), index});
      i = close + 1;
    } else if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        appendFixed(form, "}");
        i += 2;
        continue;
      }
      throw Failure(where + ": unmatched '}' at byte " + std::to_string(i) + " (write }} for a literal brace)");
    } else {
      // The current byte is not a brace, so the run is at least one byte long and the loop moves
      // forward. Searching by bytes cannot split a UTF-8 character, since its multi-byte sequences
      // never contain the byte of a brace.
      const auto next = text.find_first_of("{}", i);
      const auto end = next == std::string_view::npos ? text.size() : next;
      appendFixed(form, text.substr(i, end - i));
      i = end;
    }
  }
  return form;
}

bool usesParam(const Form& form, int index) {
  return std::any_of(form.begin(), form.end(), [&](const Piece& piece) { return piece.param == index; });
}

// `except` is the index of a parameter that may be left out; -1 excuses none, because positions
// start at 0.
void requireParams(const Form& form, const Entry& entry, const std::string& where, int except) {
  for (std::size_t p = 0; p < entry.params.size(); ++p) {
    if (static_cast<int>(p) == except) continue;
    if (!usesParam(form, static_cast<int>(p))) {
      throw Failure(where + ": placeholder {" + entry.params[p].name +
                    "} is missing (every language must insert every value of the key)");
    }
  }
}

std::vector<Param> parseParams(const Json& value, const std::string& where) {
  if (!value.is_object()) throw Failure(where + ": \"params\" must be an object of name: \"int\" | \"text\"");
  std::vector<Param> params;
  // `ordered_json` iterates in file order, so the vector keeps the calling order written in the
  // catalogue. A JSON type that sorts its names would change that order.
  for (const auto& [name, type] : value.items()) {
    if (!isLowerCamelIdentifier(name) || kReservedNames.count(name)) {
      throw Failure(where + ": parameter name \"" + name + "\" must be a lowerCamelCase identifier, not a C++ word");
    }
    if (!type.is_string() || (type != "int" && type != "text")) {
      throw Failure(where + ": parameter \"" + name + "\" must have the type \"int\" or \"text\"");
    }
    params.push_back(Param{name, type == "int" ? ParamType::Int : ParamType::Text});
  }
  return params;
}

// The type check comes first because `get` on a value that is not a string would throw a library
// exception that `parseArea` does not catch.
std::string textOf(const Json& value, const std::string& where) {
  if (!value.is_string()) throw Failure(where + ": must be a text");
  auto text = value.get<std::string>();
  if (text.empty()) throw Failure(where + ": is empty");
  return text;
}

Entry parseEntry(const std::string& key, const Json& value, const std::string& source) {
  const std::string where = source + ": key \"" + key + "\"";
  if (!isLowerCamelIdentifier(key)) throw Failure(where + ": a key name must be lowerCamelCase (letters and digits)");
  // Words such as "class" satisfy the lowerCamelCase pattern, so they need this separate check.
  if (kReservedNames.count(key)) throw Failure(where + ": the key name is a C++ word or a member of the catalogue");
  if (!value.is_object()) throw Failure(where + ": must be an object with one text per language");

  Entry entry;
  entry.key = key;
  // The parameters are fetched by name before anything else, since the plural field and the
  // placeholders are resolved against them, wherever "params" stands in the object.
  if (auto it = value.find("params"); it != value.end()) entry.params = parseParams(*it, where);
  if (auto it = value.find("plural"); it != value.end()) {
    if (!it->is_string()) throw Failure(where + ": \"plural\" must name the count parameter");
    entry.pluralParam = paramIndex(entry.params, it->get<std::string>());
    if (entry.pluralParam < 0 || entry.params[static_cast<std::size_t>(entry.pluralParam)].type != ParamType::Int) {
      throw Failure(where + ": \"plural\" must name a parameter of type \"int\"");
    }
  }

  std::array<bool, kLanguages.size()> seen{};
  for (const auto& [field, text] : value.items()) {
    if (field == "params" || field == "plural" || field == "comment") continue;
    const int lang = languageIndex(field);
    if (lang < 0) {
      throw Failure(where + ": unknown field \"" + field + "\" (languages: " + languageList() +
                    "; other fields: params, plural, comment)");
    }
    seen[static_cast<std::size_t>(lang)] = true;
    const std::string at = where + ", language \"" + field + "\"";
    const auto l = static_cast<std::size_t>(lang);
    if (entry.plural()) {
      if (!text.is_object()) {
        throw Failure(at + ": incomplete plural: a plural key needs {\"one\": ..., \"other\": ...}");
      }
      for (const auto& [form, _] : text.items()) {
        if (form != "one" && form != "other") {
          throw Failure(at + ": unknown plural form \"" + form + "\" (only \"one\" and \"other\")");
        }
      }
      // Both forms must be confirmed before they are read below, because `operator[]` on a const
      // JSON object requires the name to exist.
      for (const char* form : {"one", "other"}) {
        if (!text.contains(form)) throw Failure(at + ": incomplete plural: the \"" + form + "\" form is missing");
      }
      entry.oneForms[l] = parseForm(textOf(text["one"], at + ", one-form"), entry.params, at + ", one-form");
      entry.forms[l] = parseForm(textOf(text["other"], at + ", other-form"), entry.params, at + ", other-form");
      // With `count` as the plural parameter, "1 Act" is accepted as a one-form, while the
      // other-form must contain {count}. The remaining parameters are demanded in both.
      requireParams(entry.oneForms[l], entry, at + ", one-form", entry.pluralParam);
      requireParams(entry.forms[l], entry, at + ", other-form", -1);
    } else {
      // `textOf` would reject an object too, but only with "must be a text"; this message points
      // at the absent "plural" field.
      if (text.is_object()) {
        throw Failure(at + ": gives plural forms, but the key has no \"plural\" field naming its count");
      }
      entry.forms[l] = parseForm(textOf(text, at), entry.params, at);
      requireParams(entry.forms[l], entry, at, -1);
    }
  }
  for (std::size_t l = 0; l < kLanguages.size(); ++l) {
    if (!seen[l]) throw Failure(where + ": missing language \"" + std::string(kLanguages[l]) + "\"");
  }
  return entry;
}

// nlohmann keeps the last of two equal keys without a word; a catalogue must say so instead.
Json parseStrict(std::string_view text, const std::string& source) {
  // Holds one set of names per object currently open, innermost last. Names are thus compared only
  // within their own object: "one" may occur under "de" and again under "en", but twice under "en"
  // is a duplicate.
  std::vector<std::set<std::string>> open;
  std::string duplicate;
  auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second && duplicate.empty()) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default:
        break;
    }
    return true;
  };
  Json document;
  try {
    document = Json::parse(text, callback);
  } catch (const Json::exception& e) {
    throw Failure(source + ": not valid JSON: " + e.what());
  }
  // Duplicates are reported after the parse, so a syntax error takes precedence, and only the
  // first repeated name is given.
  if (!duplicate.empty()) throw Failure(source + ": the name \"" + duplicate + "\" appears twice in one object");
  return document;
}

}  // namespace

std::string areaNameFromPath(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A bare ".json" has exactly five characters and is left whole; `parseArea` then rejects it
  // because of the dot.
  if (name.size() > 5 && name.substr(name.size() - 5) == ".json") name.remove_suffix(5);
  return std::string(name);
}

ParseResult parseArea(const std::string& source, std::string_view jsonText) {
  try {
    Area area;
    area.name = areaNameFromPath(source);
    area.source = source;
    if (!isAreaName(area.name)) {
      throw Failure(source + ": the file name must be lower case letters, digits and '_' (it names the area)");
    }
    const Json document = parseStrict(jsonText, source);
    if (!document.is_object()) throw Failure(source + ": must hold a JSON object with \"keys\"");
    for (const auto& [field, _] : document.items()) {
      if (field != "keys" && field != "comment") {
        throw Failure(source + ": unknown top-level field \"" + field + "\" (only \"keys\" and \"comment\")");
      }
    }
    const auto keys = document.find("keys");
    if (keys == document.end() || !keys->is_object()) throw Failure(source + ": \"keys\" must be an object");
    for (const auto& [key, value] : keys->items()) area.entries.push_back(parseEntry(key, value, source));
    return ParseResult{std::move(area), {}};
  } catch (const Failure& failure) {
    return ParseResult{std::nullopt, failure.what()};
  }
}

std::string mergeAreas(std::vector<Area>& areas) {
  // Maps each key to its first definition, so a third area using the key is also compared with the
  // first.
  std::map<std::string, std::pair<const Area*, const Entry*>, std::less<>> byKey;
  std::set<std::string> areaNames;
  // The output path of an area is built from its name alone, so "a/show.json" and "b/show.json"
  // would otherwise write to the same source.
  for (const auto& area : areas) {
    if (!areaNames.insert(area.name).second) {
      return area.source + ": another catalogue file has the same name \"" + area.name + "\"";
    }
  }
  // Decide first, then drop: erasing while the map points into the vectors would dangle.
  std::vector<std::set<std::string>> drop(areas.size());
  for (std::size_t a = 0; a < areas.size(); ++a) {
    for (const auto& entry : areas[a].entries) {
      auto [it, inserted] = byKey.emplace(entry.key, std::make_pair(&areas[a], &entry));
      if (inserted) continue;
      if (*it->second.second != entry) {
        return areas[a].source + ": key \"" + entry.key + "\": already defined differently in " +
               it->second.first->source + " (keys are never merged: give one of them a screen word)";
      }
      // Names are recorded, not positions. The erase below removes whatever carries that name in
      // this area, which is right only because a key occurs once per area.
      drop[a].insert(entry.key);
    }
  }
  // Reached only when no conflict was found, so an error return leaves `areas` unchanged. An area
  // may lose all its entries here but stays in the vector.
  for (std::size_t a = 0; a < areas.size(); ++a) {
    auto& entries = areas[a].entries;
    std::erase_if(entries, [&](const Entry& e) { return drop[a].count(e.key) > 0; });
  }
  return {};
}

}  // namespace corvane::textgen
