/*
 * Builds and serves the flattened tree declared in node_store.hpp. fromJson and generateNodes both
 * add nodes through append, which accepts a node only if its parent lies on the path down to the
 * most recently added node, so ids stay in pre-order. search and json rely on that order: a node's
 * descendants are exactly the ids after it up to lastOfSubtree. json writes the text of the whole
 * tree once into text_, records each node's begin and end offsets in spans_, and returns slices of
 * that text. Every add clears text_, so the next json call rewrites it, and all walks use explicit
 * stacks.
 */
#include "node_store.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>

namespace tavrin::sim {

NodeStore NodeStore::fromJson(Json root) {
  NodeStore store;
  // A non-object root returns before anything is added, so the store stays empty and a later json
  // call throws from spans_.at.
  if (!root.is_object()) return store;
  struct Pending {
    Json value;
    int parent;
  };
  std::vector<Pending> stack;
  // The root is the only entry with parent 0. Entries are popped last-in first-out and a node's
  // children are pushed in reverse, so nodes reach append in pre-order.
  stack.push_back({std::move(root), 0});
  while (!stack.empty()) {
    Pending next = std::move(stack.back());
    stack.pop_back();
    // Only child-list entries can get here, since the root was checked above; a non-object entry
    // becomes a 0 in its parent's child list.
    if (!next.value.is_object()) {
      store.addNullChild(next.parent);
      continue;
    }
    // The child list moves out of the record, so no subtree is ever copied.
    Json children;
    // childrenAt is the position of "children" among the original fields. After the erase, the
    // fields from that position on shift down by one, so writeText can put the list back in the
    // same place. Example: {"a":1,"children":[...],"b":2} gives childrenAt 1 and stored fields a
    // and b, and the text comes out as a, children, b.
    int childrenAt = -1;
    int index = 0;
    for (auto it = next.value.begin(); it != next.value.end(); ++it, ++index) {
      if (it.key() == "children" && it.value().is_array()) {
        children = std::move(it.value());
        childrenAt = index;
        // The loop breaks right after the erase, which invalidates the iterator.
        next.value.erase(it);
        break;
      }
    }
    // A node without an array "children" gets hasChildren false, so its text has no "children"
    // member. Nodes built with addRoot or addChild always write one after their fields, as an
    // empty list when they get no child.
    const int id = store.append(next.parent, std::move(next.value), childrenAt, childrenAt >= 0);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({std::move(*it), id});
  }
  return store;
}

int NodeStore::addRoot(Json fields) {
  if (!nodes_.empty()) throw std::logic_error("the tree has a root already");
  return append(0, std::move(fields), -1, true);
}

int NodeStore::addChild(int parent, Json fields) { return append(parent, std::move(fields), -1, true); }

void NodeStore::addNullChild(int parent) {
  if (!has(parent)) throw std::logic_error("a null child needs a parent");
  // A null entry takes no id and no node: it is stored as 0 in the parent's list, which
  // lastOfSubtree skips and writeText writes as null.
  at(parent).children.push_back(0);
  text_.clear();
}

int NodeStore::append(int parent, Json fields, int childrenAt, bool hasChildren) {
  // The new node gets id size()+1, so pre-order holds only if the parent's subtree currently ends
  // at the last node. Example: with root 1, child 2 and grandchild 3, a child of 1, 2 or 3 is
  // accepted. Once 1 gains a second child 4, adding under 2 throws, since lastOfSubtree(2) is 3,
  // not 4.
  if (parent != 0 && (!has(parent) || lastOfSubtree(parent) != size())) {
    throw std::logic_error("nodes must be added in pre-order");
  }
  // Parent 0 is reserved for the first node; on a non-empty store it throws.
  if (parent == 0 && !nodes_.empty()) throw std::logic_error("a node needs a parent");
  nodes_.push_back(Node{std::move(fields), parent, {}, childrenAt, hasChildren});
  const int id = size();
  if (parent != 0) at(parent).children.push_back(id);
  // Clearing text_ marks the cached text stale; json rewrites the whole text on its next call.
  text_.clear();
  return id;
}

int NodeStore::lastOfSubtree(int id) const {
  while (true) {
    const auto& children = at(id).children;
    // The last non-null child has the highest id among the children, and in pre-order its subtree
    // ends the parent's, so following it down reaches the highest id of the subtree. Null entries
    // are skipped, and a node with no real child is its own last.
    const auto last = std::find_if(children.rbegin(), children.rend(), [](int child) { return child != 0; });
    if (last == children.rend()) return id;
    id = *last;
  }
}

std::vector<int> NodeStore::search(int from, const Json& selector) const {
  std::vector<int> found;
  if (nodes_.empty()) return found;
  // For a node the range starts after it, so `from` itself is never returned; -1 covers ids 1 to
  // size(). Any other id outside 1..size() throws from at() in lastOfSubtree.
  const int first = from == -1 ? 1 : from + 1;
  const int last = from == -1 ? size() : lastOfSubtree(from);
  for (int id = first; id <= last; ++id) {
    if (matches(at(id).fields, selector)) found.push_back(id);
  }
  return found;
}

bool NodeStore::matches(const Json& fields, const Json& selector) {
  static constexpr std::array<const char*, 4> kBounds{"boundsInScreenLeft", "boundsInScreenTop",
                                                      "boundsInScreenRight", "boundsInScreenBottom"};
  // A selector that is not an object matches nothing, and an empty object matches every node
  // because the loop never runs.
  if (!selector.is_object()) return false;
  for (const auto& [key, want] : selector.items()) {
    // The four bound keys each compare one element of the node's "boundsInScreen" array, chosen by
    // their position in kBounds: Left 0, Top 1, Right 2, Bottom 3. So {"boundsInScreenTop":800}
    // matches a node whose bounds are [0,800,1080,1600].
    const auto bound = std::find(kBounds.begin(), kBounds.end(), key);
    if (bound != kBounds.end()) {
      const auto it = fields.find("boundsInScreen");
      const auto i = static_cast<std::size_t>(bound - kBounds.begin());
      // A node without a four-element bounds array fails any bound key.
      if (it == fields.end() || !it->is_array() || it->size() != 4 || (*it)[i] != want) return false;
    } else if (!fields.contains(key) || fields.at(key) != want) {
      return false;
    }
  }
  return true;
}

std::string_view NodeStore::json(int id) const {
  // Once written, the text of a non-empty tree is at least "{}", so text_ is empty only before the
  // first write or after an add. The returned view points into text_ and is valid only until a
  // later add and rewrite.
  if (text_.empty()) writeText();
  // An id outside 1..size(), and any id on an empty tree, throws from spans_.at.
  const Span span = spans_.at(static_cast<std::size_t>(id - 1));
  return std::string_view(text_).substr(span.begin, span.end - span.begin);
}

// The whole tree in pre-order with an explicit stack; each node's text is one span of it.
void NodeStore::writeText() const {
  text_.clear();
  spans_.assign(nodes_.size(), Span{});
  if (nodes_.empty()) return;

  // Writes the fields whose index lies in [from, to), with a comma before each one unless it
  // directly follows '{'. Keys pass through Json(...).dump() so they come out quoted and escaped.
  auto writeFields = [this](const Node& node, std::size_t from, std::size_t to) {
    std::size_t index = 0;
    for (auto it = node.fields.begin(); it != node.fields.end() && index < to; ++it, ++index) {
      if (index < from) continue;
      if (text_.back() != '{') text_ += ',';
      text_ += Json(it.key()).dump();
      text_ += ':';
      text_ += it.value().dump();
    }
  };
  // Gives how many fields precede the child list: childrenAt for lists read by fromJson, or all
  // fields when the list goes last or is absent.
  auto before = [](const Node& node) {
    return node.hasChildren && node.childrenAt >= 0 ? static_cast<std::size_t>(node.childrenAt) : node.fields.size();
  };
  struct Frame {
    int id;
    std::size_t next;
  };
  std::vector<Frame> stack;
  // open writes everything up to the first child and pushes a frame whose next is the index of the
  // next child to write.
  auto open = [&](int id) {
    const Node& node = at(id);
    spans_[static_cast<std::size_t>(id - 1)].begin = text_.size();
    text_ += '{';
    writeFields(node, 0, before(node));
    if (node.hasChildren) {
      if (text_.back() != '{') text_ += ',';
      text_ += "\"children\":[";
    }
    stack.push_back({id, 0});
  };

  // Id 1 is the root and every node lies below it, so this one open covers the whole tree.
  open(1);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const Node& node = at(frame.id);
    // Children are written depth-first: opening a child pushes its frame, and continue turns to
    // that frame before the parent's next child.
    if (frame.next < node.children.size()) {
      if (frame.next > 0) text_ += ',';
      // next is advanced before open runs, because open pushes onto stack and may move it, which
      // would leave frame dangling.
      const int child = node.children[frame.next++];
      if (child == 0) {
        text_ += "null";
      } else {
        open(child);
      }
      continue;
    }
    // After the last child the list is closed, the fields that followed "children" are written,
    // and the span ends after '}'. Each span therefore holds the spans of its whole subtree.
    if (node.hasChildren) text_ += ']';
    writeFields(node, before(node), node.fields.size());
    text_ += '}';
    spans_[static_cast<std::size_t>(frame.id - 1)].end = text_.size();
    stack.pop_back();
  }
}

namespace {

constexpr std::array kClasses{"android.widget.FrameLayout", "android.widget.LinearLayout", "android.widget.TextView",
                              "android.widget.Button",      "android.widget.ImageView",    "android.view.ViewGroup",
                              "android.widget.EditText",    "androidx.recyclerview.widget.RecyclerView"};
constexpr std::array kWords{"设置", "消息", "确定", "联系人", "相册", "搜索", "返回", "我的"};

struct Rect {
  int l, t, r, b;
};

// The random draws come in a fixed order (class, word, then the eleven flags), so the same seed
// and the same sequence of calls give the same tree. contentDescription is filled only for every
// third index.
Json nodeFields(int index, int level, const Rect& rect, int childCount, std::mt19937& rng) {
  auto pick = [&rng](auto& list) { return list[rng() % list.size()]; };
  auto flag = [&rng] { return rng() % 2 == 0; };
  Json fields;
  fields["className"] = pick(kClasses);
  fields["text"] = std::string(pick(kWords)) + "第" + std::to_string(index) + "项";
  fields["resourceId"] = "com.tavrin.demo:id/v" + std::to_string(index);
  fields["contentDescription"] = index % 3 == 0 ? "描述" + std::to_string(index) : "";
  fields["boundsInScreen"] = Json::array({rect.l, rect.t, rect.r, rect.b});
  for (const char* name : {"isClickable", "isEnabled", "isCheckable", "isChecked", "isEditable", "isFocusable",
                           "isFocused", "isLongClickable", "isPassword", "isScrollable", "isVisibleToUser"}) {
    fields[name] = flag();
  }
  fields["depth"] = level;
  fields["childCount"] = childCount;
  return fields;
}

// Child j of `count` side by side in its parent, along the longer side.
Rect slice(const Rect& parent, int j, int count) {
  // The split runs along the longer side, across the width on a tie, and the products go through
  // long long so length times j cannot overflow int. Example: 0,0,1080,2400 is taller than wide,
  // so child 1 of 3 gets top 2400·1/3 = 800 and bottom 1600 at full width. Each child ends where
  // the next starts, so the slices tile the parent without gaps.
  const bool across = parent.r - parent.l >= parent.b - parent.t;
  const int from = across ? parent.l : parent.t;
  const int length = (across ? parent.r : parent.b) - from;
  const int a = from + static_cast<int>(static_cast<long long>(length) * j / count);
  const int b = from + static_cast<int>(static_cast<long long>(length) * (j + 1) / count);
  return across ? Rect{a, parent.t, b, parent.b} : Rect{parent.l, a, parent.r, b};
}

}  // namespace

NodeStore generateNodes(const Json& spec) {
  const std::string shape = spec.value("shape", std::string("wide"));
  const Rect screen{0, 0, spec.value("screenWidth", 1080), spec.value("screenHeight", 2400)};
  std::mt19937 rng(spec.value("seed", 1u));
  // A nullEvery of 0 or less disables null entries. Otherwise withNull is true when a draw is
  // divisible by nullEvery, about one time in nullEvery.
  const int nullEvery = spec.value("nullEvery", 7);
  auto withNull = [&rng, nullEvery] { return nullEvery > 0 && static_cast<int>(rng() % nullEvery) == 0; };
  NodeStore store;

  if (shape == "chain") {
    // Each level is the only child of the previous node, every node has the full screen as bounds
    // and no nulls, and index level+1 equals its id. A depth of 0 or less returns an empty store.
    const int depth = spec.value("depth", 1000);
    int parent = 0;
    for (int level = 0; level < depth; ++level) {
      Json fields = nodeFields(level + 1, level, screen, level + 1 < depth ? 1 : 0, rng);
      parent = parent == 0 ? store.addRoot(std::move(fields)) : store.addChild(parent, std::move(fields));
    }
    return store;
  }
  if (shape != "wide" && shape != "fullscreen") throw std::invalid_argument("unknown tree shape: " + shape);
  const bool fullscreen = shape == "fullscreen";
  const long long count = spec.value("nodes", 1000);
  // A branching below 1 becomes 1, and a node count of 0 or less gives an empty store.
  const long long branching = std::max(1LL, spec.value("branching", 8LL));
  if (count <= 0) return store;

  // Node k of a complete tree numbered breadth first has the children k·B + 1 ... k·B + B;
  // the stack emits them in pre-order. A slot of -1 is a null entry.
  struct Pending {
    long long k;
    int parent;
    Rect rect;
    int level;
  };
  std::vector<Pending> stack{{0, 0, screen, 0}};
  while (!stack.empty()) {
    const Pending next = stack.back();
    stack.pop_back();
    if (next.k < 0) {
      store.addNullChild(next.parent);
      continue;
    }
    const long long first = next.k * branching + 1;
    // real is how many of the indices k·B+1 ... k·B+B lie below count. Example: with count 10 and
    // B 3, node 0 gets 1..3, node 2 gets 7..9, and node 3 has first 10 and no children, so exactly
    // count nodes are built.
    const int real = static_cast<int>(std::clamp(count - first, 0LL, branching));
    // The null goes before child nullAt, or after the last child when nullAt equals real; leaves
    // never get one, and slots makes childCount include it.
    const int nullAt = real > 0 && withNull() ? static_cast<int>(rng() % (real + 1)) : -1;
    const int slots = real + (nullAt >= 0 ? 1 : 0);
    // store.size()+1 is the id this node is about to get, so the index in its text is its
    // pre-order id.
    Json fields = nodeFields(store.size() + 1, next.level, next.rect, slots, rng);
    const int id = next.parent == 0 ? store.addRoot(std::move(fields)) : store.addChild(next.parent, std::move(fields));
    std::vector<Pending> children;
    for (int j = 0; j < real; ++j) {
      // Null entries carry k -1; their rect and level are never read.
      if (j == nullAt) children.push_back({-1, id, next.rect, 0});
      children.push_back({first + j, id, fullscreen ? screen : slice(next.rect, j, real), next.level + 1});
    }
    if (nullAt == real) children.push_back({-1, id, next.rect, 0});
    // The children are pushed reversed so the first is popped first, which keeps append's
    // pre-order rule.
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return store;
}

}  // namespace tavrin::sim
