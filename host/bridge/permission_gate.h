// The permission check of every bridge command, over the resolved authority.
#pragma once

#include "bridge/dispatcher.h"
#include "config/resolved_authority.h"

namespace tavrin {

// Threads: any (the authority is read-only).
class PermissionGate final : public CommandGate {
 public:
  explicit PermissionGate(const ResolvedAuthority& authority) : authority_(authority) {}
  [[nodiscard]] GateResult check(const GateQuery& query) const override;
  // The manifest declares no application commands, so those skip the check.
  [[nodiscard]] bool checksAppCommands() const override;

 private:
  const ResolvedAuthority& authority_;
};

}  // namespace tavrin
