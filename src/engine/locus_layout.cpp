/*
 * Packs the matrix of sizes into one compact sample per locus, leaving out untyped demes. A first
 * pass counts the typed entries so that the shared arrays are sized once; the second fills them
 * and points each locus at its own stretch, so those arrays must not be resized afterwards.
 */
#include "engine/locus_layout.h"

#include <math.h>

namespace tarnwick {

namespace {

int size_at(const int *sizes, int nsampled, int d, int l) {
  return sizes[static_cast<size_t>(l) * static_cast<size_t>(nsampled) + static_cast<size_t>(d)];
}

}  // namespace

bool describe_loci(LocusLayout &layout, const int *sizes, int nsampled, int nloci) {
  size_t typed = 0;
  for (int l = 0; l < nloci; ++l)
    for (int d = 0; d < nsampled; ++d) typed += size_at(sizes, nsampled, d, l) > 0;
  if (!layout.loci.resize(static_cast<size_t>(nloci)) || !layout.typed_demes.resize(typed) ||
      !layout.typed_counts.resize(typed))
    return false;
  size_t first = 0;
  size_t at = 0;
  for (int l = 0; l < nloci; ++l) {
    LocusSample &locus = layout.loci[static_cast<size_t>(l)];
    // With typed counts 5, 0, 3 at locus 0, locus 1 starts at entry 2 of the typed arrays and at
    // allele 8.
    locus = LocusSample{layout.typed_demes.data + at, layout.typed_counts.data + at, 0, 0, first};
    for (int d = 0; d < nsampled; ++d) {
      const int n = size_at(sizes, nsampled, d, l);
      if (n <= 0) continue;
      locus.demes[locus.present] = d;
      locus.counts[locus.present] = n;
      ++locus.present;
      locus.genes += n;
    }
    at += static_cast<size_t>(locus.present);
    first += static_cast<size_t>(locus.genes);
    if (locus.genes > layout.max_genes) layout.max_genes = locus.genes;
    if (locus.present > layout.max_demes) layout.max_demes = locus.present;
  }
  layout.genes_per_set = first;
  return true;
}

bool shape_usable(const double *shapes, int row, double mean) {
  if (shapes == nullptr) return true;
  const double shape = shapes[row];
  // The negated comparison also refuses NaN.
  if (!(shape > 0)) return false;
  // A tiny positive shape can still make mean / shape overflow.
  return !isfinite(shape) || isfinite(mean / shape);
}

}  // namespace tarnwick
