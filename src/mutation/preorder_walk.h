// The pre-order walk of both mutation placers: child[0]'s whole subtree
// before child[1]'s branch, each branch entered once, from the top node down.
#ifndef TARNWICK_MUTATION_PREORDER_WALK_H
#define TARNWICK_MUTATION_PREORDER_WALK_H

#include "common/records.h"

namespace mutations {

template <bool clear, typename Node>
void clear_links(Node *node) {
  if (clear) {
    node->parent = nullptr;
    node->child[0] = nullptr;
    node->child[1] = nullptr;
  }
}

// Calls enter(parent, child) for every branch below `top` in pre-order, and
// stops at the first status other than STATUS_OK, which it returns. Without a
// call per node: the path from `top` is kept in a small array, with the next
// child slot of every node on it, and a tip is done as soon as its branch is.
// A path deeper than the array goes on by recursion from the node where it
// ran out, so any depth is walked in the same order. With `clear`, every
// node's links are cleared once its subtree is done.
template <bool clear, typename Node, typename Enter>
Status walk_pre_order(Node *top, Enter &enter) {
  enum { PATH = 64 };
  Node *path[PATH];
  int next_slot[PATH];
  int depth = 1;
  path[0] = top;
  next_slot[0] = 0;
  while (depth > 0) {
    Node *const node = path[depth - 1];
    const int slot = next_slot[depth - 1]++;
    if (slot == 2) {  // both slots done
      clear_links<clear>(node);
      --depth;
      continue;
    }
    Node *const child = node->child[slot];
    if (child == nullptr) continue;
    const Status entered = enter(node, child);
    if (entered != STATUS_OK) return entered;
    if (child->child[0] == nullptr && child->child[1] == nullptr) {
      clear_links<clear>(child);  // a tip: nothing below
    } else if (depth == PATH) {
      const Status below = walk_pre_order<clear>(child, enter);
      if (below != STATUS_OK) return below;
    } else {
      path[depth] = child;
      next_slot[depth] = 0;
      ++depth;
    }
  }
  return STATUS_OK;
}

}  // namespace mutations

#endif
