// Prior file reader, and the one owner of the prior file's stream. A checking
// pass reads the whole file once and accepts it only if it holds exactly nsets
// lines of two numbers each; from the start of the file again, a value pass
// hands out the two numbers of one data set at a time. Every problem is one
// message on R's console.
#include "routines/prior_file.h"

#include <R_ext/Print.h>

#include <math.h>

#include "genealogy/migration_rule.h"

const char PRIOR_FILE_NAME[] = "prior_val.in";

namespace {

enum class NumberRead { converted, end_of_input, unexpected };

// "%lf" skips white space of every kind first, line ends included, which is
// what makes blank lines vanish from the count.
NumberRead read_number(FILE *file, double *value) {
  int consumed = -1;
  if (fscanf(file, "%lf%n", value, &consumed) == EOF) return NumberRead::end_of_input;
  return consumed == -1 ? NumberRead::unexpected : NumberRead::converted;
}

enum class AfterNumber { line_end, end_of_file, more_on_line };

// Only the true end of the stream ends the pass: getc's EOF is compared as
// an int, so no byte value read before it can pass for the end.
AfterNumber skip_to_next_item(FILE *file) {
  for (;;) {
    const int c = getc(file);
    if (c == ' ' || c == '\t') continue;
    if (c == '\n') return AfterNumber::line_end;
    if (c == EOF) return AfterNumber::end_of_file;
    if (c == '\r') {
      const int next = getc(file);
      if (next == '\n') return AfterNumber::line_end;
      if (next == EOF) return AfterNumber::end_of_file;
      // A lone carriage return is white space to the next conversion anyway.
      ungetc(next, file);
      return AfterNumber::more_on_line;
    }
    ungetc(c, file);
    return AfterNumber::more_on_line;
  }
}

// A value the island run cannot simulate is refused before any table is
// written: a negative or non-finite mutation parameter gives no Poisson mean,
// and a migration parameter is refused by the rule of every run
// (migration_problem).
bool mutation_simulable(double mutation) { return isfinite(mutation) && mutation >= 0; }

MigrationProblem migration_value_problem(const IslandParams &params, double migration) {
  const double lineages = static_cast<double>(params.nsampled) * params.sample_size;
  return migration_problem(migration, params.npop, params.nsampled, lineages);
}

bool values_simulable(const IslandParams &params, double mutation, double migration) {
  return mutation_simulable(mutation) && migration_value_problem(params, migration) == MIGRATION_OK;
}

bool values_can_be_simulated(const IslandParams &params, double mutation, double migration,
                             int line) {
  char problem[160];
  if (!mutation_simulable(mutation)) {
    snprintf(problem, sizeof problem,
             "the mutation parameter at line no. %d is negative or not finite", line);
  } else {
    const MigrationProblem refused = migration_value_problem(params, migration);
    if (refused == MIGRATION_OK) return true;
    snprintf(problem, sizeof problem, "the migration parameter at line no. %d %s", line,
             migration_problem_words(refused));
  }
  Rprintf("%s: %s... Please check the prior file\n", PRIOR_FILE_NAME, problem);
  return false;
}

bool line_count_matches(int lines, int nsets) {
  if (lines > nsets) {
    Rprintf("%s: the number of lines (%d) is larger than expected... Please check the "
            "prior file\n",
            PRIOR_FILE_NAME, lines);
    return false;
  }
  if (lines < nsets) {
    Rprintf("%s: the number of lines (%d) is lower than expected... Please check the "
            "prior file\n",
            PRIOR_FILE_NAME, lines);
    return false;
  }
  return true;
}

bool prior_file_is_well_formed(FILE *file, const IslandParams &params) {
  int lines = 0;
  for (;;) {  // one counted line per turn
    int columns = 0;
    double values[2] = {0, 0};
    for (;;) {  // one number per turn
      double value = 0;
      const NumberRead read = read_number(file, &value);
      if (read == NumberRead::end_of_input) return line_count_matches(lines, params.nsets);
      if (read == NumberRead::unexpected) {
        Rprintf("%s: unexpected character at line no. %d... Please check the prior file\n",
                PRIOR_FILE_NAME, lines + 1);
        return false;
      }
      if (columns < 2) values[columns] = value;
      ++columns;
      const AfterNumber next = skip_to_next_item(file);
      if (next == AfterNumber::end_of_file) return line_count_matches(lines, params.nsets);
      if (next == AfterNumber::line_end) break;
    }
    ++lines;
    if (columns > 2) {
      Rprintf("%s: the number of columns at line no. %d is larger than expected... "
              "Please check the prior file\n",
              PRIOR_FILE_NAME, lines);
      return false;
    }
    if (columns == 1) {
      Rprintf("%s: the number of columns at line no. %d is lower than expected... "
              "Please check the prior file\n",
              PRIOR_FILE_NAME, lines);
      return false;
    }
    if (!values_can_be_simulated(params, values[0], values[1], lines)) return false;
  }
}

void report_stopped() { Rprintf("STOPPED: problem reading prior file...\n"); }

}  // namespace

Status check_prior_file(IslandParams params) {
  priorfile = fopen(PRIOR_FILE_NAME, "r");
  if (priorfile == nullptr) {
    Rprintf("%s: file not found... Run the generate.prior() function first...\n",
            PRIOR_FILE_NAME);
    return STATUS_FILE_ERROR;
  }
  if (!prior_file_is_well_formed(priorfile, params)) {
    close_prior_file();
    return STATUS_BAD_SETTINGS;
  }
  // Also drops what the stream buffered: the value pass reads the file as it
  // is then.
  rewind(priorfile);
  return STATUS_OK;
}

void close_prior_file(void) {
  if (priorfile != nullptr) fclose(priorfile);
  priorfile = nullptr;
}

Status read_prior_values(IslandParams *params) {
  bool ok = true;
  if (fscanf(priorfile, "%lf", &params->mut_rate) != 1) {
    report_stopped();
    ok = false;
  }
  if (fscanf(priorfile, "%lf", &params->mig_rate) != 1) {
    report_stopped();
    ok = false;
  }
  if (!ok) return STATUS_FILE_ERROR;
  // The file may have changed since it was checked; values that cannot be
  // simulated end the run here rather than hang it.
  if (!values_simulable(*params, params->mut_rate, params->mig_rate)) {
    report_stopped();
    return STATUS_BAD_SETTINGS;
  }
  return STATUS_OK;
}
