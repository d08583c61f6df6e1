// The fallback road: one JSON text posted by the page per command; answers
// go back as scripts run in the page.
#pragma once

#include <string>

#include "bridge/dispatcher.h"
#include "text/expected.h"

namespace tavrin {

// The posted text as a command (origin still unset), or why it is not one.
Expected<CommandRequest> parsePostedMessage(const std::string& text);

// Hands `answer` for `request` to the page.
void deliverAnswer(PageLink& page, const CommandRequest& request, const Answer& answer);

// Threads: handle() on the loop thread.
class WebMessageRoute {
 public:
  explicit WebMessageRoute(const Dispatcher& dispatcher) : dispatcher_(dispatcher) {}
  // `pageUrl` is the web view's current address (the origin of the request).
  void handle(const Caller& caller, const std::string& pageUrl, const std::string& text) const;

 private:
  const Dispatcher& dispatcher_;
};

}  // namespace tavrin
