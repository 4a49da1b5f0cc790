// build_sample_genealogy: one genealogy of a sample spread over some demes of
// an island of npop demes, under the structured coalescent of the island
// model (pairs coalesce at rate 2 within a deme, lineages leave their deme at
// rate mig_rate), by the event loop of event_loop.h.
//
// Only the demes that hold lineages have working state: a place among at most
// n + 1 (n the sample), its lineages in an array that grows with the deme,
// and its nodes taken from one pool of 2n - 1 shared by all demes. A deme
// that loses its last lineage gives its place back. So memory and the work
// per genealogy follow the sample, not npop; the map from a deme to its place
// is an array over the island where that is small, a hash table otherwise.
// In an island of a few times the sample's size or less, every deme simply
// has its own place, which saves handing places out.
//
// The draws are those of the builder of the .C run for the same sample: the
// destination is drawn over all npop demes and the occupied demes are summed
// in increasing deme index, so that the same deviates give the same events.
#include "genealogy/builders.h"

#include <new>

#include "common/buffer.h"
#include "genealogy/event_loop.h"

using tarnwick::Buffer;

namespace {

// Above this many demes the deme-to-place map is a hash table (an int per
// deme would be 16 MB here).
constexpr int DIRECT_MAP_LIMIT = 1 << 22;

// Up to this many demes every deme has a place of its own: the event loop's
// working arrays, set up once per genealogy, then cost no more than a few
// times the sample's own.
constexpr long EVERY_DEME_LIMIT(int max_genes) {
  return 4L * (max_genes + 1) > 1024 ? 4L * (max_genes + 1) : 1024;
}

// Deme index -> place for the occupied demes.
struct DemePlaces {
  bool direct = true;
  Buffer<int> place_of;  // direct: [npop], -1 for an empty deme
  // hash: open addressing, linear probing, power-of-two size
  Buffer<int> keys;  // deme index, -1 for an empty cell
  Buffer<int> values;
  unsigned mask = 0;

  bool reset(int npop, int places, bool hashed) {
    direct = !hashed;
    if (direct) return place_of.fill(static_cast<size_t>(npop), -1);
    size_t size = 16;
    while (size < 4 * static_cast<size_t>(places)) size *= 2;
    mask = static_cast<unsigned>(size - 1);
    return keys.fill(size, -1) && values.fill(size, -1);
  }
  unsigned cell(int deme) const {
    return (static_cast<unsigned>(deme) * 2654435761u) & mask;
  }
  int find(int deme) const {
    if (direct) return place_of[static_cast<size_t>(deme)];
    for (unsigned c = cell(deme);; c = (c + 1) & mask) {
      if (keys[c] == deme) return values[c];
      if (keys[c] == -1) return -1;
    }
  }
  void insert(int deme, int place) {
    if (direct) {
      place_of[static_cast<size_t>(deme)] = place;
      return;
    }
    unsigned c = cell(deme);
    while (keys[c] != -1) c = (c + 1) & mask;
    keys[c] = deme;
    values[c] = place;
  }
  // Backward-shift deletion keeps every probe chain unbroken.
  void erase(int deme) {
    if (direct) {
      place_of[static_cast<size_t>(deme)] = -1;
      return;
    }
    unsigned c = cell(deme);
    while (keys[c] != deme) c = (c + 1) & mask;
    for (unsigned next = (c + 1) & mask; keys[next] != -1; next = (next + 1) & mask) {
      const unsigned home = cell(keys[next]);
      // Move the entry at `next` into the hole at c unless its home lies in (c, next].
      const bool stays = c <= next ? (c < home && home <= next) : (c < home || home <= next);
      if (stays) continue;
      keys[c] = keys[next];
      values[c] = values[next];
      c = next;
    }
    keys[c] = -1;
    values[c] = -1;
  }
};

// The lineages of one place. Plain, so that the array of places can grow as
// raw memory; the store frees each one.
struct LineageArray {
  GeneNode **nodes;
  size_t capacity;
};

// At least `count` entries, growing by doubling; false when memory runs out.
bool reserve(LineageArray &a, size_t count) {
  if (count <= a.capacity) return true;
  const size_t capacity = count > 2 * a.capacity ? count : 2 * a.capacity;
  GeneNode **const grown =
      static_cast<GeneNode **>(realloc(static_cast<void *>(a.nodes), capacity * sizeof(GeneNode *)));
  if (grown == nullptr) return false;
  a.nodes = grown;
  a.capacity = capacity;
  return true;
}

}  // namespace

struct SampleGenealogyStore {
  int npop = 0;
  int max_genes = 0;
  // Every deme has a place of its own, its index (a small island: the loop's
  // working arrays over npop cost no more than over the sample), or places
  // are handed out to the demes that hold lineages.
  bool every_deme = false;
  DemePlaces places;
  Buffer<LineageArray> lineages;  // per place
  Buffer<int> deme_of;            // per place, -1 when free (handed-out places)
  Buffer<int> free_places;        // a stack (handed-out places)
  size_t free_count = 0;
  Buffer<int> sampled;            // per deme, genes sampled there (every deme)
  genealogy::LoopScratch scratch;  // the event loop's, kept for the next genealogy

  // Each place's array is the store's to free.
  ~SampleGenealogyStore() {
    for (size_t place = 0; place < lineages.size; ++place) free(lineages[place].nodes);
    scratch.release();
  }
};

namespace {

// The island policy of the event loop (see event_loop.h) over the store:
// with `EveryDeme` a place is a deme index, otherwise a place is handed out
// to a deme while it holds lineages.
template <bool EveryDeme>
struct SampledDemes {
  using Node = GeneNode;
  static constexpr bool has_full_rebuild = false;
  static constexpr bool hands_over_arrays = true;
  static constexpr bool keeps_scratch = true;
  static constexpr bool places_are_demes = EveryDeme;
  static constexpr bool fixed_coalescence = true;  // (k - 1) k
  SampleGenealogyStore &store;
  GeneNode *pool;
  const int *demes;   // sampled demes, increasing
  const int *counts;  // their genes
  int present;
  int genes;
  double migration;
  InterruptCheck *interrupts;
  int created;

  int npop() const { return store.npop; }
  // One more than the sample: a lone lineage's new deme has its place
  // before the old one gives its place back.
  int places() const { return EveryDeme ? store.npop : genes + 1; }
  int id(int place) const {
    return EveryDeme ? place : store.deme_of[static_cast<size_t>(place)];
  }
  int initial_count(int place) const {
    if (EveryDeme) return store.sampled[static_cast<size_t>(place)];
    return place < present ? counts[place] : 0;
  }
  int sample() const { return genes; }
  int place_of_sampled(int j) const { return EveryDeme ? demes[j] : j; }
  // The lineage arrays of the sampled demes have their room before the loop
  // starts (build_sample_genealogy), so nothing here allocates.
  void place_sample() {
    if (!EveryDeme) {
      store.free_count = 0;
      for (int place = places() - 1; place >= present; --place) {
        store.deme_of[static_cast<size_t>(place)] = -1;
        store.free_places[store.free_count++] = place;
      }
    }
    int gene = 0;
    for (int j = 0; j < present; ++j) {
      const int place = place_of_sampled(j);
      if (EveryDeme) {
        store.sampled[static_cast<size_t>(place)] = counts[j];
      } else {
        store.deme_of[static_cast<size_t>(place)] = demes[j];
        store.places.insert(demes[j], place);
      }
      GeneNode **const held = store.lineages[static_cast<size_t>(place)].nodes;
      for (int i = 0; i < counts[j]; ++i, ++gene) {
        pool[gene].time = 0;
        held[i] = &pool[gene];
      }
    }
    created = genes;
  }
  bool tabulate() const { return true; }  // the rate depends on the count alone
  double coalescence(int, int count) const {
    const double lineages = count;  // as in build_tree_Hudson
    return (lineages - 1) * lineages;
  }
  double mig_rate(int) const { return migration; }
  int place_of(int deme) {
    if (EveryDeme) return deme;
    const int found = store.places.find(deme);
    if (found >= 0) return found;
    const int place = store.free_places[--store.free_count];
    store.deme_of[static_cast<size_t>(place)] = deme;
    store.places.insert(deme, place);
    return place;
  }
  // Null when the array cannot grow; the loop then gives up.
  GeneNode **lineages(int place, int room) {
    LineageArray &held = store.lineages[static_cast<size_t>(place)];
    return reserve(held, static_cast<size_t>(room)) ? held.nodes : nullptr;
  }
  // Each array stays the store's, held by one place or another.
  void hand_over(int from, int to) {
    LineageArray &left = store.lineages[static_cast<size_t>(from)];
    LineageArray &taken = store.lineages[static_cast<size_t>(to)];
    const LineageArray held = left;
    left = taken;
    taken = held;
  }
  GeneNode **lineages_of(int place) const {
    return store.lineages[static_cast<size_t>(place)].nodes;
  }
  GeneNode *new_node(int, int *) { return &pool[created++]; }
  genealogy::LoopScratch &kept_scratch() { return store.scratch; }
  void release(int place) {
    if (EveryDeme) return;
    store.places.erase(store.deme_of[static_cast<size_t>(place)]);
    store.deme_of[static_cast<size_t>(place)] = -1;
    store.free_places[store.free_count++] = place;
  }
  bool keep_going() const { return interrupts == nullptr || !interrupt_requested(interrupts); }
  // The root, and the store made ready for the next genealogy: places given
  // back, or the sampled counts cleared.
  GeneNode *finish(const int *k, const int *) {
    GeneNode *root = nullptr;
    if (EveryDeme) {
      for (int place = 0; place < places() && root == nullptr; ++place)
        if (k[place] == 1) root = lineages_of(place)[0];
      clean_up();
      return root;
    }
    for (int place = 0; place < places(); ++place) {
      if (store.deme_of[static_cast<size_t>(place)] < 0) continue;
      if (k[place] == 1) root = lineages_of(place)[0];
      release(place);
    }
    return root;
  }
  // After a genealogy that was given up, too.
  void clean_up() {
    if (EveryDeme) {
      for (int j = 0; j < present; ++j) store.sampled[static_cast<size_t>(demes[j])] = 0;
      return;
    }
    for (int place = 0; place <= store.max_genes; ++place)
      if (store.deme_of[static_cast<size_t>(place)] >= 0) release(place);
  }
};

template <bool EveryDeme>
Status build_with(SampleGenealogyStore *store, GeneNode *pool, const int *demes,
                  const int *counts, int present, int genes, double mig_rate,
                  InterruptCheck *interrupts, GeneNode **root) {
  SampledDemes<EveryDeme> island{*store, pool,     demes,      counts, present,
                                 genes,  mig_rate, interrupts, 0};
  for (int j = 0; j < present; ++j)
    if (island.lineages(island.place_of_sampled(j), counts[j]) == nullptr)
      return STATUS_OUT_OF_MEMORY;
  const Status status = genealogy::run_event_loop(island, root);
  if (status != STATUS_OK) island.clean_up();
  return status;
}

}  // namespace

namespace {

SampleGenealogyStore *new_store(int npop, int max_genes, SampleDemeMap map) {
  SampleGenealogyStore *const store = new (std::nothrow) SampleGenealogyStore;
  if (store == nullptr) return nullptr;
  if (map == SAMPLE_MAP_CHOSEN)
    map = npop <= EVERY_DEME_LIMIT(max_genes) ? SAMPLE_MAP_EVERY_DEME
          : npop <= DIRECT_MAP_LIMIT          ? SAMPLE_MAP_DIRECT
                                              : SAMPLE_MAP_HASHED;
  const bool hashed = map == SAMPLE_MAP_HASHED;
  store->npop = npop;
  store->max_genes = max_genes;
  store->every_deme = map == SAMPLE_MAP_EVERY_DEME;
  const size_t places =
      store->every_deme ? static_cast<size_t>(npop) : static_cast<size_t>(max_genes) + 1;
  const bool allocated =
      store->every_deme
          ? store->lineages.resize(places) && store->sampled.fill(places, 0)
          : store->places.reset(npop, max_genes + 1, hashed) && store->lineages.resize(places) &&
                store->deme_of.fill(places, -1) && store->free_places.resize(places);
  if (!allocated) {
    delete store;
    return nullptr;
  }
  return store;
}
}  // namespace

SampleGenealogyStore *sample_genealogy_store_new(int npop, int max_genes) {
  return new_store(npop, max_genes, SAMPLE_MAP_CHOSEN);
}

SampleGenealogyStore *sample_genealogy_store_new_with_map(int npop, int max_genes,
                                                         SampleDemeMap map) {
  return new_store(npop, max_genes, map);
}

void sample_genealogy_store_free(SampleGenealogyStore *store) { delete store; }

Status build_sample_genealogy(SampleGenealogyStore *store, GeneNode *pool, const int *demes,
                              const int *counts, int present, double mig_rate,
                              InterruptCheck *interrupts, GeneNode **root) {
  *root = nullptr;
  int genes = 0;
  for (int j = 0; j < present; ++j) genes += counts[j];
  if (genes < 1 || genes > store->max_genes) return STATUS_BAD_SETTINGS;
  return store->every_deme ? build_with<true>(store, pool, demes, counts, present, genes,
                                              mig_rate, interrupts, root)
                           : build_with<false>(store, pool, demes, counts, present, genes,
                                               mig_rate, interrupts, root);
}
