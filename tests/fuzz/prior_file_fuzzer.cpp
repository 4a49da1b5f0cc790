// libFuzzer target for the prior-file reader. The first two bytes of an input
// choose the run's settings (nsets, npop, nsampled); the rest is written as
// "prior_val.in" and checked. Whatever the bytes, the checking pass must end
// with exactly one well-formed message and the file closed, or accept the file
// and leave it open; after acceptance the value pass must hand out exactly
// nsets pairs of values that the island run can simulate, silently.
//
// Built with clang++ -fsanitize=fuzzer,address,undefined against an archive of
// the library, from which the linker takes only the reader and the globals;
// the Rprintf below is the whole of R that the reader needs.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "common/records.h"
#include "routines/prior_file.h"
#include "genealogy/migration_rule.h"

namespace {

std::string console;
std::string work_directory;

// A violated property aborts, which libFuzzer records as a crash together
// with the input that caused it.
[[noreturn]] void fail(const char *what) {
  fprintf(stderr, "prior file fuzzer: %s\nconsole was: [%s]\n", what, console.c_str());
  abort();
}

void remove_work_directory() {
  if (work_directory.empty()) return;
  unlink((work_directory + "/" + PRIOR_FILE_NAME).c_str());
  rmdir(work_directory.c_str());
}

bool starts_with(const std::string &text, const std::string &prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string &text, const std::string &suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The line number, or the line count, that a refusal reports.
long reported_number(const std::string &message) {
  const size_t at = message.find_first_of("0123456789-");
  if (at == std::string::npos) fail("a refusal without its line number");
  return strtol(message.c_str() + at, nullptr, 10);
}

// Every refusal of the checking pass is one line that names the file, says
// what is wrong with a line number or a line count, and asks for a check.
void check_refusal(const std::string &data, int nsets) {
  if (priorfile != nullptr) fail("a refused prior file was left open");
  const std::string &message = console;
  if (message.empty()) fail("a refusal without a message");
  if (message.find('\n') != message.size() - 1) fail("a refusal must print exactly one line");
  const std::string head = std::string(PRIOR_FILE_NAME) + ": ";
  if (!starts_with(message, head)) fail("a refusal that does not name the prior file");
  if (!ends_with(message, "... Please check the prior file\n"))
    fail("a refusal that does not end by asking for a check");

  long line_ends = 0;
  for (const char c : data) line_ends += c == '\n';
  const long number = reported_number(message.substr(head.size()));
  if (message.find("the number of lines (") != std::string::npos) {
    const bool larger = message.find(") is larger than expected") != std::string::npos;
    const bool lower = message.find(") is lower than expected") != std::string::npos;
    if (larger == lower) fail("a line-count refusal that is neither larger nor lower");
    if (number < 0 || number > line_ends) fail("a line count beyond the line ends read");
    if (larger && number <= nsets) fail("lines-larger with no more lines than nsets");
    if (lower && number >= nsets) fail("lines-lower with no fewer lines than nsets");
    return;
  }
  // Messages about one line report a line that exists: at most one more than
  // the line ends, for the last line without an end.
  if (number < 1 || number > line_ends + 1) fail("a line number outside the file");
  static const char *const line_problems[] = {
      "unexpected character at line no. ",
      "the number of columns at line no. ",
      "the mutation parameter at line no. ",
      "the migration parameter at line no. ",
  };
  for (const char *const problem : line_problems)
    if (starts_with(message.substr(head.size()), problem)) return;
  fail("a refusal that is none of the reader's messages");
}

// After acceptance the value pass reads exactly nsets data sets, prints
// nothing, and every pair is one that the run can simulate.
void check_value_pass(IslandParams params) {
  if (priorfile == nullptr) fail("an accepted prior file is not open");
  if (params.nsets < 0) fail("a negative nsets was accepted");
  for (int set = 0; set < params.nsets; ++set) {
    if (read_prior_values(&params) != STATUS_OK) fail("the value pass failed on an accepted file");
    if (!std::isfinite(params.mut_rate) || params.mut_rate < 0)
      fail("an accepted mutation parameter cannot be simulated");
    if (!std::isfinite(params.mig_rate) || params.mig_rate < 0)
      fail("an accepted migration parameter cannot be simulated");
    if (params.mig_rate == 0 && params.nsampled >= 2)
      fail("migration 0 was accepted with several sampled demes");
    if (params.mig_rate > 0 && params.npop == 1)
      fail("migration was accepted with a single deme");
    if (!migration_rate_representable(params.mig_rate,
                                      static_cast<double>(params.nsampled) * params.sample_size))
      fail("a migration parameter whose event rates overflow was accepted");
  }
  if (!console.empty()) fail("the value pass of an accepted file printed a message");
  close_prior_file();
}

}  // namespace

extern "C" void Rprintf(const char *format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  console += buffer;
}

// The reader opens its file by a fixed name in the current directory, so the
// fuzzer works in a private directory of its own.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char pattern[] = "/tmp/tarnwick-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
    perror("prior file fuzzer: no working directory");
    exit(1);
  }
  work_directory = pattern;
  atexit(remove_work_directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *bytes, size_t size) {
  if (size < 2) return 0;
  // nsets from -2 to 13 makes both acceptance and every line-count refusal
  // reachable; one to three demes, with one to all of them sampled, and one
  // to 28 genes per deme reach every migration rule.
  IslandParams params = {};
  params.nsets = static_cast<int>(bytes[0] % 16) - 2;
  params.npop = 1 + bytes[1] % 3;
  params.nsampled = 1 + (bytes[1] / 3) % params.npop;
  params.sample_size = 1 + bytes[1] / 9;
  const std::string data(reinterpret_cast<const char *>(bytes + 2), size - 2);

  FILE *const file = fopen(PRIOR_FILE_NAME, "wb");
  if (file == nullptr || fwrite(data.data(), 1, data.size(), file) != data.size() ||
      fclose(file) != 0)
    fail("cannot write the prior file");

  console.clear();
  priorfile = nullptr;
  if (check_prior_file(params) == STATUS_OK) {
    if (!console.empty()) fail("an accepted prior file printed a message");
    check_value_pass(params);
  } else {
    check_refusal(data, params.nsets);
  }
  return 0;
}
