// Checks shared by the tests of the two .C routines: the host convention
// that GetRNGstate comes before anything else and PutRNGstate once after
// everything else, and that no file is left open.
#ifndef TARNWICK_TESTS_ROUTINE_CHECKS_H
#define TARNWICK_TESTS_ROUTINE_CHECKS_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include <functional>
#include <string>
#include <utility>

#include "support/fake_r.h"

namespace fixtures {

// Descriptors of this process; a stream the code under test forgot to
// close shows up as one more.
inline int open_descriptor_count() {
  DIR *const dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// While one lives, malloc hands out memory filled with a fixed nonzero byte
// instead of the zeros of fresh pages or the leftovers of an earlier test, so
// a field the code under test reads before writing it shows. (AddressSanitizer
// fills new memory by itself.)
class GarbageFilledMemory {
 public:
  GarbageFilledMemory() { mallopt(M_PERTURB, 0xa5); }
  ~GarbageFilledMemory() { mallopt(M_PERTURB, 0); }
  GarbageFilledMemory(const GarbageFilledMemory &) = delete;
  GarbageFilledMemory &operator=(const GarbageFilledMemory &) = delete;
};

// Under AddressSanitizer a failed allocation ends the process instead of
// returning null, so the tests of the out-of-memory paths skip themselves.
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_TESTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_TESTS_UNDER_ASAN 1
#endif
#endif
#ifndef TARNWICK_TESTS_UNDER_ASAN
#define TARNWICK_TESTS_UNDER_ASAN 0
#endif

// Caps the address space a little above what the process maps now, so that
// a large malloc fails as on a machine without the memory, whatever the
// kernel's overcommit policy. The old limit comes back on destruction.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(long long headroom_bytes) {
    getrlimit(RLIMIT_AS, &previous_);
    long long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit limit = previous_;
    limit.rlim_cur = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + headroom_bytes);
    active_ = pages > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &previous_); }
  AddressSpaceLimit(const AddressSpaceLimit &) = delete;
  AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;
  bool active() const { return active_; }

 private:
  rlimit previous_{};
  bool active_ = false;
};

// Install before one routine call, check after it. What the fake R has seen
// (draws, Poisson calls, console text) is noted at GetRNGstate, which must
// find nothing yet, and at PutRNGstate, after which nothing may follow. The
// optional hooks look at the routine's files and globals at those moments.
class RngStateBracket {
 public:
  explicit RngStateBracket(std::function<void()> at_get = {},
                           std::function<void()> at_put = {}) {
    fake_r::on_get_rng_state([this, at_get = std::move(at_get)] {
      get_ = now();
      if (at_get) at_get();
    });
    fake_r::on_put_rng_state([this, at_put = std::move(at_put)] {
      put_ = now();
      if (at_put) at_put();
    });
  }
  ~RngStateBracket() {
    fake_r::on_get_rng_state({});
    fake_r::on_put_rng_state({});
  }
  RngStateBracket(const RngStateBracket &) = delete;
  RngStateBracket &operator=(const RngStateBracket &) = delete;

  void expect_bracketed() const {
    EXPECT_EQ(fake_r::get_rng_state_calls(), 1);
    EXPECT_EQ(fake_r::put_rng_state_calls(), 1);
    EXPECT_EQ(get_.put_calls, 0) << "PutRNGstate before GetRNGstate";
    EXPECT_EQ(get_.draws, 0) << "drawn before GetRNGstate";
    EXPECT_EQ(get_.poisson_draws, 0u) << "Poisson deviate drawn before GetRNGstate";
    EXPECT_EQ(get_.console, "") << "printed before GetRNGstate";
    const Moment after = now();
    EXPECT_EQ(put_.draws, after.draws) << "drawn after PutRNGstate";
    EXPECT_EQ(put_.poisson_draws, after.poisson_draws) << "Poisson deviate after PutRNGstate";
    EXPECT_EQ(put_.console, after.console) << "printed after PutRNGstate";
  }

 private:
  struct Moment {
    int put_calls = -1;
    int draws = -1;
    size_t poisson_draws = 0;
    std::string console;
  };
  static Moment now() {
    return {fake_r::put_rng_state_calls(), fake_r::uniforms_drawn(),
            fake_r::poisson_means().size(), fake_r::console()};
  }
  Moment get_;
  Moment put_;
};

}  // namespace fixtures

#endif
