// A channel that records what the phone sends on it, for the simulator's tests.
#pragma once

#include <string>
#include <vector>

#include "link.hpp"

namespace tavrin::sim {

class FakeChannel final : public Channel {
 public:
  explicit FakeChannel(Link link) : link_(link) {}
  Link link() const override { return link_; }
  int id() const override { return 1; }
  void sendBinary(Bytes message) override { sent.push_back(std::move(message)); }
  void sendText(std::string) override {}
  void close(std::uint16_t, std::string) override {}
  void abort() override {}
  std::vector<Bytes> sent;

 private:
  Link link_;
};

}  // namespace tavrin::sim
