// app getDeviceInfo: the package name and screen size from the options
// ("packName", "screenWidth", "screenHeight").
#include "phone_reply.hpp"

TAVRIN_SIM_BEHAVIOUR(device_info) {
  using namespace tavrin::sim;
  const Json info{
      {"packName", options.value("packName", std::string("com.tavrin.app"))},
      {"screenWidth", options.value("screenWidth", 1080)},
      {"screenHeight", options.value("screenHeight", 2400)},
  };
  registry.onText("app", "getDeviceInfo", [info](const Request& request, PhoneApi& phone) {
    answer(request, phone, okReply(info));
    return true;
  });
}
