/*
 * Stores pairs in one vector in order of first insertion, so lookups, keys() and iteration walk
 * the same sequence. set looks a key up before appending, which keeps keys unique.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvane {

// A small map from text keys that keeps insertion order; replacing a value keeps the
// key's place. Linear lookups: the engine holds a dozen entries, not thousands.
template <typename V>
class InsertionOrderedMap {
 public:
  using Item = std::pair<std::string, V>;

  // The pointer refers into the vector: a later insertion may reallocate it and an erasure shifts
  // items, so do not keep it across either.
  V* find(const std::string& key) {
    for (auto& item : _items)
      if (item.first == key) return &item.second;
    return nullptr;
  }
  const V* find(const std::string& key) const {
    for (const auto& item : _items)
      if (item.first == key) return &item.second;
    return nullptr;
  }
  bool contains(const std::string& key) const { return find(key) != nullptr; }
  // After a, b, setting a again leaves the order a, b; erasing a first and then setting it gives
  // b, a.
  V& set(const std::string& key, V value) {
    if (V* v = find(key)) {
      *v = std::move(value);
      return *v;
    }
    _items.emplace_back(key, std::move(value));
    return _items.back().second;
  }
  bool erase(const std::string& key) {
    for (auto it = _items.begin(); it != _items.end(); ++it) {
      if (it->first == key) {
        // This invalidates the iterator, so the loop must end here; unique keys make one match
        // enough.
        _items.erase(it);
        return true;
      }
    }
    return false;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    out.reserve(_items.size());
    for (const auto& item : _items) out.push_back(item.first);
    return out;
  }
  std::size_t size() const { return _items.size(); }
  bool empty() const { return _items.empty(); }
  void clear() { _items.clear(); }
  // The key is writable through this iterator, and changing it would bypass the uniqueness check
  // in set.
  auto begin() { return _items.begin(); }
  auto end() { return _items.end(); }
  auto begin() const { return _items.begin(); }
  auto end() const { return _items.end(); }

 private:
  std::vector<Item> _items;
};

}  // namespace corvane
