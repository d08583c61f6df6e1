// The phone's accessibility tree as the simulator serves it: nodes flattened in
// pre-order (ids from 1, so a subtree is one contiguous id range), each holding its own
// fields without its children, and the toJson text of every node cut from one text of
// the whole tree, written once on first use. Nothing walks the tree recursively, so
// chains of any depth load and serve.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "payload.hpp"

namespace tavrin::sim {

class NodeStore {
 public:
  // The fixture's root record; anything but an object gives an empty tree. Entries of a
  // "children" list that are not objects are kept as null children; a "children" member
  // that is not a list is an ordinary field.
  static NodeStore fromJson(Json root);

  // Building a tree directly, in pre-order: the root first, and each node before the
  // nodes of its subtree. `fields` must not hold "children"; the list is written last.
  int addRoot(Json fields);
  int addChild(int parent, Json fields);
  void addNullChild(int parent);

  bool has(int id) const { return id >= 1 && id <= size(); }
  int size() const { return static_cast<int>(nodes_.size()); }
  int parent(int id) const { return at(id).parent; }
  // Child ids in the phone's order, 0 for a null entry.
  const std::vector<int>& children(int id) const { return at(id).children; }
  const Json& fields(int id) const { return at(id).fields; }

  // Ids of the nodes below `from` that match every selector field (the whole tree,
  // root included, for -1), in pre-order.
  std::vector<int> search(int from, const Json& selector) const;

  // The node's toJson record with its subtree as compact JSON text.
  std::string_view json(int id) const;

 private:
  struct Node {
    Json fields;
    int parent = 0;
    std::vector<int> children;
    // Where "children" stands among the fields; -1: written after them, or not at all.
    int childrenAt = -1;
    bool hasChildren = false;
  };
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  const Node& at(int id) const { return nodes_.at(static_cast<std::size_t>(id - 1)); }
  Node& at(int id) { return nodes_.at(static_cast<std::size_t>(id - 1)); }
  int append(int parent, Json fields, int childrenAt, bool hasChildren);
  int lastOfSubtree(int id) const;
  void writeText() const;
  static bool matches(const Json& fields, const Json& selector);

  std::vector<Node> nodes_;
  mutable std::string text_;
  mutable std::vector<Span> spans_;
};

// A tree made up for tests and benchmarks, with all the fields the tool reads.
//   {"shape":"wide","nodes":N,"branching":B}   N nodes, each inner node with B children,
//                                              laid out side by side inside its parent
//   {"shape":"fullscreen","nodes":N,"branching":B}  the same tree, every node full-screen
//   {"shape":"chain","depth":D}                one node per level
// plus "screenWidth", "screenHeight" (1080, 2400), "seed" (1) and "nullEvery" (7: about
// one child list in that many gets a null entry; 0 for none). Texts are Chinese and
// carry the node's pre-order index, so each node can be found by its text.
NodeStore generateNodes(const Json& spec);

}  // namespace tavrin::sim
