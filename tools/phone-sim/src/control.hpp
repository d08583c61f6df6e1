// The control channel: one JSON command per input line, acknowledged on the output.
//
//   {"cmd":"send","link":"app","frames":[{"type":52,"callId":1,"code":200,"data":{}}],"split":[3]}
//   {"cmd":"send","link":"app","raw":{"hex":"0d000000..."},"chunk":65536}
//   {"cmd":"text","link":"app","text":"hello"}
//   {"cmd":"reply","match":{"type":51,"fun":"getDeviceInfo"},"code":200,"data":{},"delayMs":50,"once":true}
//   {"cmd":"reply","match":{"type":53},"none":true}
//   {"cmd":"clearReplies"}
//   {"cmd":"call","link":"app","request":{"app":"device","fun":"appLogin","data":{}}}
//   {"cmd":"close","link":"app","code":1000}   {"cmd":"abort","link":"sys"}
//   {"cmd":"enable","behaviour":"NAME","options":{}}   {"cmd":"quit"}
// Frame specs take "type", "callId", a payload spec (payload.hpp) and "length" to
// override the length field. A command with an "id" is answered {"event":"ok","id":...}
// or {"event":"error","id":...,"message":...}; errors are reported with or without one.
#pragma once

#include <functional>
#include <string>

#include "phone.hpp"

namespace tavrin::sim {

class Control {
 public:
  Control(Phone& phone, std::function<void()> quit) : phone_(phone), quit_(std::move(quit)) {}
  void handleLine(const std::string& line);

 private:
  Json run(const Json& command);

  Phone& phone_;
  std::function<void()> quit_;
};

// A frame's bytes from a frame spec; throws std::invalid_argument when malformed.
Bytes frameFromSpec(const Json& spec);

}  // namespace tavrin::sim
