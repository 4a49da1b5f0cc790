// Deme arrays for the unit tests: the globals deme and population allocated
// as the drivers do (every pool of capacity 2n - 1), freed on destruction.
#ifndef TARNWICK_TESTS_FIXTURES_H
#define TARNWICK_TESTS_FIXTURES_H

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "common/records.h"

namespace fixtures {

// The global deme array with demes of the given n_sampled and mig_rate; the
// pool capacity is 2n - 1 for n the sum of the sample sizes (at least 1).
class IslandDemes {
 public:
  IslandDemes(const std::vector<int> &sampled, double mig_rate);
  IslandDemes(const std::vector<int> &sampled, const std::vector<double> &mig_rates);
  ~IslandDemes();
  IslandDemes(const IslandDemes &) = delete;
  IslandDemes &operator=(const IslandDemes &) = delete;

  int capacity() const { return capacity_; }
  int npop() const { return npop_; }
  // Settings with npop set; the other fields are for the test to fill.
  IslandParams params() const;
  // Sets the alleles of the sampled genes, deme by deme.
  void set_sampled_alleles(const std::vector<std::vector<int>> &alleles);
  void clear_links();

 private:
  int npop_;
  int capacity_;
};

// The same for the global population array of the binary-marker run.
class TreeDemes {
 public:
  TreeDemes(const std::vector<int> &sampled, double deme_size, double mig_rate);
  ~TreeDemes();
  TreeDemes(const TreeDemes &) = delete;
  TreeDemes &operator=(const TreeDemes &) = delete;

  int capacity() const { return capacity_; }
  TreeParams params() const;
  void clear_links();

 private:
  int npop_;
  int capacity_;
};

// Runs the test body in a fresh temporary directory and returns to the old
// working directory afterwards, so the drivers' fixed file names are safe.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

void write_file(const std::string &name, const std::string &bytes);
std::string read_file(const std::string &name);
bool file_exists(const std::string &name);

// What write() writes to `stream`, one of the library's output globals
// (outfile, outputfile), pointed at memory for the call and null after it.
template <typename Write>
std::string written_to(FILE *&stream, Write write) {
  char *buffer = nullptr;
  size_t size = 0;
  stream = open_memstream(&buffer, &size);
  write();
  fclose(stream);
  stream = nullptr;
  std::string text(buffer, size);
  free(buffer);
  return text;
}

}  // namespace fixtures

#endif
