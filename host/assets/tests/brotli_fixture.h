// Builds small in-memory asset tables for tests.
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/asset_table.h"

namespace tavrin::testing {

// Uses quality 5 with the same 22-bit window as the generator, and leaves 16 spare bytes beyond
// the encoder's worst-case bound.
inline std::vector<std::uint8_t> brotli(const std::string& raw) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const std::uint8_t*>(raw.data()), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// Owns keys and streams; `table()` stays valid while the fixture lives.
class AssetFixture {
 public:
  AssetFixture& add(std::string key, const std::string& raw) { return addStored(std::move(key), brotli(raw)); }
  // Takes bytes as they are, without compressing, so tests can insert streams that fail to decode.
  AssetFixture& addStored(std::string key, std::vector<std::uint8_t> stored) {
    keys_.push_back(std::move(key));
    streams_.push_back(std::move(stored));
    // The entry refers to the stored key and stream in place; deque push_back never moves existing
    // elements, so earlier entries stay valid as more are added.
    entries_.push_back(AssetEntry{keys_.back(), streams_.back()});
    return *this;
  }
  EmbeddedAssets assets() const { return EmbeddedAssets{AssetTable(entries_), {}}; }

 private:
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> streams_;
  std::vector<AssetEntry> entries_;
};

// These convert between byte vectors and strings so test expectations can be written as string
// literals.
inline std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tavrin::testing
