// The "tav" group over a fixture node tree ("nodes" or "nodesFile"). Node ids are
// the nodes' positions in pre-order, the root being 1. findView matches a node when
// every field of the selector equals the node's (the bounds as boundsInScreenLeft,
// ...Top, ...Right, ...Bottom); the first match in pre-order wins.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "phone_reply.hpp"

namespace tavrin::sim {
namespace {

constexpr int kNodeNotFound = -1003;

struct Node {
  Json json;  // with its subtree
  int parent = 0;
  int last = 0;  // the last id of its subtree: pre-order keeps a subtree contiguous
  std::vector<int> children;  // ids; 0 for a null child
};

class NodeTree {
 public:
  explicit NodeTree(const Json& root) {
    if (root.is_object()) add(root, 0);
  }

  bool has(int id) const { return id >= 1 && id <= static_cast<int>(nodes_.size()); }
  const Node& at(int id) const { return nodes_.at(static_cast<std::size_t>(id - 1)); }
  int size() const { return static_cast<int>(nodes_.size()); }

  // Ids below `from` (the whole tree, root included, for -1), in pre-order.
  std::vector<int> search(int from, const Json& selector) const {
    std::vector<int> found;
    const int first = from == -1 ? 1 : from + 1;
    const int last = from == -1 ? size() : at(from).last;
    for (int id = first; id <= last; ++id) {
      if (matches(at(id).json, selector)) found.push_back(id);
    }
    return found;
  }

 private:
  int add(const Json& json, int parent) {
    nodes_.push_back(Node{json, parent, 0, {}});
    const int id = size();
    for (const auto& child : json.value("children", Json::array())) {
      const int childId = child.is_object() ? add(child, id) : 0;
      nodes_[static_cast<std::size_t>(id - 1)].children.push_back(childId);
    }
    nodes_[static_cast<std::size_t>(id - 1)].last = size();
    return id;
  }

  static bool fieldMatches(const Json& node, const std::string& key, const Json& want) {
    static const char* kBounds[] = {"boundsInScreenLeft", "boundsInScreenTop", "boundsInScreenRight",
                                    "boundsInScreenBottom"};
    for (std::size_t i = 0; i < 4; ++i) {
      if (key != kBounds[i]) continue;
      const Json bounds = node.value("boundsInScreen", Json::array());
      return bounds.is_array() && bounds.size() == 4 && bounds[i] == want;
    }
    return node.contains(key) && node.at(key) == want;
  }

  static bool matches(const Json& node, const Json& selector) {
    if (!selector.is_object()) return false;
    for (const auto& [key, want] : selector.items()) {
      if (!fieldMatches(node, key, want)) return false;
    }
    return true;
  }

  std::vector<Node> nodes_;
};

std::optional<int> nodeIdOf(const Json& data) {
  if (!data.is_object() || !data.contains("nodeId") || !data.at("nodeId").is_number_integer()) return std::nullopt;
  return data.at("nodeId").get<int>();
}

}  // namespace
}  // namespace tavrin::sim

TAVRIN_SIM_BEHAVIOUR(node_tree) {
  using namespace tavrin::sim;
  auto tree = std::make_shared<const NodeTree>(fixtureOption(options, "nodes", Json()));

  // Looks the request's node up, or answers -1003 and gives nothing.
  auto node = [tree](const Request& request, PhoneApi& phone, bool rootAllowed) -> std::optional<int> {
    const auto id = nodeIdOf(requestData(request));
    if (id && (tree->has(*id) || (rootAllowed && *id == -1))) return id;
    answer(request, phone, errorReply(kNodeNotFound, "节点不存在"));
    return std::nullopt;
  };

  registry.onText("tav", "getNode", guarded([tree](const Request& request, PhoneApi& phone) {
    answer(request, phone, okReply(tree->size() > 0 ? Json(1) : Json()));
    return true;
  }));
  registry.onText("tav", "toJson", guarded([tree, node](const Request& request, PhoneApi& phone) {
    if (auto id = node(request, phone, false)) answer(request, phone, okReply(tree->at(*id).json));
    return true;
  }));
  registry.onText("tav", "getChildNode", guarded([tree, node](const Request& request, PhoneApi& phone) {
    if (auto id = node(request, phone, false)) {
      const auto& children = tree->at(*id).children;
      const int index = requestData(request).value("index", -1);
      const bool inRange = index >= 0 && index < static_cast<int>(children.size()) && children[index] != 0;
      answer(request, phone, okReply(inRange ? Json(children[index]) : Json()));
    }
    return true;
  }));
  registry.onText("tav", "getParentNode", guarded([tree, node](const Request& request, PhoneApi& phone) {
    if (auto id = node(request, phone, false)) {
      const int parent = tree->at(*id).parent;
      answer(request, phone, okReply(parent ? Json(parent) : Json()));
    }
    return true;
  }));
  for (const char* fun : {"findView", "findViewEx"}) {
    registry.onText("tav", fun, guarded([tree, node](const Request& request, PhoneApi& phone) {
      if (auto id = node(request, phone, true)) {
        const auto found = tree->search(*id, requestData(request).value("res", Json::object()));
        answer(request, phone, okReply(found.empty() ? Json() : Json(found.front())));
      }
      return true;
    }));
  }
  registry.onText("tav", "findViews", guarded([tree, node](const Request& request, PhoneApi& phone) {
    if (auto id = node(request, phone, true)) {
      answer(request, phone, okReply(Json(tree->search(*id, requestData(request).value("res", Json::object())))));
    }
    return true;
  }));
}
