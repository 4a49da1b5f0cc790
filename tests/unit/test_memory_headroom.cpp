// memory_headroom: the memory a run may still take, from the system's
// available memory, the limits of the process's control groups and its
// resource limits. The files are laid out below a fake root; the resource
// limits are the real ones, lowered for the length of a test.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/memory.h"
#include "support/case_names.h"
#include "support/routine_checks.h"

namespace {

// A fresh directory for a fake root, removed with everything in it on
// destruction.
class FakeRoot {
 public:
  FakeRoot() {
    char pattern[] = "/tmp/tarnwick-headroom-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~FakeRoot() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  FakeRoot(const FakeRoot &) = delete;
  FakeRoot &operator=(const FakeRoot &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// A file below the fake root, with every directory on its way.
void lay_out(const std::string &root, const std::string &path, const std::string &text) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir((root + path.substr(0, slash)).c_str(), 0755);
  std::ofstream(root + path, std::ios::binary) << text;
}

double physical_memory() {
  return static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

const double MiB = 1 << 20;

// Room left in the process's own limits, which the files below do not
// change; every case's answer must lie below it.
double rlimit_room() {
  FakeRoot empty;
  return memory_headroom(empty.path().c_str());
}

struct HeadroomCase {
  const char *what;
  std::vector<std::pair<std::string, std::string>> files;
  double expected;
};

std::ostream &operator<<(std::ostream &out, const HeadroomCase &c) { return out << c.what; }

class MemoryHeadroom : public ::testing::TestWithParam<HeadroomCase> {};

TEST_P(MemoryHeadroom, IsTheLeastRoomOfEverySource) {
  const HeadroomCase &c = GetParam();
  ASSERT_LT(c.expected, rlimit_room()) << "the case needs a machine with more memory";
  FakeRoot directory;
  ASSERT_FALSE(directory.path().empty());
  for (const auto &[path, text] : c.files) lay_out(directory.path(), path, text);
  EXPECT_EQ(memory_headroom(directory.path().c_str()), c.expected);
}

const char MEMINFO[] = "MemTotal:       32000000 kB\nMemFree:         1000000 kB\n"
                       "MemAvailable:    2000000 kB\nBuffers:          100000 kB\n";
const double AVAILABLE = 2000000.0 * 1024;

const HeadroomCase headroom_cases[] = {
    {"available memory alone", {{"/proc/meminfo", MEMINFO}}, AVAILABLE},
    {"cgroup v2 limit less usage, the lowest level up to the root",
     {{"/proc/meminfo", MEMINFO},
      {"/proc/self/cgroup", "0::/jobs.slice/job-7\n"},
      {"/sys/fs/cgroup/jobs.slice/job-7/memory.max", "max\n"},
      {"/sys/fs/cgroup/jobs.slice/job-7/memory.current", "12345\n"},
      {"/sys/fs/cgroup/jobs.slice/memory.max", "600000000\n"},
      {"/sys/fs/cgroup/jobs.slice/memory.current", "100000000\n"}},
     500000000},
    {"cgroup v2 of a namespaced container: its own group is the root",
     {{"/proc/meminfo", MEMINFO},
      {"/proc/self/cgroup", "0::/\n"},
      {"/sys/fs/cgroup/memory.max", "300000000\n"},
      {"/sys/fs/cgroup/memory.current", "100000000\n"}},
     200000000},
    {"cgroup v2 group of another namespace, seen from inside it",
     {{"/proc/meminfo", MEMINFO},
      {"/proc/self/cgroup", "0::/../outside/job\n"},
      {"/sys/fs/cgroup/memory.max", "300000000\n"},
      {"/sys/fs/cgroup/memory.current", "0\n"}},
     300000000},
    {"cgroup v1 memory controller beside others",
     {{"/proc/meminfo", MEMINFO},
      {"/proc/self/cgroup", "5:cpu,cpuacct:/x\n4:memory:/api/run\n0::/\n"},
      {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
      {"/sys/fs/cgroup/memory/api/memory.limit_in_bytes", "9223372036854771712\n"},
      {"/sys/fs/cgroup/memory/api/run/memory.limit_in_bytes", "400000000\n"},
      {"/sys/fs/cgroup/memory/api/run/memory.usage_in_bytes", "150000000\n"}},
     250000000},
    {"usage above the limit leaves nothing",
     {{"/proc/meminfo", MEMINFO},
      {"/proc/self/cgroup", "0::/\n"},
      {"/sys/fs/cgroup/memory.max", "300000000\n"},
      {"/sys/fs/cgroup/memory.current", "300004096\n"}},
     0},
    {"a cgroup limit above the available memory",
     {{"/proc/meminfo", MEMINFO},
      {"/proc/self/cgroup", "0::/\n"},
      {"/sys/fs/cgroup/memory.max", "4000000000\n"},
      {"/sys/fs/cgroup/memory.current", "1000\n"}},
     AVAILABLE},
};

INSTANTIATE_TEST_SUITE_P(Sources, MemoryHeadroom, ::testing::ValuesIn(headroom_cases),
                         fixtures::CaseName());

TEST(MemoryHeadroomWithoutFiles, IsThePhysicalMemoryOrLess) {
  FakeRoot empty;
  const double headroom = memory_headroom(empty.path().c_str());
  EXPECT_GT(headroom, 0);
  EXPECT_LE(headroom, physical_memory());
}

// Under a cap on the address space a little above what the process maps now,
// only that little is left, however much memory the machine has.
TEST(MemoryHeadroomUnderResourceLimits, IsTheRoomLeftUnderRlimitAs) {
  std::ifstream status("/proc/self/status");
  if (!status) GTEST_SKIP() << "no /proc/self/status";
  {
    fixtures::AddressSpaceLimit limit(64 << 20);
    ASSERT_TRUE(limit.active());
    const double headroom = memory_headroom("");
    EXPECT_LE(headroom, 64 * MiB);
    EXPECT_GT(headroom, 32 * MiB);
    EXPECT_FALSE(memory_within_reach(256 * MiB));
    EXPECT_TRUE(memory_within_reach(8 * MiB));
  }
  EXPECT_TRUE(memory_within_reach(256 * MiB)) << "the limit is gone again";
}

TEST(MemoryHeadroomUnderResourceLimits, IsTheRoomLeftUnderRlimitData) {
  std::ifstream status("/proc/self/status");
  std::string line;
  double data_kb = -1;
  while (std::getline(status, line))
    if (line.rfind("VmData:", 0) == 0) data_kb = std::stod(line.substr(7));
  if (data_kb < 0) GTEST_SKIP() << "no VmData in /proc/self/status";
  rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &previous), 0);
  rlimit lowered = previous;
  lowered.rlim_cur = static_cast<rlim_t>(data_kb * 1024 + 64 * MiB);
  if (previous.rlim_cur != RLIM_INFINITY && previous.rlim_cur < lowered.rlim_cur)
    GTEST_SKIP() << "RLIMIT_DATA is already lower";
  ASSERT_EQ(setrlimit(RLIMIT_DATA, &lowered), 0);
  const double headroom = memory_headroom("");
  const bool small_fits = memory_within_reach(8 * MiB);
  const bool large_fits = memory_within_reach(256 * MiB);
  setrlimit(RLIMIT_DATA, &previous);
  EXPECT_LE(headroom, 64 * MiB);
  EXPECT_GT(headroom, 32 * MiB);
  EXPECT_TRUE(small_fits);
  EXPECT_FALSE(large_fits);
}

}  // namespace
