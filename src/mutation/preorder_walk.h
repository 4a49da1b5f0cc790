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
// call per node: the branches still to enter wait on a small stack, child[1]
// below child[0], so that child[0]'s whole subtree comes before child[1]'s
// branch; a node is left once, when its children are on the stack, and a tip
// as soon as its branch is done. A stack that would run out goes on by
// recursion from the node where it did, so any tree is walked in the same
// order. With `clear`, every node's links are cleared once its children are
// known (enter reads the nodes' values, never their links), so after a whole
// walk every link below `top`, and top's, is null.
template <bool clear, typename Node, typename Enter>
Status walk_pre_order(Node *top, Enter &enter) {
  enum { STACK = 128 };
  Node *parents[STACK];
  Node *children[STACK];
  int waiting = 0;
  const auto leave = [&](Node *node) {
    Node *const first = node->child[0];
    Node *const second = node->child[1];
    clear_links<clear>(node);
    if (second != nullptr) {
      parents[waiting] = node;
      children[waiting++] = second;
    }
    if (first != nullptr) {
      parents[waiting] = node;
      children[waiting++] = first;
    }
  };
  leave(top);
  while (waiting > 0) {
    --waiting;
    Node *const parent = parents[waiting];
    Node *const child = children[waiting];
    const Status entered = enter(parent, child);
    if (entered != STATUS_OK) return entered;
    if (child->child[0] == nullptr && child->child[1] == nullptr) {
      clear_links<clear>(child);  // a tip: nothing below
    } else if (waiting + 2 > STACK) {
      const Status below = walk_pre_order<clear>(child, enter);
      if (below != STATUS_OK) return below;
    } else {
      leave(child);
    }
  }
  return STATUS_OK;
}

}  // namespace mutations

#endif
