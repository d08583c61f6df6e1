#include "assets/asset_provider.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace tavrin {

namespace {
constexpr std::size_t kChunk = 4096;

// Grows `out` to the size the whole stream is expected to give, judged from
// the ratio of output to input so far, so a large file is copied once or
// twice instead of at every doubling. Used when the table gives no size.
void growFor(Bytes& out, std::size_t produced, std::size_t consumed, std::size_t streamSize) {
  const std::size_t needed = out.size() + produced;
  std::size_t estimate = needed;
  if (consumed > 0) {
    estimate = static_cast<std::size_t>(static_cast<double>(needed) * static_cast<double>(streamSize) /
                                        static_cast<double>(consumed));
    estimate += estimate / 16 + kChunk;
  }
  estimate = std::min(estimate, needed * 4);  // a highly compressible start misleads the ratio
  out.reserve(std::max({estimate, out.capacity() + out.capacity() / 2, needed}));
}

std::optional<Bytes> decompressBrotli(const AssetEntry& entry) {
  return tavrin::decompressBrotli(entry.stored, entry.servedSize != 0 ? entry.servedSize : entry.stored.size());
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
}  // namespace

std::optional<Bytes> decompressBrotli(std::span<const std::uint8_t> stream, std::size_t capacityHint) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  Bytes out;
  out.reserve(capacityHint);
  std::array<std::uint8_t, kChunk> input{};
  std::array<std::uint8_t, kChunk> output{};
  std::size_t fed = 0;  // bytes of `stream` copied into `input` so far

  std::size_t availableIn = 0;
  const std::uint8_t* nextIn = input.data();
  for (;;) {
    if (availableIn == 0 && fed < stream.size()) {
      std::size_t n = std::min(kChunk, stream.size() - fed);
      std::memcpy(input.data(), stream.data() + fed, n);
      fed += n;
      availableIn = n;
      nextIn = input.data();
    }
    std::size_t availableOut = output.size();
    std::uint8_t* nextOut = output.data();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn,
                                                               &availableOut, &nextOut, nullptr);
    const std::size_t produced = static_cast<std::size_t>(nextOut - output.data());
    if (out.size() + produced > out.capacity()) {
      growFor(out, produced, fed - availableIn, stream.size());
    }
    out.insert(out.end(), output.data(), nextOut);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored data is not one stream.
        if (availableIn != 0 || fed != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (fed == stream.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

AssetProvider::AssetProvider(EmbeddedAssets assets) : assets_(assets), index_(assets.table) {}

std::optional<Bytes> AssetProvider::getAsset(std::string_view path) const {
  const AssetEntry* entry = index_.find(path);
  if (entry == nullptr) return std::nullopt;
  return decompressBrotli(*entry);
}

std::vector<std::pair<std::string, Bytes>> AssetProvider::listAssets() const {
  std::vector<std::pair<std::string, Bytes>> all;
  for (const AssetEntry& entry : assets_.table) {
    if (auto bytes = decompressBrotli(entry)) {
      all.emplace_back(std::string(entry.key), std::move(*bytes));
    }
  }
  return all;
}

std::span<const std::string_view> AssetProvider::cspHashes(std::string_view) const {
  return assets_.cspScriptHashes;
}

}  // namespace tavrin
