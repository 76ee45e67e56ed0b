#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace corvane {

// A small map that keeps insertion order, so a record read from a file is written back with its
// entries in the order they came. Setting an existing key keeps its place; a removed key that is
// set again goes to the end. Lookups scan: these maps hold a handful of entries. Equality ignores
// order (same keys, same values).
template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
  }

  bool empty() const { return _entries.empty(); }
  std::size_t size() const { return _entries.size(); }
  const_iterator begin() const { return _entries.begin(); }
  const_iterator end() const { return _entries.end(); }

  const V* find(const K& key) const {
    for (const auto& e : _entries) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }

  void set(const K& key, V value) {
    for (auto& e : _entries) {
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    }
    _entries.emplace_back(key, std::move(value));
  }
  bool remove(const K& key) {
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.first == key; });
    if (it == _entries.end()) return false;
    _entries.erase(it);
    return true;
  }

  // Copies with one entry set or removed, for building changed immutable records.
  OrderedMap with(const K& key, V value) const {
    OrderedMap copy = *this;
    copy.set(key, std::move(value));
    return copy;
  }
  OrderedMap without(const K& key) const {
    OrderedMap copy = *this;
    copy.remove(key);
    return copy;
  }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& e : a._entries) {
      const V* other = b.find(e.first);
      if (!other || !(*other == e.second)) return false;
    }
    return true;
  }

 private:
  std::vector<Entry> _entries;
};

}  // namespace corvane
