// Reads embedded files: finds the entry and decompresses its Brotli stream
// anew on every call (nothing is cached). Stateless between calls, so any
// thread may use one provider at the same time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"

namespace tavrin {

using Bytes = std::vector<std::uint8_t>;

// Decompresses one Brotli stream through 4,096-byte input and output
// buffers into a buffer whose first capacity is `capacityHint`.
// Nothing when the stream does not decode completely.
[[nodiscard]] std::optional<Bytes> decompressBrotli(std::span<const std::uint8_t> stream,
                                                    std::size_t capacityHint);

class AssetProvider {
 public:
  explicit AssetProvider(EmbeddedAssets assets);

  // Does nothing; kept so the start-up sequence can call it.
  void prepare() {}
  // The decompressed bytes of the file whose key is `path`, or nothing when
  // there is no such file or its stream does not decode.
  [[nodiscard]] std::optional<Bytes> getAsset(std::string_view path) const;
  // Every (path, decompressed bytes) pair, in table order; files that do not
  // decode are left out.
  [[nodiscard]] std::vector<std::pair<std::string, Bytes>> listAssets() const;
  // The content-security-policy hashes; none belongs to a single page.
  [[nodiscard]] std::span<const std::string_view> cspHashes(std::string_view pagePath) const;

  [[nodiscard]] AssetTable table() const { return assets_.table; }

 private:
  EmbeddedAssets assets_;
  AssetIndex index_;
};

}  // namespace tavrin
