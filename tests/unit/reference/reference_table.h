// The lines of the two routines' output files as their definitions give
// them, for the whole-run differential tests: the multilocus summary (means
// over loci summed in locus order, F_ST the ratio of the summed numerator and
// denominator) printed "%10.6f" with tabs, and a "tmp.dat" line of the counts
// of state 0 per sampled deme. Written from the definitions, sharing no code
// with the library's summary and writers.
#ifndef TARNWICK_TESTS_REFERENCE_TABLE_H
#define TARNWICK_TESTS_REFERENCE_TABLE_H

#include <stdio.h>

#include <string>
#include <vector>

#include "common/records.h"

namespace reference {

inline const char *island_table_header() {
  return "tot_nb_all  avg_nb_all     tot_het     avg_het        F_ST tot_var_sze avg_var_sze "
         "tot_Shannon avg_Shannon\n";
}

// The nine columns of one data set, in the table's order.
inline std::vector<double> multilocus_columns(const std::vector<LocusStats> &loci) {
  double tot_nb_all = 0, avg_nb_all = 0, tot_het = 0, avg_het = 0, tot_var_sze = 0,
         avg_var_sze = 0, tot_shannon = 0, avg_shannon = 0, fst_num = 0, fst_den = 0;
  for (const LocusStats &l : loci) {
    tot_nb_all += l.tot_nb_all;
    avg_nb_all += l.avg_nb_all;
    tot_het += l.tot_het;
    avg_het += l.avg_het;
    tot_var_sze += l.tot_var_sze;
    avg_var_sze += l.avg_var_sze;
    tot_shannon += l.tot_Shannon;
    avg_shannon += l.avg_Shannon;
    fst_num += l.fst_num;
    fst_den += l.fst_den;
  }
  const double n = static_cast<double>(loci.size());
  return {tot_nb_all / n,  avg_nb_all / n,  tot_het / n,     avg_het / n, fst_num / fst_den,
          tot_var_sze / n, avg_var_sze / n, tot_shannon / n, avg_shannon / n};
}

inline std::string island_table_line(const std::vector<double> &columns) {
  std::string line;
  char field[512];
  for (size_t c = 0; c < columns.size(); ++c) {
    snprintf(field, sizeof field, "%10.6f%c", columns[c], c + 1 < columns.size() ? '\t' : '\n');
    line += field;
  }
  return line;
}

// A line of "tmp.dat": for each sampled deme, how many of its sampled genes
// carry state 0, each "%8d" and a tab; then the newline.
inline std::string tree_line(const PopRecord *demes, int nsampled) {
  std::string line;
  char field[32];
  for (int d = 0; d < nsampled; ++d) {
    int zeros = 0;
    for (int i = 0; i < demes[d].n_sampled; ++i) zeros += demes[d].nodes[i].state == 0;
    snprintf(field, sizeof field, "%8d\t", zeros);
    line += field;
  }
  return line + "\n";
}

}  // namespace reference

#endif
