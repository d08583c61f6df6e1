// The IPC scheme road: HTTP-like requests from the page's fetch.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bridge/dispatcher.h"
#include "text/expected.h"
#include "platform/platform.h"

namespace tavrin {

// The request as a command, or the text of the first thing wrong with it. The
// body moves into the command's payload.
Expected<CommandRequest> parseIpcRequest(SchemeRequest request);

// The response for an answer; raw bytes move into its body.
SchemeResponse ipcResponse(Answer answer);

// Finds the caller of a web view label; nullopt when there is none.
using CallerLookup = std::function<std::optional<Caller>(const std::string& webviewLabel)>;

// Threads: handle() on the loop thread; the responder may run on any.
class IpcSchemeHandler {
 public:
  IpcSchemeHandler(const Dispatcher& dispatcher, CallerLookup callers);
  void handle(SchemeRequest request, const std::string& webviewLabel, const SchemeResponder& respond) const;

 private:
  const Dispatcher& dispatcher_;
  CallerLookup callers_;
};

}  // namespace tavrin
