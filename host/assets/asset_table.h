// The embedded front-end files: one Brotli stream per file, linked into the
// host at build time (see assetgen.cpp). Read-only; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tavrin {

// One file: its absolute path inside the application ("/index.html") and the
// whole file compressed as one Brotli stream, without a header of its own.
// `servedSize` (0: unknown) is the decompressed size the generator saw; the
// decoder starts with a buffer of that size so a large file is never copied.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> stored;
  std::size_t servedSize = 0;
};

// The entries in table order.
using AssetTable = std::span<const AssetEntry>;

// Finds an entry by exact key. Fixed when the host is built; the table the
// generator emits is sorted by key, so the index is a binary search over it.
class AssetIndex {
 public:
  explicit AssetIndex(AssetTable table);
  // The entry whose key equals `key`, or nullptr.
  [[nodiscard]] const AssetEntry* find(std::string_view key) const;

 private:
  std::vector<const AssetEntry*> sorted_;
};

// What `run` hands to `buildAppContext`: the table, its index and the
// source hashes kept for a content security policy (none is set, so they
// stay unused).
struct EmbeddedAssets {
  AssetTable table;
  std::span<const std::string_view> cspScriptHashes;
};

// The table linked into this executable (generated; only in targets that
// link tavrin_embedded_assets).
[[nodiscard]] EmbeddedAssets embeddedAssets();

}  // namespace tavrin
