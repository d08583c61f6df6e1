// Binary command kind 1: a JPEG of the simulated screen at the requested quality.
// The picture comes from the options ("picture" or "pictureFile"); the phone
// always sends the whole screen at full size, whatever the proportion.
#include <map>
#include <memory>

#include "phone_reply.hpp"
#include "picture.hpp"

namespace {
constexpr std::uint8_t kImageCommand = 1;
constexpr std::int32_t kScreenshotFailed = -1004;
}  // namespace

TAVRIN_SIM_BEHAVIOUR(screenshot) {
  using namespace tavrin::sim;
  const Json spec = fixtureOption(options, "picture", Json());
  auto picture = std::make_shared<Picture>();
  if (!spec.is_null()) *picture = paintPicture(spec);
  auto encoded = std::make_shared<std::map<int, Bytes>>();

  registry.onCommand(kImageCommand, [picture, encoded](const Request& request, PhoneApi& phone) {
    const auto bytes = request.commandBytes();
    if (bytes.size() < 3) {
      phone.replyCommand(request, kScreenshotFailed, toBytes("截图参数错误"));
      return true;
    }
    const auto proportion = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    const int quality = static_cast<std::int8_t>(bytes[2]);
    phone.report({{"event", "screenshot"}, {"link", linkName(request.link)}, {"proportion", proportion},
                  {"quality", quality}});
    if (picture->width == 0) {
      phone.replyCommand(request, kScreenshotFailed, toBytes("没有屏幕图片"));
      return true;
    }
    auto it = encoded->find(quality);
    if (it == encoded->end()) it = encoded->emplace(quality, encodeJpeg(*picture, quality)).first;
    phone.replyCommand(request, 200, it->second);
    return true;
  });
}
