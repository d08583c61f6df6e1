// shell executeCommand: reported on the control channel and answered 200. The line
// is never run: the simulator has no phone shell and must not touch the host.
#include "phone_reply.hpp"

TAVRIN_SIM_BEHAVIOUR(shell) {
  using namespace tavrin::sim;
  registry.onText("shell", "executeCommand", [](const Request& request, PhoneApi& phone) {
    phone.report({{"event", "shell"}, {"link", linkName(request.link)},
                  {"shell", requestData(request).value("shell", Json())}});
    answer(request, phone, okReply(""));
    return true;
  });
}
