#ifndef QUILRUN_CACHE_KEYEDLIST_H
#define QUILRUN_CACHE_KEYEDLIST_H

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quilrun {

// std::hash<std::string>'s hash under a type of its own. libstdc++ counts
// std::hash<std::string> as a slow hash and finds a key in a table of up to
// 20 entries by comparing it with every entry in turn; under another type it
// hashes the key once and compares it within its bucket only. Worth it for
// a table of many keys of one length (the display formats, looked up on
// every tt_formatAmount); a table of a few keys is found faster by the scan.
struct KeyedListHash {
  std::size_t operator()(const std::string& key) const noexcept {
    return std::hash<std::string>()(key);
  }
};

// Records in the order they were added, with an index from a lookup key to
// the first record added under it, so a lookup answers what a scan from the
// first record would, in constant time.
// Thread-safety: none; the owning cache guards it.
template <typename Record, typename Hash = std::hash<std::string>>
class KeyedList {
 public:
  // Appends record, found under key unless an earlier record has that key.
  void add(std::string key, Record record) {
    index_.emplace(std::move(key), records_.size());
    records_.push_back(std::move(record));
  }

  // The first record added under key, or null. The pointer is valid until
  // the list changes.
  const Record* find(const std::string& key) const {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &records_[found->second];
  }

  const std::vector<Record>& records() const { return records_; }
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }

 private:
  std::vector<Record> records_;
  std::unordered_map<std::string, std::size_t, Hash> index_;
};

}  // namespace quilrun

#endif
