// Every request no other behaviour takes: a text request gets code 200 without
// data, a binary request status 200 without bytes. The core reports each frame.
#include "phone_reply.hpp"

TAVRIN_SIM_BEHAVIOUR(answer_all) {
  using namespace tavrin::sim;
  registry.onAnyFrame([](const Request& request, PhoneApi& phone) {
    if (request.frame.callId == 0) return request.frame.type == kText || request.frame.type == kCommand;
    if (request.frame.type == kText) {
      phone.replyText(request, Json{{"code", 200}, {"msg", ""}, {"t", 0}});
      return true;
    }
    if (request.frame.type == kCommand) {
      phone.replyCommand(request, 200, {});
      return true;
    }
    return false;
  });
}
