// compute_multilocus_statistics and write_outputs: the summary of the loci of
// one data set and its line of the statistics table "sim_stats.out".
//
// The eight diversity statistics are means over loci; F_ST is the ratio of
// the numerators summed over loci to the summed denominators, never a mean of
// per-locus ratios, so monomorphic loci (0/0) leave it unchanged.
#include "statistics/statistics.h"

const char STATS_TABLE_HEADER[] =
    "tot_nb_all  avg_nb_all     tot_het     avg_het        F_ST tot_var_sze avg_var_sze "
    "tot_Shannon avg_Shannon\n";

void compute_multilocus_statistics(IslandParams params, LocusStats *summary,
                                   const LocusStats *loci) {
  summary->avg_het = 0;
  summary->tot_het = 0;
  summary->avg_nb_all = 0;
  summary->tot_nb_all = 0;
  summary->avg_var_sze = 0;
  summary->tot_var_sze = 0;
  summary->fst_num = 0;
  summary->fst_den = 0;
  summary->avg_Shannon = 0;
  summary->tot_Shannon = 0;
  for (int l = 0; l < params.nloci; ++l) {
    const LocusStats &locus = loci[l];
    summary->avg_het += locus.avg_het;
    summary->tot_het += locus.tot_het;
    summary->avg_nb_all += locus.avg_nb_all;
    summary->tot_nb_all += locus.tot_nb_all;
    summary->avg_var_sze += locus.avg_var_sze;
    summary->tot_var_sze += locus.tot_var_sze;
    summary->fst_num += locus.fst_num;
    summary->fst_den += locus.fst_den;
    summary->avg_Shannon += locus.avg_Shannon;
    summary->tot_Shannon += locus.tot_Shannon;
  }
  summary->F_ST = summary->fst_num / summary->fst_den;
  const double loci_count = params.nloci;
  summary->avg_het /= loci_count;
  summary->tot_het /= loci_count;
  summary->avg_nb_all /= loci_count;
  summary->tot_nb_all /= loci_count;
  summary->avg_var_sze /= loci_count;
  summary->tot_var_sze /= loci_count;
  summary->avg_Shannon /= loci_count;
  summary->tot_Shannon /= loci_count;
}

// Fields are tab-separated while the header is space-aligned; a reader that
// splits on runs of white space reads both alike.
void write_stats_line(FILE *stream, const LocusStats *summary) {
  fprintf(stream, "%10.6f\t%10.6f\t%10.6f\t%10.6f\t%10.6f\t%10.6f\t%10.6f\t%10.6f\t%10.6f\n",
          summary->tot_nb_all, summary->avg_nb_all, summary->tot_het, summary->avg_het,
          summary->F_ST, summary->tot_var_sze, summary->avg_var_sze, summary->tot_Shannon,
          summary->avg_Shannon);
}

void write_outputs(LocusStats summary) { write_stats_line(outfile, &summary); }
