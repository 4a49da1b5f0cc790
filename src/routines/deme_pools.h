// The node pools of every deme of the two .C runs, written once over their
// two deme records.
#ifndef TARNWICK_ROUTINES_DEME_POOLS_H
#define TARNWICK_ROUTINES_DEME_POOLS_H

#include <stdlib.h>

#ifdef __cplusplus
#include <type_traits>
#endif

#include "common/records.h"
#include "common/memory.h"

#ifdef __cplusplus

namespace deme_pools {

// The node type of a deme record.
template <typename Deme>
using NodeOf = typename std::remove_pointer<decltype(Deme::nodes)>::type;

template <typename Deme>
void free_demes(Deme *demes, int npop) {
  if (demes == nullptr) return;
  for (int d = 0; d < npop; ++d) {
    free(demes[d].lineages);
    free(demes[d].nodes);
  }
  free(demes);
}

// `npop` demes, the first `nsampled` with `sample_size` sampled genes, each
// with a lineage array and a node pool of `capacity` (migrants and the nodes
// of coalescences after migration can land in any deme) and every link
// cleared; every other field zero. Null, with nothing left allocated, when
// the demes and `other_bytes` more would not fit in the memory within reach
// or an allocation fails.
template <typename Deme>
Deme *allocate_demes(int npop, int nsampled, int sample_size, int capacity, double other_bytes) {
  using Node = NodeOf<Deme>;
  const double pool_bytes = capacity * static_cast<double>(sizeof(Node *) + sizeof(Node));
  if (!memory_within_reach(npop * (sizeof(Deme) + pool_bytes) + other_bytes)) return nullptr;
  Deme *const demes = static_cast<Deme *>(calloc(static_cast<size_t>(npop), sizeof(Deme)));
  if (demes == nullptr) return nullptr;
  for (int d = 0; d < npop; ++d) demes[d].n_sampled = d < nsampled ? sample_size : 0;
  const size_t size = static_cast<size_t>(capacity);
  for (int d = 0; d < npop; ++d) {
    demes[d].lineages = static_cast<Node **>(malloc(sizeof(Node *) * size));
    demes[d].nodes = static_cast<Node *>(malloc(sizeof(Node) * size));
    if (demes[d].lineages == nullptr || demes[d].nodes == nullptr) {
      free_demes(demes, npop);
      return nullptr;
    }
    for (size_t i = 0; i < size; ++i) {
      demes[d].nodes[i].parent = nullptr;
      demes[d].nodes[i].child[0] = nullptr;
      demes[d].nodes[i].child[1] = nullptr;
    }
  }
  return demes;
}

}  // namespace deme_pools

#endif

#endif
