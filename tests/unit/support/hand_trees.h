// Small genealogies written by hand for the mutation placers, for either
// node type (GeneNode or TreeNode). Node 0 is the root.
#ifndef TARNWICK_TESTS_HAND_TREES_H
#define TARNWICK_TESTS_HAND_TREES_H

#include <vector>

namespace hand_trees {

template <typename Node>
class HandTree {
 public:
  explicit HandTree(const std::vector<double> &times) : nodes_(times.size()) {
    for (size_t i = 0; i < times.size(); ++i) nodes_[i].time = times[i];
  }
  // Moving keeps the nodes where they are, so the links stay valid; a copy
  // would point into the original.
  HandTree(HandTree &&) = default;
  HandTree(const HandTree &) = delete;
  HandTree &operator=(const HandTree &) = delete;
  // Makes child0 and child1 (-1 for an empty slot) the children of parent.
  void link(int parent, int child0, int child1) {
    const int children[2] = {child0, child1};
    for (int slot = 0; slot < 2; ++slot) {
      if (children[slot] < 0) continue;
      nodes_[parent].child[slot] = &nodes_[children[slot]];
      nodes_[children[slot]].parent = &nodes_[parent];
    }
  }
  Node &operator[](int i) { return nodes_[i]; }
  Node *root() { return &nodes_[0]; }
  int size() const { return static_cast<int>(nodes_.size()); }

 private:
  std::vector<Node> nodes_;
};

// A root with two subtrees of two tips each, whose branches all have
// different whole lengths, so that the order of the Poisson means tells the
// order of the walk:
//
//   node  parent  time   branch   mean at rate 0.5
//   1 A   0 root  6.2    4.3      2.0
//   2     1 A     0      6.2      3.0
//   3     1 A     1      5.2      2.5
//   4 B   0 root  3      7.5      3.5
//   5     4 B     1.1    1.9      0.5
//   6     4 B     0      3        1.5
//
// A pre-order walk, child[0] first, visits the branches above 1 2 3 4 5 6.
template <typename Node>
HandTree<Node> walk_order_tree() {
  HandTree<Node> tree({10.5, 6.2, 0, 1, 3, 1.1, 0});
  tree.link(0, 1, 4);
  tree.link(1, 2, 3);
  tree.link(4, 5, 6);
  return tree;
}

inline const std::vector<double> &walk_order_means() {
  static const std::vector<double> means = {2.0, 3.0, 2.5, 3.5, 0.5, 1.5};
  return means;
}

}  // namespace hand_trees

#endif
