/*
 * Sets up and takes down the global state that the unit tests run on. The two deme fixtures
 * allocate the globals deme and population in their constructors, then free them and reset them to
 * null in their destructors, so only one fixture of each kind may be alive at a time.
 * TemporaryDirectory does the same for the working directory, and the file helpers resolve
 * relative names against it, so they act inside that directory while it lives.
 */
#include "support/fixtures.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace fixtures {

namespace {

// A binary tree of n tips has n - 1 inner nodes, 2n - 1 in all. Samples {3, 2} give n = 5 and
// capacity 9, enough for the whole tree in one deme's pool. An empty sample gives 1.
int capacity_for(const std::vector<int> &sampled) {
  const int n = std::accumulate(sampled.begin(), sampled.end(), 0);
  return n > 0 ? 2 * n - 1 : 1;
}

}  // namespace

IslandDemes::IslandDemes(const std::vector<int> &sampled, double mig_rate)
    : IslandDemes(sampled, std::vector<double>(sampled.size(), mig_rate)) {}

// The vector mig_rates needs an entry for each deme in sampled. Since calloc zeroes the pools,
// links and alleles start cleared.
IslandDemes::IslandDemes(const std::vector<int> &sampled, const std::vector<double> &mig_rates)
    : npop_(static_cast<int>(sampled.size())), capacity_(capacity_for(sampled)) {
  deme = static_cast<DemeRecord *>(calloc(npop_ > 0 ? npop_ : 1, sizeof(DemeRecord)));
  for (int d = 0; d < npop_; ++d) {
    deme[d].n_sampled = sampled[d];
    // Not a possible count, so a deme whose n_left is never written stands out.
    deme[d].n_left = -1;
    deme[d].mig_rate = mig_rates[d];
    deme[d].nodes = static_cast<GeneNode *>(calloc(capacity_, sizeof(GeneNode)));
    deme[d].lineages = static_cast<GeneNode **>(calloc(capacity_, sizeof(GeneNode *)));
  }
}

// The pools go first, because their pointers are stored in the array freed last.
IslandDemes::~IslandDemes() {
  for (int d = 0; d < npop_; ++d) {
    free(deme[d].nodes);
    free(deme[d].lineages);
  }
  free(deme);
  deme = nullptr;
}

// Besides npop, k_alleles gets its default; the remaining fields are zero.
IslandParams IslandDemes::params() const {
  IslandParams params = {};
  params.npop = npop_;
  params.k_alleles = DEFAULT_K_ALLELES;
  return params;
}

// Sampled genes fill the front of each pool: {{1, 2}, {3}} sets nodes 0 and 1 of deme 0 and node 0
// of deme 1. The sizes are not checked against the pools.
void IslandDemes::set_sampled_alleles(const std::vector<std::vector<int>> &alleles) {
  for (size_t d = 0; d < alleles.size(); ++d)
    for (size_t i = 0; i < alleles[d].size(); ++i) deme[d].nodes[i].allele = alleles[d][i];
}

// Covers the whole capacity, not just the sampled genes, but leaves times, alleles and n_left as
// they were.
void IslandDemes::clear_links() {
  for (int d = 0; d < npop_; ++d)
    for (int i = 0; i < capacity_; ++i) {
      deme[d].nodes[i].parent = nullptr;
      deme[d].nodes[i].child[0] = deme[d].nodes[i].child[1] = nullptr;
    }
}

// Unlike the island fixture, gives all demes the same size and migration rate.
TreeDemes::TreeDemes(const std::vector<int> &sampled, double deme_size, double mig_rate)
    : npop_(static_cast<int>(sampled.size())), capacity_(capacity_for(sampled)) {
  population = static_cast<PopRecord *>(calloc(npop_ > 0 ? npop_ : 1, sizeof(PopRecord)));
  for (int d = 0; d < npop_; ++d) {
    population[d].n_sampled = sampled[d];
    population[d].n_left = -1;
    population[d].deme_size = deme_size;
    population[d].mig_rate = mig_rate;
    population[d].nodes = static_cast<TreeNode *>(calloc(capacity_, sizeof(TreeNode)));
    population[d].lineages = static_cast<TreeNode **>(calloc(capacity_, sizeof(TreeNode *)));
  }
}

TreeDemes::~TreeDemes() {
  for (int d = 0; d < npop_; ++d) {
    free(population[d].nodes);
    free(population[d].lineages);
  }
  free(population);
  population = nullptr;
}

TreeParams TreeDemes::params() const {
  TreeParams params = {};
  params.npop = npop_;
  return params;
}

void TreeDemes::clear_links() {
  for (int d = 0; d < npop_; ++d)
    for (int i = 0; i < capacity_; ++i) {
      population[d].nodes[i].parent = nullptr;
      population[d].nodes[i].child[0] = population[d].nodes[i].child[1] = nullptr;
    }
}

TemporaryDirectory::TemporaryDirectory() {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("getcwd failed");
  // Noted before the move, since the destructor needs it to return.
  previous_ = cwd;
  // Must be a writable array: mkdtemp replaces the six X characters in place, and path_ takes the
  // result.
  char pattern[] = "/tmp/tarnwick-unit-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TemporaryDirectory::~TemporaryDirectory() {
  // Leaves the directory before deleting it; if the return fails, nothing is deleted.
  if (chdir(previous_.c_str()) != 0) return;
  const std::string command = "rm -rf '" + path_ + "'";
  if (system(command.c_str()) != 0) return;
}

// Binary mode keeps the bytes unchanged, and an existing file is overwritten. The stream closes on
// return, so the file can be read at once.
void write_file(const std::string &name, const std::string &bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

// A missing file reads as an empty string; file_exists tells the two apart.
std::string read_file(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Asks only for existence, so a directory or an unreadable file counts too.
bool file_exists(const std::string &name) { return access(name.c_str(), F_OK) == 0; }

}  // namespace fixtures
