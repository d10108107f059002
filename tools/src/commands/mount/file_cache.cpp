// The mount's cache of file bytes.
#include "commands/mount/file_cache.hpp"

namespace quorvel {

// Splicing moves the item to the front without invalidating the list iterator that index_ holds
// for it.
FileCache::Bytes FileCache::find(std::uint64_t key) {
    const std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    items_.splice(items_.begin(), items_, found->second);
    return found->second->second;
}

void FileCache::insert(std::uint64_t key, Bytes bytes) {
    const std::lock_guard lock(mutex_);
    // The old bytes are subtracted before the new ones are added, so held_ counts each key once.
    if (const auto found = index_.find(key); found != index_.end()) {
        held_ -= found->second->second->size();
        items_.erase(found->second);
        index_.erase(found);
    }
    held_ += bytes->size();
    items_.emplace_front(key, std::move(bytes));
    index_.emplace(key, items_.begin());
    // The size check keeps the entry just inserted at the front, even when it alone exceeds the
    // budget.
    while (held_ > budget_ && items_.size() > 1) {
        held_ -= items_.back().second->size();
        index_.erase(items_.back().first);
        items_.pop_back();
    }
}

}  // namespace quorvel
