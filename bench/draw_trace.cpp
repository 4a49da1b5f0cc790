// Benchmark-only: the recording wrappers of the counting build and the floor
// loop that replays what they recorded.
//
// A run of the counting build records, in order, every uniform deviate, every
// waiting-time logarithm and every Poisson deviate with its mean. The floor
// loop then makes exactly those draws again with R's generator (the same
// numbers of unif_rand, log and Rf_rpois calls, the Poisson means in the same
// order) and nothing else, so its time is what any implementation of the run
// must spend at least.
//
// The trace is a sequence of 32-bit words, tag in the top two bits: a run of
// consecutive uniforms (length in the low bits), one logarithm of 1 - U for
// a uniform U drawn shortly before it, or one Poisson deviate (index of its
// mean in a table of the distinct means). A builder may settle the waits of
// several events at once, so a logarithm's U is looked for among the last
// uniforms drawn; the replay takes its logarithm of the last uniform before
// it, the same call on a value of the same kind.
#include <R.h>
#include <R_ext/Random.h>
#include <Rinternals.h>
#include <Rmath.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <unordered_map>
#include <vector>

namespace {

enum : uint32_t { UNIFORMS = 0u, LOGARITHM = 1u, POISSON = 2u };
constexpr uint32_t TAG_SHIFT = 30;
constexpr uint32_t PAYLOAD = (1u << TAG_SHIFT) - 1;

struct Trace {
  std::vector<uint32_t> words;
  std::vector<double> means;
  std::unordered_map<uint64_t, uint32_t> mean_index;
  // The last uniforms drawn, for the check of a logarithm's argument.
  static constexpr size_t RECENT = 8192;
  std::vector<double> recent = std::vector<double>(RECENT, -1);
  size_t drawn = 0;
  double uniforms = 0, logarithms = 0, poissons = 0;
  double unmatched_logarithms = 0;  // a log not of 1 - U: the replay would differ
  bool recording = false;
};

Trace &trace() {
  static Trace instance;
  return instance;
}

// Whether x is 1 - U for one of the last uniforms, newest first.
bool of_a_recent_uniform(const Trace &t, double x) {
  const size_t kept = t.drawn < Trace::RECENT ? t.drawn : Trace::RECENT;
  for (size_t back = 1; back <= kept; ++back)
    if (x == 1 - t.recent[(t.drawn - back) % Trace::RECENT]) return true;
  return false;
}

void push(uint32_t tag, uint32_t payload) { trace().words.push_back((tag << TAG_SHIFT) | payload); }

}  // namespace

extern "C" {

double tarnwick_bench_unif_rand(void) {
  const double u = unif_rand();
  Trace &t = trace();
  if (t.recording) {
    t.recent[t.drawn++ % Trace::RECENT] = u;
    t.uniforms += 1;
    if (!t.words.empty() && (t.words.back() >> TAG_SHIFT) == UNIFORMS &&
        (t.words.back() & PAYLOAD) < PAYLOAD)
      ++t.words.back();
    else
      push(UNIFORMS, 1);
  }
  return u;
}

double tarnwick_bench_log(double x) {
  Trace &t = trace();
  if (t.recording) {
    t.logarithms += 1;
    if (!of_a_recent_uniform(t, x)) t.unmatched_logarithms += 1;
    push(LOGARITHM, 0);
  }
  return log(x);
}

double tarnwick_bench_rpois(double mu) {
  Trace &t = trace();
  if (t.recording) {
    t.poissons += 1;
    uint64_t bits;
    memcpy(&bits, &mu, sizeof bits);
    auto found = t.mean_index.find(bits);
    uint32_t index;
    if (found == t.mean_index.end()) {
      index = static_cast<uint32_t>(t.means.size());
      t.means.push_back(mu);
      t.mean_index.emplace(bits, index);
    } else {
      index = found->second;
    }
    push(POISSON, index);
  }
  return Rf_rpois(mu);
}

SEXP tarnwick_bench_trace_start(void) {
  Trace &t = trace();
  t = Trace{};
  t.recording = true;
  return R_NilValue;
}

// uniforms, logarithms (one per builder event), Poisson deviates, distinct
// Poisson means, trace words, logarithms not of 1 - U.
SEXP tarnwick_bench_trace_stop(void) {
  Trace &t = trace();
  t.recording = false;
  SEXP result = PROTECT(Rf_allocVector(REALSXP, 6));
  double *const r = REAL(result);
  r[0] = t.uniforms;
  r[1] = t.logarithms;
  r[2] = t.poissons;
  r[3] = static_cast<double>(t.means.size());
  r[4] = static_cast<double>(t.words.size());
  r[5] = t.unmatched_logarithms;
  UNPROTECT(1);
  return result;
}

// The floor loop. Every deviate is added into a sum that is returned, so
// that no draw can be optimised away.
SEXP tarnwick_bench_replay(void) {
  const Trace &t = trace();
  GetRNGstate();
  double sink = 0;
  double last = 0;
  const double *const means = t.means.data();
  for (const uint32_t word : t.words) {
    const uint32_t payload = word & PAYLOAD;
    switch (word >> TAG_SHIFT) {
      case UNIFORMS:
        for (uint32_t i = 0; i < payload; ++i) {
          last = unif_rand();
          sink += last;
        }
        break;
      case LOGARITHM:
        sink += log(1 - last);
        break;
      default:
        sink += Rf_rpois(means[payload]);
        break;
    }
  }
  PutRNGstate();
  return Rf_ScalarReal(sink);
}

}  // extern "C"
