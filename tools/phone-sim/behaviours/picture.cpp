/*
 * Paints the simulated screen into a plain RGB buffer from a JSON spec and encodes it to JPEG with
 * libjpeg. paintPicture starts from an all-white buffer, then fills the optional background and
 * each block in order, so later blocks cover earlier ones, and optionally adds grain; encodeJpeg
 * reads that buffer row by row. libjpeg errors go through ErrorTrap, whose longjmp brings control
 * back into encodeJpeg to free the output and throw.
 */
#include "picture.hpp"

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <stdexcept>
#include <string>

namespace tavrin::sim {
namespace {

// Reads one colour component with clamping, so [300, -4, 128] gives 255, 0, 128; a non-integer
// component throws from the JSON library.
std::uint8_t channel(const Json& rgb, std::size_t i) {
  if (!rgb.is_array() || rgb.size() != 3) throw std::invalid_argument("rgb must be [r, g, b]: " + rgb.dump());
  return static_cast<std::uint8_t>(std::clamp(rgb.at(i).get<int>(), 0, 255));
}

// Clips the rectangle to the picture: x0 = -5, w = 10 covers columns 0..4, and a block wholly
// outside changes nothing.
void fill(Picture& p, int x0, int y0, int w, int h, const Json& rgb) {
  const std::uint8_t c[3] = {channel(rgb, 0), channel(rgb, 1), channel(rgb, 2)};
  for (int y = std::max(0, y0); y < std::min(p.height, y0 + h); ++y) {
    for (int x = std::max(0, x0); x < std::min(p.width, x0 + w); ++x) {
      std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
      px[0] = c[0];
      px[1] = c[1];
      px[2] = c[2];
    }
  }
}

// Gradients with a little pseudo-random grain: costs a decoder about what a real screen does.
void addNoise(Picture& p) {
  // Fixed seed, so the same spec always yields the same bytes and the same JPEG.
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < p.rgb.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // Five bits of the state shifted to -16..15; the sum is clamped, so a channel at 250 with
    // grain 10 stays 255.
    const int grain = static_cast<int>((state >> 24) & 0x1f) - 16;
    p.rgb[i] = static_cast<std::uint8_t>(std::clamp(p.rgb[i] + grain, 0, 255));
  }
}

// mgr must stay the first member: libjpeg holds only a jpeg_error_mgr pointer, and onJpegError
// casts it back to the whole trap.
struct ErrorTrap {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's default error_exit, which would end the process; it saves the
// message and jumps back into encodeJpeg's setjmp branch.
void onJpegError(j_common_ptr cinfo) {
  auto* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, trap->message);
  std::longjmp(trap->jump, 1);
}

}  // namespace

Picture paintPicture(const Json& spec) {
  Picture p;
  p.width = spec.value("width", 0);
  p.height = spec.value("height", 0);
  // Each side is limited to 8192, which bounds the buffer at 8192*8192*3 bytes.
  if (p.width <= 0 || p.height <= 0 || p.width > 8192 || p.height > 8192) {
    throw std::invalid_argument("picture size out of range: " + spec.dump());
  }
  // White (255) is the colour of any pixel nothing paints.
  p.rgb.assign(static_cast<std::size_t>(p.width) * p.height * 3, 255);
  if (spec.contains("background")) fill(p, 0, 0, p.width, p.height, spec.at("background"));
  for (const auto& block : spec.value("blocks", Json::array())) {
    fill(p, block.at("x").get<int>(), block.at("y").get<int>(), block.at("w").get<int>(), block.at("h").get<int>(),
         block.at("rgb"));
  }
  if (spec.value("noise", false)) addNoise(p);
  return p;
}

Bytes encodeJpeg(const Picture& picture, int quality) {
  jpeg_compress_struct cinfo{};
  ErrorTrap trap{};
  cinfo.err = jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = onJpegError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Nonzero only when onJpegError jumps here; the branch releases the encoder and the output
  // buffer before throwing.
  if (setjmp(trap.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw std::runtime_error(std::string("jpeg encoding failed: ") + trap.message);
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates buffer and sets size as it writes; both are released with std::free below.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Out-of-range qualities are pulled into 1..100, so 0 and -5 both encode as 1.
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const auto stride = static_cast<std::size_t>(picture.width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    // Each scanline is one row of width*3 bytes; the const_cast only fits the libjpeg signature,
    // and the row is not written.
    auto* row = const_cast<JSAMPLE*>(&picture.rgb[cinfo.next_scanline * stride]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace tavrin::sim
