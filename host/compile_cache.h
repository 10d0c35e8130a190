// Compiled scripts kept between events, keyed by the script's exact text.
//
// Every event compiles every listed script from its file, so that an edit on disk takes effect at the
// next event. Most events find the text unchanged: the cache hands back what compiling that text gave
// before (the module and the compiler's messages, errors included), and the run cycle logs and runs it
// exactly as if it had just been compiled. The source map of the compile is kept with the module.
//
// The key is the text alone, never the file name or its time stamp: a 64-bit hash picks the bucket and
// the whole text is compared on a hit. Nothing else can change a compile's outcome while the process
// lives: the declarations the bot registers (host functions, constants, the standard library) are fixed
// at build time, and the external-procedure hook reads only the declaration's own text (libraries are
// opened when a module is loaded, not when it is compiled).
//
// Bounded by bytes (text, module and messages of each entry, plus bookkeeping); the least recently used
// entries go first. One thread only, like the run cycle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/compiler/compiler.h"
#include "engine/exec/module_image.h"
#include "host/text_hash.h"

namespace qova {

// What compiling one text gave.
struct CompiledScript {
  bool compiled = false;   // Compile succeeded
  bool hasModule = false;  // GetModule gave the module
  std::string module;
  std::vector<CompilerMessage> messages;
  // Where each statement's code begins in the text, for the positions of run-time errors.
  SourceMap sourceMap;
  // The module's image, so that a run of a cached script neither checks the module again nor decodes
  // its code; null where the module does not load (each run then reports why, as it always has).
  std::shared_ptr<const ModuleImage> image;

  std::size_t Bytes() const;
};

class CompileCache {
 public:
  static constexpr std::size_t kDefaultCapacity = std::size_t{64} << 20;

  explicit CompileCache(std::size_t capacityBytes = kDefaultCapacity) : capacity_(capacityBytes) {}

  // What compiling `source` gave before, or null. `hash` is TextHash(source) (text_hash.h), for a caller
  // that has it already.
  std::shared_ptr<const CompiledScript> Find(std::string_view source, std::uint64_t hash);
  std::shared_ptr<const CompiledScript> Find(std::string_view source) { return Find(source, TextHash(source)); }
  // Keeps the outcome of compiling `source`, then evicts down to the capacity. An entry larger than
  // the whole capacity is not kept.
  void Insert(std::string_view source, std::uint64_t hash, std::shared_ptr<const CompiledScript> compiled);
  void Insert(std::string_view source, std::shared_ptr<const CompiledScript> compiled) {
    Insert(source, TextHash(source), std::move(compiled));
  }

  void SetCapacity(std::size_t bytes);
  std::size_t capacity() const { return capacity_; }
  std::size_t bytes() const { return bytes_; }
  std::size_t size() const { return entries_.size(); }
  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }

 private:
  struct Entry {
    std::uint64_t hash;
    std::string source;
    std::shared_ptr<const CompiledScript> compiled;
    std::size_t bytes;
  };
  using Order = std::list<Entry>;  // most recently used first

  void EvictTo(std::size_t bytes);

  std::size_t capacity_;
  std::size_t bytes_ = 0;
  Order entries_;
  std::unordered_multimap<std::uint64_t, Order::iterator> index_;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

}  // namespace qova
