// A link-time stand-in for the parts of R that the native library calls:
// the generator (unif_rand, Rf_rpois), the console (Rprintf), the random
// state calls and routine registration. Tests script the deviates the code
// under test will draw and then read back what it drew and printed.
#ifndef TARNWICK_TESTS_FAKE_R_H
#define TARNWICK_TESTS_FAKE_R_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

// R's handle of an object, as Rinternals.h declares it.
typedef struct SEXPREC *SEXP;

namespace fake_r {

// Clears every script, record and counter.
void reset();

// Uniform deviates handed out by unif_rand, in order. Once the script is
// used up, unif_rand fails the running test and returns 0.5.
void script_uniforms(const std::vector<double> &values);
// Instead of a script: deviates from a small fixed-seed generator, for
// tests that need many draws but not particular ones.
void use_pseudo_random_uniforms(unsigned seed);
int uniforms_drawn();
int uniforms_left();

// Poisson deviates handed out by Rf_rpois, in order; once used up, Rf_rpois
// returns 0. The means it was called with are recorded. A call of mean 0 is
// no draw (R gives 0 and leaves its generator as it was): it takes no
// scripted deviate and is not recorded, so that code which leaves such calls
// out and code which makes them show the same draws.
void script_poisson(const std::vector<double> &values);
const std::vector<double> &poisson_means();
// Runs inside every Rf_rpois, after the mean is recorded: a way into the
// middle of a run.
void on_poisson(std::function<void()> hook);

// Gamma deviates handed out by Rf_rgamma, in order; the (shape, scale)
// pairs it was called with are recorded. Once the script is used up,
// Rf_rgamma fails the running test and returns the mean, shape * scale.
// Instead of a script: deviates of the gamma law from the pseudo-random
// uniforms (Marsaglia and Tsang's method, written for the tests).
void script_gamma(const std::vector<double> &values);
void use_pseudo_random_gamma();
const std::vector<std::pair<double, double>> &gamma_calls();
// Poisson deviates from the pseudo-random uniforms (by inversion) instead of
// the script.
void use_pseudo_random_poisson();

// Everything printed with Rprintf since the last reset.
const std::string &console();

int get_rng_state_calls();
int put_rng_state_calls();
// Run inside GetRNGstate and PutRNGstate, after the call is counted, so that a
// test sees what the routine has done up to that moment.
void on_get_rng_state(std::function<void()> hook);
void on_put_rng_state(std::function<void()> hook);

// What R_init_Tarnwick registered.
struct Registration {
  std::string name;
  int num_args;
  bool has_types;
  void (*routine)() = nullptr;
};
const std::vector<Registration> &registered_c_routines();
const std::vector<Registration> &registered_call_routines();
// Whether a .Fortran or .External table was passed.
bool other_routine_tables_registered();
int use_dynamic_symbols_calls();
bool dynamic_symbols_allowed();

// User interrupts: R_ToplevelExec around R_CheckUserInterrupt reports an
// interrupt (returns FALSE) at the given question, counted from 1 since the
// last reset; 0 never. The questions asked are counted either way.
void interrupt_at_question(int question);
int interrupt_questions();
// As interrupt_at_question, but the question is answered by an R error of
// this message (a time limit reached), which the calling error handlers of
// the question see before the jump.
void error_at_question(int question, const std::string &message);

// R objects for the .Call glue (support/fake_sexp.cpp), freed by reset().
SEXP integers(const std::vector<int> &values);
SEXP doubles(const std::vector<double> &values);
SEXP logicals(const std::vector<int> &values);
SEXP strings(const std::vector<std::string> &values);
// x with the given names.
SEXP named(SEXP x, const std::vector<std::string> &names);
SEXP list(const std::vector<std::pair<std::string, SEXP>> &elements);
// The element of a named list, R_NilValue when absent.
SEXP element(SEXP list, const std::string &name);
std::string chars(SEXP string_vector, int i);
void free_objects();

}  // namespace fake_r

#endif
