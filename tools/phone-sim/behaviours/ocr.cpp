// ocr ocr / ocrBase64: the fixture result list ("results" or "resultsFile").
#include "phone_reply.hpp"

TAVRIN_SIM_BEHAVIOUR(ocr) {
  using namespace tavrin::sim;
  const Json results = fixtureOption(options, "results", Json::array());
  for (const char* fun : {"ocr", "ocrBase64"}) {
    registry.onText("ocr", fun, [results](const Request& request, PhoneApi& phone) {
      answer(request, phone, okReply(results));
      return true;
    });
  }
}
