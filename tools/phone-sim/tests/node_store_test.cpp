// The simulator's node trees: flattening without recursion, the toJson text cut from one
// text of the whole tree, generated trees, and the "tav" replies of the node_tree behaviour.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "fake_channel.hpp"
#include "node_store.hpp"
#include "phone.hpp"

using namespace tavrin::sim;

namespace {

// Nodes of a parsed tree, counted with an explicit stack.
int countNodes(const Json& root, int* maxDepth = nullptr) {
  // Counts the object nodes of a parsed tree with an explicit stack, so the 100,000-level chain
  // cannot overflow the call stack. Nulls, numbers and other non-objects are skipped and not
  // counted, and a "children" value that is not an array adds nothing. The root has depth 1;
  // maxDepth only grows through std::max, so the caller must start it at 0.
  int count = 0;
  std::vector<std::pair<const Json*, int>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_object()) continue;
    ++count;
    if (maxDepth) *maxDepth = std::max(*maxDepth, depth);
    if (node->contains("children") && node->at("children").is_array()) {
      for (const auto& child : node->at("children")) stack.push_back({&child, depth + 1});
    }
  }
  return count;
}

// Builds the compact text of a chain with one child per level, in the form dump() writes without
// spaces; depth 2 gives {"className":"L0","children":[{"className":"L1","children":[]}]}, so the
// innermost node keeps an empty child list.
std::string chainText(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"className":"L)" + std::to_string(i) + R"(","children":[)";
  for (int i = 0; i < depth; ++i) text += "]}";
  return text;
}

}  // namespace

TEST(NodeStore, FlattensInPreOrderAndWritesEachNodeAsSent) {
  const Json root = Json::parse(R"({
    "className": "R", "children": [
      {"className": "A", "boundsInScreen": [0, 0, 10, 10], "children": [{"className": "A1"}], "depth": 1},
      null,
      7,
      {"className": "B", "children": {"not": "a list"}, "text": "确定\"\n"}
    ], "depth": 0})");
  const NodeStore store = NodeStore::fromJson(root);
  ASSERT_EQ(store.size(), 4);  // R, A, A1, B
  // Child lists keep one slot per entry: the null and the 7 hold 0, and ids run in pre-order from
  // 1, so A1 takes 3 before B takes 4.
  EXPECT_EQ(store.children(1), (std::vector<int>{2, 0, 0, 4}));
  EXPECT_EQ(store.children(2), (std::vector<int>{3}));
  EXPECT_EQ(store.parent(3), 2);
  // B's "children" is an object, not an array, so it yields no child nodes and stays among B's
  // fields unchanged.
  EXPECT_EQ(store.fields(4).at("children"), Json::parse(R"({"not": "a list"})"));

  // Non-records in a child list are served as null; everything else as it was sent.
  Json served = root;
  // Index 1 already holds null; only the 7 at index 2 changes, so the served root text is root's
  // dump with that one value replaced.
  served["children"][2] = nullptr;
  EXPECT_EQ(store.json(1), served.dump());
  EXPECT_EQ(store.json(2), root["children"][0].dump());
  EXPECT_EQ(store.json(3), R"({"className":"A1"})");
  EXPECT_EQ(store.json(4), root["children"][3].dump());
  // Comparing data() pointers rather than contents checks that two calls point at the same
  // storage.
  EXPECT_EQ(store.json(2).data(), store.json(2).data()) << "served from the one text";
}

// Only an object root becomes a node: null, an array and a number give 0 nodes and {} gives 1. A
// search from -1 with empty criteria must return every node, so its count equals size().
TEST(NodeStore, EmptyAndNonObjectRootsGiveAnEmptyTree) {
  for (const char* text : {"null", "[]", "5", "{}"}) {
    const NodeStore store = NodeStore::fromJson(Json::parse(text));
    EXPECT_EQ(store.size(), std::string(text) == "{}" ? 1 : 0) << text;
    EXPECT_TRUE(store.search(-1, Json::object()).size() == static_cast<std::size_t>(store.size())) << text;
  }
}

// Loading, serving and searching must all cope with 100,000 levels; the node with the last id is
// the innermost one, L99999, with its empty child list.
TEST(NodeStore, ChainOfAHundredThousandLevelsLoadsAndServes) {
  constexpr int kDepth = 100'000;
  const NodeStore store = NodeStore::fromJson(Json::parse(chainText(kDepth)));
  ASSERT_EQ(store.size(), kDepth);
  const auto whole = store.json(1);
  EXPECT_EQ(whole, chainText(kDepth));
  EXPECT_EQ(store.json(kDepth), R"({"className":"L99999","children":[]})");
  EXPECT_EQ(store.search(-1, Json{{"className", "L99999"}}), std::vector<int>{kDepth});
  // A search from node 99999, which is L99998, covers only that node's subtree, so the root L0 is
  // not found.
  EXPECT_EQ(store.search(kDepth - 1, Json{{"className", "L0"}}), std::vector<int>{});
}

// Nodes must be added in pre-order: once B is added under the root, A's subtree is closed and
// adding to A throws, and a second root throws too.
TEST(NodeStore, BuilderRefusesNodesOutOfPreOrder) {
  NodeStore store;
  const int root = store.addRoot(Json{{"className", "R"}});
  const int a = store.addChild(root, Json{{"className", "A"}});
  store.addChild(a, Json{{"className", "A1"}});
  store.addChild(root, Json{{"className", "B"}});
  EXPECT_THROW(store.addChild(a, Json{{"className", "late"}}), std::logic_error);
  EXPECT_THROW(store.addRoot(Json::object()), std::logic_error);
}

// One generated tree: its gtest name, the spec given to generateNodes, the expected node count and
// deepest level, and whether every node must have the full-screen bounds.
struct GeneratedCase {
  const char* name;
  const char* spec;
  int nodes;
  int depth;
  bool fullscreen;
};

void PrintTo(const GeneratedCase& c, std::ostream* os) { *os << c.name; }

class GeneratedTrees : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(GeneratedTrees, HaveTheShapeAndAllTheFields) {
  const auto& c = GetParam();
  const NodeStore store = generateNodes(Json::parse(c.spec));
  ASSERT_EQ(store.size(), c.nodes);
  // The whole tree's text is parsed and recounted, so the served text must agree with size() and
  // with the expected depth.
  const Json whole = Json::parse(store.json(1));
  int depth = 0;
  EXPECT_EQ(countNodes(whole, &depth), c.nodes);
  EXPECT_EQ(depth, c.depth);

  int nulls = 0;
  for (int id = 1; id <= store.size(); ++id) {
    const Json& f = store.fields(id);
    EXPECT_EQ(f.size(), 18u) << id;
    const auto bounds = f.at("boundsInScreen");
    const int parent = store.parent(id);
    // The root, whose parent is 0, spans the full 1080 by 2400 screen; other nodes, unless the
    // case is fullscreen, must lie inside their parent's [left, top, right, bottom].
    if (c.fullscreen || parent == 0) {
      EXPECT_EQ(bounds, Json::parse("[0,0,1080,2400]")) << id;
    } else {
      const auto outer = store.fields(parent).at("boundsInScreen");
      EXPECT_TRUE(outer[0] <= bounds[0] && bounds[2] <= outer[2] && outer[1] <= bounds[1] && bounds[3] <= outer[3])
          << "node " << id << " lies inside its parent";
    }
    // childCount includes the 0 slots, since children() lists them alongside real ids.
    EXPECT_EQ(f.at("childCount"), store.children(id).size());
    for (int child : store.children(id)) nulls += child == 0;
    // Each text names its node, so findView by text finds exactly it.
    EXPECT_NE(f.at("text").get<std::string>().find("第" + std::to_string(id) + "项"), std::string::npos);
  }
  if (c.nodes > 100 && std::string(c.name) != "chain") {
    EXPECT_GT(nulls, 0);
  }
  const int last = store.size();
  // Searching by the last node's text must return that node alone.
  EXPECT_EQ(store.search(-1, Json{{"text", store.fields(last).at("text")}}), std::vector<int>{last});
}

// Five levels with at most 8 children each hold at most 1+8+64+512+4096 = 4681 nodes, so 20000
// nodes need at least six; with branching 4, six levels hold 1365 and seven 5461, so 5000 nodes
// need seven. The last lambda names each instantiation after its case.
INSTANTIATE_TEST_SUITE_P(
    NodeStore, GeneratedTrees,
    ::testing::Values(GeneratedCase{"wide", R"({"shape":"wide","nodes":20000,"branching":8})", 20000, 6, false},
                      GeneratedCase{"fullscreen", R"({"shape":"fullscreen","nodes":5000,"branching":4,"seed":3})",
                                    5000, 7, true},
                      GeneratedCase{"one", R"({"shape":"wide","nodes":1})", 1, 1, false},
                      GeneratedCase{"chain", R"({"shape":"chain","depth":100000})", 100000, 100000, true}),
    [](const auto& param) { return std::string(param.param.name); });

namespace {

struct NodeTreeBehaviour : ::testing::Test {
  std::vector<std::function<void()>> later;
  // The scheduler only stores each action in later, so a delayed reply is sent only when the test
  // runs it; reports are dropped.
  Phone phone{[](const Json&) {}, [this](auto, auto action) { later.push_back(std::move(action)); }};
  std::shared_ptr<FakeChannel> app = std::make_shared<FakeChannel>(Link::App);
  std::uint32_t nextCall = 1;

  void SetUp() override { phone.attach(app); }

  // Sends a "tav" request and answers the reply's RMsg, or a discarded value when none came.
  Json ask(const std::string& fun, const Json& data) {
    // The sent count taken before the request shows whether a reply came at all; a deferred one
    // leaves it unchanged.
    const std::size_t before = app->sent.size();
    const Json body{{"app", "tav"}, {"fun", fun}, {"data", data}};
    phone.received(app, Frame{kText, nextCall++, toBytes(body.dump())});
    if (app->sent.size() == before) return Json::value_t::discarded;
    // A limit of 1 << 30 leaves room for the full 20000-node reply, read as one frame from the
    // last sent message.
    FrameReader reader(1u << 30);
    reader.append(app->sent.back());
    const auto frame = reader.next();
    return Json::parse(frame->payload.begin(), frame->payload.end());
  }
};

}  // namespace

TEST_F(NodeTreeBehaviour, ServesAGeneratedTreeAndFindsItsNodes) {
  phone.enable("node_tree", Json::parse(R"({"generate":{"shape":"wide","nodes":20000,"branching":8}})"));
  // Window -1 gives the root, id 1.
  EXPECT_EQ(ask("getNode", {{"windowId", -1}})["data"], 1);
  const Json first = ask("toJson", {{"nodeId", 1}, {"isShow", false}});
  EXPECT_EQ(countNodes(first["data"]), 20000);
  EXPECT_EQ(ask("toJson", {{"nodeId", 1}, {"isShow", false}}), first);
  EXPECT_EQ(ask("toJson", {{"nodeId", 2}, {"isShow", false}})["data"]["depth"], 1);

  const Json& node = first["data"]["children"][0];
  Json byBounds{{"boundsInScreenLeft", node["boundsInScreen"][0]}, {"boundsInScreenTop", node["boundsInScreen"][1]},
                {"boundsInScreenRight", node["boundsInScreen"][2]}, {"boundsInScreenBottom", node["boundsInScreen"][3]},
                {"text", node["text"]}};
  // The root's first child is id 2 in pre-order; its four bounds keys plus its text must find it.
  EXPECT_EQ(ask("findView", {{"nodeId", -1}, {"res", byBounds}})["data"], 2);
  EXPECT_EQ(ask("findView", {{"nodeId", -1}, {"res", {{"text", "没有这个"}}}})["data"], nullptr);
  // An id past the last node is answered with code -1003.
  EXPECT_EQ(ask("toJson", {{"nodeId", 20001}})["code"], -1003);
}

// The "nodes" control swaps the tree and sets a reply delay; its result reports the new node
// count, 3 for a depth-3 chain.
TEST_F(NodeTreeBehaviour, TheNodesCommandReplacesTreeAndDelay) {
  phone.enable("node_tree", Json::parse(R"({"nodes":{"className":"R","children":[]}})"));
  const auto* control = phone.registry().control("nodes");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ((*control)(Json::parse(R"({"generate":{"shape":"chain","depth":3},"delayMs":500})"), phone)["nodes"], 3);

  // With a 500 ms delay the reply goes through the scheduler, so nothing is sent until the stored
  // action runs.
  EXPECT_TRUE(ask("toJson", {{"nodeId", 1}}).is_discarded()) << "held back by the delay";
  ASSERT_EQ(later.size(), 1u);
  later.front()();
  FrameReader reader(1u << 20);
  reader.append(app->sent.back());
  const auto frame = reader.next();
  EXPECT_EQ(countNodes(Json::parse(frame->payload.begin(), frame->payload.end())["data"]), 3);

  (*control)(Json::parse(R"({"delayMs":0,"nodes":null})"), phone);
  EXPECT_EQ(ask("getNode", {{"windowId", -1}})["data"], nullptr);
}
