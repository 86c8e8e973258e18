// A small string-keyed map that keeps insertion order (saved maps list their members in that order).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf {

// Holds the entries in a vector and finds a key by scanning it, so a lookup costs time in
// proportion to the size. Set and operator[] both search before they append, which keeps each key
// single.
template <typename V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  // The pointer leads into the vector, so adding a new key may leave it dangling.
  V* Find(std::string_view key) {
    for (auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  const V* Find(std::string_view key) const {
    for (auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }
  // Sets an existing entry or appends a new one.
  V& Set(std::string_view key, V value) {
    if (V* v = Find(key)) {
      *v = std::move(value);
      return *v;
    }
    entries_.emplace_back(std::string(key), std::move(value));
    return entries_.back().second;
  }
  // An absent key is appended with a default value (false for bool), so even a read can grow the
  // map.
  V& operator[](std::string_view key) {
    if (V* v = Find(key)) return *v;
    entries_.emplace_back(std::string(key), V{});
    return entries_.back().second;
  }
  void Clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  // Order counts: the same pairs inserted in another order compare unequal.
  bool operator==(const OrderedMap& o) const { return entries_ == o.entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace qf
