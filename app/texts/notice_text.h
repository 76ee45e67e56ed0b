#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/texts/app_localizations.h"

namespace corvane {

namespace notice_detail {
// A catalogue value as a notice keeps it: a text by copy, a number as it is.
template <typename Param>
struct Kept {
  using type = std::decay_t<Param>;
};
template <>
struct Kept<std::string_view> {
  using type = std::string;
};
}  // namespace notice_detail

// What a notice says, kept so that it can be said again in another language: a key of the
// catalogue with the values it was asked with, or a text that is the same in every language
// (an outside text, or one the catalogue does not hold).
class NoticeText {
 public:
  NoticeText(std::string fixed) : _fixed(std::move(fixed)) {}
  NoticeText(const char* fixed) : _fixed(fixed) {}
  // Any text built from the catalogue: `render` runs again at each change of language.
  static NoticeText rendered(std::function<std::string(const AppLocalizations&)> render) {
    NoticeText text{std::string()};
    text._render = std::move(render);
    return text;
  }
  // One key of the catalogue and its values, e.g. of(&AppLocalizations::positionedAt, name).
  template <typename... Params, typename... Args>
  static NoticeText of(std::string (AppLocalizations::*key)(Params...) const, Args&&... args) {
    static_assert(sizeof...(Params) == sizeof...(Args), "a key takes its values in the order of its row");
    return rendered([key, values = std::tuple<typename notice_detail::Kept<Params>::type...>(
                              std::forward<Args>(args)...)](const AppLocalizations& texts) {
      return std::apply([&](const auto&... value) { return (texts.*key)(value...); }, values);
    });
  }

  std::string render(const AppLocalizations& texts) const { return _render ? _render(texts) : _fixed; }

 private:
  std::string _fixed;
  std::function<std::string(const AppLocalizations&)> _render;
};

}  // namespace corvane
