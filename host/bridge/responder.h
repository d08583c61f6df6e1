// The one answer of one command.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/command.h"

namespace tavrin {

// Copyable handle; the first answer wins, later ones are ignored. When the last
// copy goes away unanswered, the command fails with a text naming it, so a
// page promise never hangs on a forgotten answer.
// Threads: any; the sink runs on the thread that answers.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;
  Responder(std::string cmd, Sink sink);

  void resolve(Json value) const { send(Answer::ok(std::move(value))); }
  void resolveBytes(Bytes bytes) const { send(Answer::raw(std::move(bytes))); }
  void reject(std::string text) const { send(Answer::error(Json(std::move(text)))); }
  void send(Answer answer) const;
  [[nodiscard]] bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tavrin
