/*
 * All copies of a Responder share one State. Its atomic flag lets exactly one answer reach the
 * sink, and the State's destructor sends the failure when none did.
 */
#include "bridge/responder.h"

#include <atomic>

namespace tavrin {

struct Responder::State {
  std::string cmd;
  Sink sink;
  std::atomic<bool> answered{false};

  void deliver(Answer a) {
    if (answered.exchange(true)) return;
    sink(std::move(a));
  }
  ~State() {
    if (!answered.load()) deliver(Answer::error(Json("命令 " + cmd + " 未返回结果")));
  }
};

Responder::Responder(std::string cmd, Sink sink)
    : state_(std::make_shared<State>()) {
  state_->cmd = std::move(cmd);
  state_->sink = std::move(sink);
}

void Responder::send(Answer answer) const { state_->deliver(std::move(answer)); }

bool Responder::answered() const { return state_->answered.load(); }

}  // namespace tavrin
