// The core service that hands a page the channel messages too large to inline.
#pragma once

#include "bridge/service.h"

namespace tavrin {

class ChannelService final : public Service {
 public:
  [[nodiscard]] std::string name() const override;
  [[nodiscard]] Expected<void> init(ServiceHost& host, const Json& settings) override;
  bool handle(Invocation& call) override;

 private:
  void fetch(Invocation& call);
};

}  // namespace tavrin
