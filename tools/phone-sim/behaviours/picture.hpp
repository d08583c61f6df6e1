// The simulated screen: an RGB picture painted from a small JSON description,
// and its JPEG encoding (libjpeg-turbo).
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.hpp"
#include "payload.hpp"

namespace tavrin::sim {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, 3 bytes a pixel
};

// {"width", "height", "background": [r,g,b], "blocks": [{"x","y","w","h","rgb"}],
//  "noise": true for a busy picture (benchmarks)}. Throws std::invalid_argument.
Picture paintPicture(const Json& spec);

// Throws std::runtime_error when the encoder fails.
Bytes encodeJpeg(const Picture& picture, int quality);

}  // namespace tavrin::sim
