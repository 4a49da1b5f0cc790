// Link-time stand-in for R in the unit tests (see fake_r.h).
#include "support/fake_r.h"

#include <R_ext/Random.h>
#include <R_ext/Rdynload.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <utility>

namespace {

struct FakeR {
  std::deque<double> uniforms;
  bool pseudo_random = false;
  unsigned long long state = 0;
  int drawn = 0;
  std::deque<double> poisson;
  std::vector<double> means;
  std::function<void()> on_poisson;
  bool pseudo_random_poisson = false;
  std::deque<double> gamma;
  bool pseudo_random_gamma = false;
  std::vector<std::pair<double, double>> gamma_calls;
  std::string console;
  int get_calls = 0;
  int put_calls = 0;
  std::function<void()> on_get;
  std::function<void()> on_put;
  std::vector<fake_r::Registration> registrations;
  std::vector<fake_r::Registration> call_registrations;
  bool other_tables = false;
  int dynamic_calls = 0;
  bool dynamic_allowed = true;
  int interrupt_at = 0;
  int questions = 0;
  // The message of the error that answers the question at interrupt_at
  // (empty: an interrupt answers it), and whether that question is now
  // being asked.
  std::string error_at_question;
  bool raising = false;
};

FakeR &fake() {
  static FakeR instance;
  return instance;
}

// A 64-bit linear congruential generator's top 53 bits, mapped into (0, 1).
double next_pseudo_uniform() {
  FakeR &f = fake();
  f.state = f.state * 6364136223846793005ULL + 1442695040888963407ULL;
  return (static_cast<double>(f.state >> 11) + 0.5) / 9007199254740992.0;
}

// The tests' own gamma and Poisson deviates come from unif_rand, so that
// they use the pseudo-random uniforms and are counted with them.
double next_uniform() { return unif_rand(); }

// A standard normal deviate by Box and Muller's method (one of the pair).
double pseudo_normal() {
  const double u = next_uniform();
  const double v = next_uniform();
  return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
}

// Marsaglia and Tsang (2000); a shape below 1 through the boost
// X(a) = X(a + 1) U^(1/a).
double pseudo_gamma(double shape, double scale) {
  if (shape < 1) return pseudo_gamma(shape + 1, scale) * std::pow(next_uniform(), 1 / shape);
  const double d = shape - 1.0 / 3;
  const double c = 1 / std::sqrt(9 * d);
  for (;;) {
    double x, v;
    do {
      x = pseudo_normal();
      v = 1 + c * x;
    } while (v <= 0);
    v = v * v * v;
    const double u = next_uniform();
    if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) return d * v * scale;
  }
}

// Inversion of the Poisson distribution function; fine for the small means
// of the tests.
double pseudo_poisson(double mu) {
  const double u = next_uniform();
  double p = std::exp(-mu);
  double cumulative = p;
  double k = 0;
  while (u > cumulative && p > 0) {
    k += 1;
    p *= mu / k;
    cumulative += p;
  }
  return k;
}

}  // namespace

namespace fake_r {

void script_gamma(const std::vector<double> &values) {
  fake().gamma.assign(values.begin(), values.end());
  fake().pseudo_random_gamma = false;
}
void use_pseudo_random_gamma() { fake().pseudo_random_gamma = true; }
const std::vector<std::pair<double, double>> &gamma_calls() { return fake().gamma_calls; }
void use_pseudo_random_poisson() { fake().pseudo_random_poisson = true; }

void reset() {
  fake() = FakeR{};
  free_objects();
}

void interrupt_at_question(int question) { fake().interrupt_at = question; }
void error_at_question(int question, const std::string &message) {
  fake().interrupt_at = question;
  fake().error_at_question = message;
}
int interrupt_questions() { return fake().questions; }

void script_uniforms(const std::vector<double> &values) {
  fake().uniforms.assign(values.begin(), values.end());
  fake().pseudo_random = false;
}

void use_pseudo_random_uniforms(unsigned seed) {
  fake().pseudo_random = true;
  fake().state = seed;
}

int uniforms_drawn() { return fake().drawn; }
int uniforms_left() { return static_cast<int>(fake().uniforms.size()); }

void script_poisson(const std::vector<double> &values) {
  fake().poisson.assign(values.begin(), values.end());
}

const std::vector<double> &poisson_means() { return fake().means; }
void on_poisson(std::function<void()> hook) { fake().on_poisson = std::move(hook); }
const std::string &console() { return fake().console; }
int get_rng_state_calls() { return fake().get_calls; }
int put_rng_state_calls() { return fake().put_calls; }
void on_get_rng_state(std::function<void()> hook) { fake().on_get = std::move(hook); }
void on_put_rng_state(std::function<void()> hook) { fake().on_put = std::move(hook); }
const std::vector<Registration> &registered_c_routines() { return fake().registrations; }
const std::vector<Registration> &registered_call_routines() {
  return fake().call_registrations;
}
bool other_routine_tables_registered() { return fake().other_tables; }
int use_dynamic_symbols_calls() { return fake().dynamic_calls; }
bool dynamic_symbols_allowed() { return fake().dynamic_allowed; }

}  // namespace fake_r

extern "C" {

double Rf_rgamma(double shape, double scale) {
  FakeR &f = fake();
  f.gamma_calls.emplace_back(shape, scale);
  if (f.pseudo_random_gamma) return pseudo_gamma(shape, scale);
  if (f.gamma.empty()) {
    ADD_FAILURE() << "Rf_rgamma called after the scripted deviates ran out";
    return shape * scale;
  }
  const double x = f.gamma.front();
  f.gamma.pop_front();
  return x;
}

double unif_rand(void) {
  FakeR &f = fake();
  ++f.drawn;
  if (f.pseudo_random) return next_pseudo_uniform();
  if (f.uniforms.empty()) {
    ADD_FAILURE() << "unif_rand called after the scripted deviates ran out (draw "
                  << f.drawn << ")";
    return 0.5;
  }
  const double u = f.uniforms.front();
  f.uniforms.pop_front();
  return u;
}

double Rf_rpois(double mu) {
  // As in R, a mean of 0 gives 0 and leaves the generator alone: such a call
  // is no draw, so it is neither recorded nor given a scripted deviate.
  if (mu == 0) return 0;
  FakeR &f = fake();
  f.means.push_back(mu);
  if (f.on_poisson) f.on_poisson();
  if (f.pseudo_random_poisson) return pseudo_poisson(mu);
  if (f.poisson.empty()) return 0;
  const double n = f.poisson.front();
  f.poisson.pop_front();
  return n;
}

void Rprintf(const char *format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  fake().console += buffer;
}

void GetRNGstate(void) {
  ++fake().get_calls;
  if (fake().on_get) fake().on_get();
}

void PutRNGstate(void) {
  ++fake().put_calls;
  if (fake().on_put) fake().on_put();
}

int R_registerRoutines(DllInfo *, const R_CMethodDef *const c_routines,
                       const R_CallMethodDef *const call_routines,
                       const R_FortranMethodDef *const fortran_routines,
                       const R_ExternalMethodDef *const external_routines) {
  for (const R_CMethodDef *r = c_routines; r != nullptr && r->name != nullptr; ++r)
    fake().registrations.push_back(
        {r->name, r->numArgs, r->types != nullptr, reinterpret_cast<void (*)()>(r->fun)});
  for (const R_CallMethodDef *r = call_routines; r != nullptr && r->name != nullptr; ++r)
    fake().call_registrations.push_back(
        {r->name, r->numArgs, false, reinterpret_cast<void (*)()>(r->fun)});
  fake().other_tables = fortran_routines != nullptr || external_routines != nullptr;
  return TRUE;
}

Rboolean R_ToplevelExec(void (*fun)(void *), void *data) {
  FakeR &f = fake();
  ++f.questions;
  if (f.interrupt_at > 0 && f.questions >= f.interrupt_at) {
    // An error runs the question as far as its calling handlers, then jumps.
    if (!f.error_at_question.empty()) {
      f.raising = true;
      fun(data);
      f.raising = false;
    }
    return FALSE;
  }
  fun(data);
  return TRUE;
}

void R_CheckUserInterrupt(void) {}

SEXP R_withCallingErrorHandler(SEXP (*body)(void *), void *body_data,
                               SEXP (*handler)(SEXP, void *), void *handler_data) {
  FakeR &f = fake();
  if (!f.raising) return body(body_data);
  std::vector<std::pair<std::string, SEXP>> elements;
  elements.emplace_back("message", fake_r::strings({f.error_at_question}));
  SEXP condition = fake_r::list(elements);
  return handler(condition, handler_data);
}

Rboolean R_useDynamicSymbols(DllInfo *, Rboolean value) {
  ++fake().dynamic_calls;
  fake().dynamic_allowed = value == TRUE;
  return TRUE;
}

}  // extern "C"
