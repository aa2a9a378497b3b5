// Items waiting for something identified by a key, kept in arrival order per
// key. Owned by one task; nothing is bounded, dropped or persisted.
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace wispline::core::util {

template <class K, class V>
class PendingItemQueue {
 public:
  // Appends `item` to the list of `key`, creating the list for a new key.
  void put(K key, V item) { items_[std::move(key)].push_back(std::move(item)); }

  // Removes `key` with its whole list and returns the list in arrival order;
  // empty for a key that is not present.
  std::vector<V> take(const K& key) {
    auto node = items_.extract(key);
    if (node.empty()) return {};
    return std::move(node.mapped());
  }

  // Takes the most recent item of `key` off its list; nothing for a key that
  // is not present or whose list is empty. The key stays, even when its list
  // becomes empty.
  std::optional<V> take_last(const K& key) {
    auto it = items_.find(key);
    if (it == items_.end() || it->second.empty()) return std::nullopt;
    std::optional<V> item(std::move(it->second.back()));
    it->second.pop_back();
    return item;
  }

 private:
  // A key appears with its first item; take() removes it, take_last() never does.
  std::map<K, std::vector<V>> items_;
};

}  // namespace wispline::core::util
