// Items waiting for something identified by a key, kept in arrival order per
// key. Owned by one task; nothing is bounded, dropped or persisted.
#pragma once

#include <map>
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

 private:
  // A key is present only while at least one item waits under it.
  std::map<K, std::vector<V>> items_;
};

}  // namespace wispline::core::util
