// The "tav" group over a node tree: "nodes" (the root record), "nodesFile" (a JSON file
// holding it; use this or "generate" for deep trees) or "generate" (a made-up tree, see
// generateNodes in src/node_store.hpp). Node ids are the nodes' positions in pre-order, the
// root being 1. findView matches a node when every field of the selector equals the
// node's (the bounds as boundsInScreenLeft, ...Top, ...Right, ...Bottom); the first match
// in pre-order wins. "delayMs" holds every reply back that long.
// The control command {"cmd":"nodes", ...the same options...} replaces the tree and/or
// the delay while running and answers {"nodes": count}.
#include <memory>
#include <optional>
#include <string>

#include "node_store.hpp"
#include "phone_reply.hpp"

namespace tavrin::sim {
namespace {

constexpr int kNodeNotFound = -1003;

struct NodeState {
  std::shared_ptr<const NodeStore> tree = std::make_shared<NodeStore>();
  int delayMs = 0;
};

// The tree the options name, if they name one.
std::shared_ptr<const NodeStore> treeFrom(const Json& options) {
  if (options.contains("generate")) return std::make_shared<NodeStore>(generateNodes(options.at("generate")));
  if (!options.contains("nodes") && !options.contains("nodesFile")) return nullptr;
  // A file is parsed straight into the value handed over: no copy of a deep tree is made.
  return std::make_shared<NodeStore>(NodeStore::fromJson(fixtureOption(options, "nodes", Json())));
}

void configure(NodeState& state, const Json& options) {
  if (auto tree = treeFrom(options)) state.tree = std::move(tree);
  state.delayMs = options.value("delayMs", state.delayMs);
}

std::optional<int> nodeIdOf(const Json& data) {
  if (!data.is_object() || !data.contains("nodeId") || !data.at("nodeId").is_number_integer()) return std::nullopt;
  return data.at("nodeId").get<int>();
}

Bytes rmsgWithData(std::string_view dataJson) {
  constexpr std::string_view kHead = R"({"data":)";
  constexpr std::string_view kTail = R"(,"code":200,"msg":"","t":0})";
  Bytes payload;
  payload.reserve(kHead.size() + dataJson.size() + kTail.size());
  payload.insert(payload.end(), kHead.begin(), kHead.end());
  payload.insert(payload.end(), dataJson.begin(), dataJson.end());
  payload.insert(payload.end(), kTail.begin(), kTail.end());
  return payload;
}

}  // namespace
}  // namespace tavrin::sim

TAVRIN_SIM_BEHAVIOUR(node_tree) {
  using namespace tavrin::sim;
  auto state = std::make_shared<NodeState>();
  configure(*state, options);

  // Sends a text reply payload now or after the delay; the tree it was cut from stays alive.
  auto reply = [state](const Request& request, PhoneApi& phone, Bytes payload) {
    if (request.frame.callId == 0) return;
    const Frame frame{kRText, request.frame.callId, std::move(payload)};
    if (state->delayMs <= 0) {
      phone.replyFrame(request, frame);
      return;
    }
    phone.after(std::chrono::milliseconds(state->delayMs),
                [&phone, link = request.link, channel = request.channel, frame] {
                  const Frame nothing;
                  phone.replyFrame(Request{link, nothing, channel}, frame);
                });
  };
  auto replyJson = [reply](const Request& request, PhoneApi& phone, const Json& rmsg) {
    reply(request, phone, toBytes(rmsg.dump()));
  };
  // Looks the request's node up, or answers -1003 and gives nothing.
  auto node = [replyJson](const NodeStore& tree, const Request& request, PhoneApi& phone,
                          bool rootAllowed) -> std::optional<int> {
    const auto id = nodeIdOf(requestData(request));
    if (id && (tree.has(*id) || (rootAllowed && *id == -1))) return id;
    replyJson(request, phone, errorReply(kNodeNotFound, "节点不存在"));
    return std::nullopt;
  };

  registry.onText("tav", "getNode", guarded([state, replyJson](const Request& request, PhoneApi& phone) {
    replyJson(request, phone, okReply(state->tree->size() > 0 ? Json(1) : Json()));
    return true;
  }));
  registry.onText("tav", "toJson", guarded([state, node, reply](const Request& request, PhoneApi& phone) {
    const auto tree = state->tree;
    if (auto id = node(*tree, request, phone, false)) reply(request, phone, rmsgWithData(tree->json(*id)));
    return true;
  }));
  registry.onText("tav", "getChildNode", guarded([state, node, replyJson](const Request& request, PhoneApi& phone) {
    const auto tree = state->tree;
    if (auto id = node(*tree, request, phone, false)) {
      const auto& children = tree->children(*id);
      const int index = requestData(request).value("index", -1);
      const bool inRange = index >= 0 && index < static_cast<int>(children.size()) && children[index] != 0;
      replyJson(request, phone, okReply(inRange ? Json(children[index]) : Json()));
    }
    return true;
  }));
  registry.onText("tav", "getParentNode", guarded([state, node, replyJson](const Request& request, PhoneApi& phone) {
    const auto tree = state->tree;
    if (auto id = node(*tree, request, phone, false)) {
      const int parent = tree->parent(*id);
      replyJson(request, phone, okReply(parent ? Json(parent) : Json()));
    }
    return true;
  }));
  for (const char* fun : {"findView", "findViewEx"}) {
    registry.onText("tav", fun, guarded([state, node, replyJson](const Request& request, PhoneApi& phone) {
      const auto tree = state->tree;
      if (auto id = node(*tree, request, phone, true)) {
        const auto found = tree->search(*id, requestData(request).value("res", Json::object()));
        replyJson(request, phone, okReply(found.empty() ? Json() : Json(found.front())));
      }
      return true;
    }));
  }
  registry.onText("tav", "findViews", guarded([state, node, replyJson](const Request& request, PhoneApi& phone) {
    const auto tree = state->tree;
    if (auto id = node(*tree, request, phone, true)) {
      replyJson(request, phone, okReply(Json(tree->search(*id, requestData(request).value("res", Json::object())))));
    }
    return true;
  }));
  registry.onControl("nodes", [state](const Json& command, PhoneApi&) {
    configure(*state, command);
    return Json{{"nodes", state->tree->size()}};
  });
}
