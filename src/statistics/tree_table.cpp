// WriteOutputs: the binary-marker run's table "tmp.dat", one line per
// replicate genealogy with the number of sampled genes in state 0 (the
// ancestor's state) in each sampled deme.
#include <stdio.h>

#include "statistics/statistics.h"

// The sampled genes are the first n_sampled nodes of each deme's pool; the
// nodes of coalescences come after them.
void write_tree_line(FILE *stream, const PopRecord *populations, int nsampled) {
  for (int d = 0; d < nsampled; ++d) {
    const PopRecord &pop = populations[d];
    int zeros = 0;
    for (int i = 0; i < pop.n_sampled; ++i) zeros += pop.nodes[i].state == 0;
    fprintf(stream, "%8d\t", zeros);
  }
  fputc('\n', stream);
}

void WriteOutputs(TreeParams params) { write_tree_line(outputfile, population, params.nsampled); }
