#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/state_holder.h"

namespace corvane {

// The kinds a preference can hold. A value keeps its kind for good: an integer never comes
// back as a real, a real written as 1.0 comes back as the real 1.0.
enum class PreferenceKind { Bool, Int, Real, Text, TextList };

// "bool", "int", "real", "text", "textList".
inline const char* preferenceKindName(PreferenceKind kind) {
  switch (kind) {
    case PreferenceKind::Bool:
      return "bool";
    case PreferenceKind::Int:
      return "int";
    case PreferenceKind::Real:
      return "real";
    case PreferenceKind::Text:
      return "text";
    case PreferenceKind::TextList:
      return "textList";
  }
  return "unknown";
}

// The alternatives are in the order of PreferenceKind.
using PreferenceValue = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>>;

inline PreferenceKind preferenceKindOf(const PreferenceValue& value) {
  return static_cast<PreferenceKind>(value.index());
}

// The typed key-value store of the user's preferences (language, home settings, key codes,
// onboarding flags, the backup record). QSettings is not used: its INI backend hands every
// value back as text.
//
// Reads never fail: a key that is missing, or that holds another kind than the one asked
// for, reads as absent (use kindOf to tell the two apart). Writes change the value in memory
// at once and then persist it; they return false when the file could not be written (the
// in-memory value stays, and the next successful write carries it), with the reason in
// lastError().
//
// Thread-safe: every member may be called from any thread. Writes reach the file one at a
// time; a write that returns true is on disk. Change listeners run on the thread that made
// the change, after it, outside the store's locks.
class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  // --- the primitive members an implementation provides ---

  // The value with its kind, or absent.
  virtual std::optional<PreferenceValue> value(const std::string& key) const = 0;
  // Every key, in ascending order.
  virtual std::vector<std::string> keys() const = 0;
  virtual bool setValue(const std::string& key, PreferenceValue value) = 0;
  // True when the key is gone afterwards (also when it was never there) and that is on disk.
  virtual bool remove(const std::string& key) = 0;
  virtual bool clear() = 0;
  // Reads the backing file again, replacing what is in memory; false when it was unreadable
  // (what could be read is kept, see the implementation).
  virtual bool reload() = 0;
  // Why the last failed write or reload failed; empty when nothing has failed yet.
  virtual std::string lastError() const = 0;

  // One change of a batch: the value to store, or absent to remove the key.
  struct Change {
    std::string key;
    std::optional<PreferenceValue> value;
  };
  // Applies the changes in order and persists them together, with one write of the file for
  // the whole batch (a save of many settings need not sync the file once per key). False
  // when that write failed (the values stay in memory, as with setValue), or when a real is
  // not finite (then nothing is changed). Listeners hear each changed key once, after the
  // write. This default applies the changes one by one; the file stores override it.
  virtual bool setValues(std::vector<Change> changes) {
    bool ok = true;
    for (auto& change : changes) {
      ok = (change.value ? setValue(change.key, std::move(*change.value)) : remove(change.key)) && ok;
    }
    return ok;
  }

  // Called with the key after each change of a value (set, remove), for every key that
  // clear() or reload() changed.
  using ChangeListener = std::function<void(const std::string& key)>;
  virtual Subscription addChangeListener(ChangeListener listener) = 0;

  // --- typed access over the primitives ---

  std::optional<bool> getBool(const std::string& key) const { return get<bool>(key); }
  std::optional<std::int64_t> getInt(const std::string& key) const { return get<std::int64_t>(key); }
  std::optional<double> getReal(const std::string& key) const { return get<double>(key); }
  std::optional<std::string> getText(const std::string& key) const { return get<std::string>(key); }
  std::optional<std::vector<std::string>> getTextList(const std::string& key) const {
    return get<std::vector<std::string>>(key);
  }

  // The kind the key holds, absent when it holds nothing.
  std::optional<PreferenceKind> kindOf(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    return preferenceKindOf(*v);
  }
  bool containsKey(const std::string& key) const { return kindOf(key).has_value(); }

  bool setBool(const std::string& key, bool v) { return setValue(key, PreferenceValue(v)); }
  bool setInt(const std::string& key, std::int64_t v) { return setValue(key, PreferenceValue(v)); }
  // Refuses NaN and infinities: the file could not keep them.
  bool setReal(const std::string& key, double v) { return setValue(key, PreferenceValue(v)); }
  bool setText(const std::string& key, std::string v) { return setValue(key, PreferenceValue(std::move(v))); }
  bool setTextList(const std::string& key, std::vector<std::string> v) {
    return setValue(key, PreferenceValue(std::move(v)));
  }

  // --- the process-wide store ---

  // The store setInstance installed; when none is, the one the default maker builds on first
  // use (linking corvane_platform_prefs makes that its JSON file store over defaultPath()).
  // A program with neither stops here with a message: it has nowhere to keep preferences.
  static PreferenceStore& instance();
  // Start-up and tests: makes `store` the process-wide one. A store replaced here stays
  // alive until exit, so a reference taken earlier never dangles.
  static void setInstance(std::shared_ptr<PreferenceStore> store);
  // What instance() builds when no store is installed; the store adapter puts its own here.
  using Maker = std::function<std::shared_ptr<PreferenceStore>()>;
  static void setDefaultMaker(Maker make);
  // $CORVANE_CONFIG_DIR/preferences.json when that is set, else
  // ($XDG_CONFIG_HOME or ~/.config)/corvane/preferences.json.
  static std::string defaultPath();

 private:
  template <typename T>
  std::optional<T> get(const std::string& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto* p = std::get_if<T>(&*v)) return std::move(*p);
    return std::nullopt;
  }
};

}  // namespace corvane
