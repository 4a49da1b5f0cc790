// Checks of a genealogy left in the node pools of a deme array, written once
// for both runs' records (DemeRecord/GeneNode and PopRecord/TreeNode).
//
// expect_genealogy compares the pools with a genealogy written out node by
// node, for scripted deviates; expect_complete_genealogy checks what must
// hold of any genealogy, for pseudo-random ones.
#ifndef TARNWICK_TESTS_GENEALOGY_CHECKS_H
#define TARNWICK_TESTS_GENEALOGY_CHECKS_H

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace genealogy_checks {

// A pool entry: node `index` of deme `deme`.
struct NodeRef {
  int deme;
  int index;
};

inline std::string describe(const NodeRef &ref) {
  return "deme " + std::to_string(ref.deme) + " node " + std::to_string(ref.index);
}

struct ExpectedNode {
  NodeRef at;
  NodeRef child0;
  NodeRef child1;
  double time;
};

struct ExpectedGenealogy {
  std::vector<ExpectedNode> created;  // every node the builder creates
  NodeRef root;
  std::vector<int> n_left;
};

// Waiting time of an event drawn with deviate u at total rate `rate`.
inline double wait(double u, double rate) { return -std::log(1 - u) / rate; }

// Sets every pool time to -1, so that a sampled gene whose time the builder
// does not write stands out.
template <typename Deme>
void mark_times(Deme *demes, int npop, int capacity) {
  for (int d = 0; d < npop; ++d)
    for (int i = 0; i < capacity; ++i) demes[d].nodes[i].time = -1;
}

template <typename Deme>
auto *node_at(Deme *demes, const NodeRef &ref) {
  return &demes[ref.deme].nodes[ref.index];
}

template <typename Deme, typename Node>
void expect_genealogy(Deme *demes, int npop, int capacity, const Node *root,
                      const ExpectedGenealogy &expected) {
  for (int d = 0; d < npop; ++d) {
    for (int i = 0; i < demes[d].n_sampled; ++i) {
      EXPECT_EQ(demes[d].nodes[i].time, 0.0) << "sampled gene " << describe({d, i});
      EXPECT_EQ(demes[d].nodes[i].child[0], nullptr) << "sampled gene " << describe({d, i});
    }
  }
  int created = 0;
  for (int d = 0; d < npop; ++d)
    for (int i = 0; i < capacity; ++i)
      if (demes[d].nodes[i].child[0] != nullptr) ++created;
  EXPECT_EQ(created, static_cast<int>(expected.created.size())) << "nodes created";

  for (const ExpectedNode &e : expected.created) {
    SCOPED_TRACE("created node at " + describe(e.at));
    const Node *const node = node_at(demes, e.at);
    const Node *const child0 = node_at(demes, e.child0);
    const Node *const child1 = node_at(demes, e.child1);
    EXPECT_DOUBLE_EQ(node->time, e.time);
    EXPECT_EQ(node->child[0], child0) << "child[0] should be " << describe(e.child0);
    EXPECT_EQ(node->child[1], child1) << "child[1] should be " << describe(e.child1);
    EXPECT_EQ(child0->parent, node);
    EXPECT_EQ(child1->parent, node);
  }
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, node_at(demes, expected.root)) << "root should be " << describe(expected.root);
  EXPECT_EQ(root->parent, nullptr);
  for (int d = 0; d < npop; ++d) EXPECT_EQ(demes[d].n_left, expected.n_left[d]) << "deme " << d;
}

template <typename Deme, typename Node>
int deme_of(const Deme *demes, int npop, int capacity, const Node *node) {
  for (int d = 0; d < npop; ++d)
    for (int i = 0; i < capacity; ++i)
      if (&demes[d].nodes[i] == node) return d;
  return -1;
}

// What any genealogy of the sample must satisfy: the created nodes of each
// pool follow its sampled genes without a gap, in order of time; the root is
// the latest node, the last of its pool, and has no parent; no node is
// younger than its children; walking down from the root reaches every
// sampled gene once; and the root's deme is the only one with a lineage left.
template <typename Deme, typename Node>
void expect_complete_genealogy(const Deme *demes, int npop, int capacity, const Node *root) {
  int sample = 0;
  for (int d = 0; d < npop; ++d) sample += demes[d].n_sampled;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->parent, nullptr);

  int created = 0;
  for (int d = 0; d < npop; ++d) {
    const Node *const pool = demes[d].nodes;
    bool root_here = false;
    int i = 0;
    for (; i < demes[d].n_sampled; ++i) {
      EXPECT_EQ(pool[i].time, 0.0);
      EXPECT_EQ(pool[i].child[0], nullptr);
      EXPECT_EQ(pool[i].child[1], nullptr);
    }
    for (; i < capacity && pool[i].child[0] != nullptr; ++i) {
      ++created;
      EXPECT_NE(pool[i].child[1], nullptr);
      if (i > demes[d].n_sampled) {
        EXPECT_GE(pool[i].time, pool[i - 1].time);
      }
      EXPECT_LE(pool[i].time, root->time) << "root must be the latest node";
      if (&pool[i] == root) root_here = true;
    }
    if (root_here) {
      EXPECT_EQ(&pool[i - 1], root) << "root must be the last node of its pool";
    }
    for (; i < capacity; ++i) EXPECT_EQ(pool[i].child[0], nullptr) << "gap in the pool";
  }
  EXPECT_EQ(created, sample - 1);

  std::set<const Node *> seen;
  std::vector<const Node *> pending = {root};
  int tips = 0;
  while (!pending.empty()) {
    const Node *const node = pending.back();
    pending.pop_back();
    ASSERT_TRUE(seen.insert(node).second) << "node reached twice";
    if (node->child[0] == nullptr) {
      ++tips;
      continue;
    }
    for (const Node *child : node->child) {
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(child->parent, node);
      EXPECT_GE(node->time, child->time);
      pending.push_back(child);
    }
  }
  EXPECT_EQ(tips, sample);
  EXPECT_EQ(static_cast<int>(seen.size()), 2 * sample - 1);

  const int root_deme = deme_of(demes, npop, capacity, root);
  for (int d = 0; d < npop; ++d) EXPECT_EQ(demes[d].n_left, d == root_deme ? 1 : 0) << "deme " << d;
}

}  // namespace genealogy_checks

#endif
