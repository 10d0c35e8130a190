/*
 * Keeps compiled scripts in a least-recently-used list bounded by bytes, indexed by a multimap
 * from each text's 64-bit hash to its list node. Find searches the hash's bucket, compares the
 * whole text and moves a hit to the front. Insert drops any entry with the same text, evicts from
 * the back until the new entry fits, then pushes it at the front. bytes_ stays the sum of the
 * listed entries' sizes through every insert and eviction.
 */
#include "host/compile_cache.h"

namespace qova {
namespace {

// Rough bookkeeping of an entry besides its bytes: list node, index node, shared block.
constexpr std::size_t kEntryOverhead = 160;

}  // namespace

std::size_t CompiledScript::Bytes() const {
  // Each message adds its own size plus its parameter's characters.
  std::size_t total =
      sizeof(CompiledScript) + module.size() + (image ? image->Bytes() : 0) + sourceMap.Bytes();
  for (const CompilerMessage& m : messages) total += sizeof m + m.parameter.size();
  return total;
}

std::shared_ptr<const CompiledScript> CompileCache::Find(std::string_view source, std::uint64_t hash) {
  const auto [first, last] = index_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const Order::iterator entry = it->second;
    if (entry->source != source) continue;
    // splice relinks the node without copying, so the iterators held in index_ stay valid.
    entries_.splice(entries_.begin(), entries_, entry);
    ++hits_;
    return entry->compiled;
  }
  ++misses_;
  return nullptr;
}

void CompileCache::Insert(std::string_view source, std::uint64_t hash, std::shared_ptr<const CompiledScript> compiled) {
  if (!compiled) return;
  const std::size_t bytes = source.size() + compiled->Bytes() + kEntryOverhead;
  // Nothing is evicted here, and an older entry for this text stays.
  if (bytes > capacity_) return;
  const auto [first, last] = index_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (it->second->source != source) continue;
    bytes_ -= it->second->bytes;
    entries_.erase(it->second);
    index_.erase(it);
    break;
  }
  // bytes is at most capacity_ here, so the subtraction cannot wrap.
  EvictTo(capacity_ - bytes);
  entries_.push_front(Entry{hash, std::string(source), std::move(compiled), bytes});
  index_.emplace(hash, entries_.begin());
  bytes_ += bytes;
}

void CompileCache::SetCapacity(std::size_t bytes) {
  capacity_ = bytes;
  EvictTo(capacity_);
}

void CompileCache::EvictTo(std::size_t bytes) {
  while (bytes_ > bytes && !entries_.empty()) {
    const Entry& victim = entries_.back();
    const auto [first, last] = index_.equal_range(victim.hash);
    for (auto it = first; it != last; ++it) {
      // Entries may share a hash, so the index node is picked by comparing iterators with the last
      // list node.
      if (it->second != std::prev(entries_.end())) continue;
      index_.erase(it);
      break;
    }
    bytes_ -= victim.bytes;
    entries_.pop_back();
  }
}

}  // namespace qova
