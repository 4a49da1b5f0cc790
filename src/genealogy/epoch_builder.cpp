// build_demography_genealogy: one genealogy under a demographic model of
// epochs (see demography.h), going back in time one event at a time as the
// island engine does, with the model's events applied exactly at their times.
//
// Only the demes that hold lineages are visited by an event: they are kept in
// increasing deme index, their rates summed in that order (so the island's
// sums and quotients are those of its own engine), and a deme's rate of
// leaving is summed from its pairs when it is first wanted in an epoch. So an
// event costs time in proportion to the occupied demes and their neighbours,
// and memory follows the sample and the model, never a matrix of demes.
#include "genealogy/demography.h"

#include <R_ext/Random.h>

#include <math.h>
#include <new>

#include "common/buffer.h"
#include "genealogy/slot_search.h"

using tarnwick::Buffer;

namespace {

struct Lineages {
  GeneNode **nodes;
  int capacity;
};

bool reserve(Lineages &held, int count) {
  if (count <= held.capacity) return true;
  const int capacity = count > 2 * held.capacity ? count : 2 * held.capacity;
  GeneNode **const grown = static_cast<GeneNode **>(
      realloc(static_cast<void *>(held.nodes), static_cast<size_t>(capacity) * sizeof(GeneNode *)));
  if (grown == nullptr) return false;
  held.nodes = grown;
  held.capacity = capacity;
  return true;
}

int draw_index(int count) { return static_cast<int>(unif_rand() * count); }

}  // namespace

struct DemographyStore {
  const DemographyTable *table = nullptr;
  int npop = 0;
  int max_genes = 0;
  // Values of the current row.
  Buffer<double> initial_size;  // [npop]
  Buffer<double> pair_rate;     // [npairs]
  Buffer<double> island_rate;   // [nmigrations]
  Buffer<double> event_time;    // [nevents]
  Buffer<double> event_value;   // [nevents]
  Buffer<int> order;            // [nevents]: events by time, ties in the model's order
  // Where each deme's pairs start in each migration set: [nmigrations x (npop + 1)].
  Buffer<int> pairs_from;
  // The same by deme of destination: [nmigrations x (npop + 1)] offsets into
  // pairs_into, which holds pair indices.
  Buffer<int> into_first;
  Buffer<int> pairs_into;
  // The genealogy's state, per deme.
  Buffer<double> size;    // size at `origin`
  Buffer<double> growth;  // rate of growth since `origin`
  Buffer<double> origin;
  Buffer<unsigned char> alive;
  Buffer<double> leaving;  // rate at which one lineage leaves, valid in epoch `leaving_epoch`
  Buffer<long long> leaving_epoch;
  Buffer<int> k;
  Buffer<Lineages> lineages;
  Buffer<int> occupied;         // occupied demes in increasing index, [occupied_count]
  Buffer<int> position;         // [npop]: a deme's place in `occupied` while it is there
  // A deme's coalescence and migration rates, for `rates_count` lineages in
  // epoch `rates_epoch`.
  Buffer<double> coalescence;
  Buffer<double> migration_out;
  Buffer<int> rates_count;
  Buffer<long long> rates_epoch;
  Buffer<double> cumulative;    // [2 x occupied]
  Buffer<unsigned char> reach;  // [npop], for the row's check
  // [nmigrations]: whether every deme's lineages leave at one rate while
  // every deme is alive.
  Buffer<unsigned char> uniform_leaving;
  Buffer<int> queue;            // [npop]
  int occupied_count = 0;
  int migration = 0;  // the current migration set
  int alive_count = 0;
  long long epoch = 0;  // advanced at every change of the demes' rates
  int growing = 0;    // demes alive with a growth rate other than 0

  ~DemographyStore() {
    for (size_t d = 0; d < lineages.size; ++d) free(lineages[d].nodes);
  }
};

namespace {

double value_of(const DemographyTable &t, int row, ModelValue v) {
  if (v.parameter < 0) return v.coefficient;
  return v.coefficient *
         t.parameters[static_cast<size_t>(v.parameter) * static_cast<size_t>(t.nsets) +
                      static_cast<size_t>(row)];
}

// Stable insertion sort of the events by time: models have a few events.
void sort_events(DemographyStore &s, int nevents) {
  for (int i = 0; i < nevents; ++i) s.order[static_cast<size_t>(i)] = i;
  for (int i = 1; i < nevents; ++i) {
    const int e = s.order[static_cast<size_t>(i)];
    int j = i;
    while (j > 0 && s.event_time[static_cast<size_t>(s.order[static_cast<size_t>(j - 1)])] >
                        s.event_time[static_cast<size_t>(e)]) {
      s.order[static_cast<size_t>(j)] = s.order[static_cast<size_t>(j - 1)];
      --j;
    }
    s.order[static_cast<size_t>(j)] = e;
  }
}

int pair_begin(const DemographyStore &s, int set, int d) {
  return s.pairs_from[static_cast<size_t>(set) * static_cast<size_t>(s.npop + 1) +
                      static_cast<size_t>(d)];
}

// Whether migration set `set` lets a lineage move from `from` to some deme
// alive; with `visit`, calls it for every such destination.
template <typename Visit>
void for_each_destination(const DemographyStore &s, int set, int from, Visit visit) {
  const DemographyTable &t = *s.table;
  const MigrationSet &m = t.migrations[set];
  if (m.kind == MIGRATION_SET_ISLAND) {
    if (!(s.island_rate[static_cast<size_t>(set)] > 0)) return;
    for (int d = 0; d < s.npop; ++d)
      if (d != from && s.alive[static_cast<size_t>(d)]) visit(d);
    return;
  }
  for (int p = pair_begin(s, set, from); p < pair_begin(s, set, from + 1); ++p) {
    const int to = t.pairs[p].to;
    if (s.pair_rate[static_cast<size_t>(p)] > 0 && s.alive[static_cast<size_t>(to)]) visit(to);
  }
}

// The demes that `reach` marks, together with all they lead to under `set`.
void close_reach(DemographyStore &s, int set) {
  int head = 0;
  int tail = 0;
  for (int d = 0; d < s.npop; ++d)
    if (s.reach[static_cast<size_t>(d)]) s.queue[static_cast<size_t>(tail++)] = d;
  const MigrationSet &m = s.table->migrations[set];
  if (m.kind == MIGRATION_SET_ISLAND) {
    // Every deme alive leads to every other one.
    if (tail > 0 && s.island_rate[static_cast<size_t>(set)] > 0 && s.npop > 1)
      for (int d = 0; d < s.npop; ++d)
        if (s.alive[static_cast<size_t>(d)]) s.reach[static_cast<size_t>(d)] = 1;
    return;
  }
  while (head < tail) {
    const int from = s.queue[static_cast<size_t>(head++)];
    for_each_destination(s, set, from, [&](int to) {
      if (!s.reach[static_cast<size_t>(to)]) {
        s.reach[static_cast<size_t>(to)] = 1;
        s.queue[static_cast<size_t>(tail++)] = to;
      }
    });
  }
}

// Whether every deme marked in `reach` (closed under `set`) leads to one
// deme alike: then lineages anywhere in it can meet. Found by walking down to
// a deme that all it reaches lead back to (a deme of a closed class), then
// asking whether all lead to that one.
bool one_closed_class(DemographyStore &s, int set) {
  const int n = s.npop;
  Buffer<unsigned char> forward;
  Buffer<unsigned char> backward;
  if (!forward.resize(static_cast<size_t>(n)) || !backward.resize(static_cast<size_t>(n)))
    return true;  // not refused for want of memory; the run reports that itself
  int root = -1;
  for (int d = 0; d < n && root < 0; ++d)
    if (s.reach[static_cast<size_t>(d)]) root = d;
  if (root < 0) return true;
  const MigrationSet &m = s.table->migrations[set];
  if (m.kind == MIGRATION_SET_ISLAND) {
    if (s.island_rate[static_cast<size_t>(set)] > 0 && n > 1) return true;
    int marked = 0;
    for (int d = 0; d < n; ++d) marked += s.reach[static_cast<size_t>(d)];
    return marked <= 1;
  }
  const auto search = [&](Buffer<unsigned char> &seen, int start, bool reversed) {
    for (int d = 0; d < n; ++d) seen[static_cast<size_t>(d)] = 0;
    int head = 0;
    int tail = 0;
    seen[static_cast<size_t>(start)] = 1;
    s.queue[static_cast<size_t>(tail++)] = start;
    const DemographyTable &t = *s.table;
    const size_t base = static_cast<size_t>(set) * static_cast<size_t>(n + 1);
    while (head < tail) {
      const int at = s.queue[static_cast<size_t>(head++)];
      const auto mark = [&](int next) {
        if (!seen[static_cast<size_t>(next)] && s.reach[static_cast<size_t>(next)]) {
          seen[static_cast<size_t>(next)] = 1;
          s.queue[static_cast<size_t>(tail++)] = next;
        }
      };
      if (!reversed) {
        for_each_destination(s, set, at, mark);
        continue;
      }
      for (int i = s.into_first[base + static_cast<size_t>(at)];
           i < s.into_first[base + static_cast<size_t>(at) + 1]; ++i) {
        const int p = s.pairs_into[static_cast<size_t>(i)];
        if (s.pair_rate[static_cast<size_t>(p)] > 0 && s.alive[static_cast<size_t>(t.pairs[p].from)])
          mark(t.pairs[p].from);
      }
    }
  };
  // Down the classes: a deme that root leads to but that does not lead back
  // to root lies in a class further down; a class with none is closed.
  for (;;) {
    search(forward, root, false);
    search(backward, root, true);
    int escaped = -1;
    for (int d = 0; d < n && escaped < 0; ++d)
      if (forward[static_cast<size_t>(d)] && !backward[static_cast<size_t>(d)]) escaped = d;
    if (escaped < 0) break;
    root = escaped;
  }
  for (int d = 0; d < n; ++d)
    if (s.reach[static_cast<size_t>(d)] && !backward[static_cast<size_t>(d)]) return false;
  return true;
}

// Whether the lineages of the sample could all meet: the demes they can
// reach, epoch after epoch, form one closed class in the oldest epoch.
bool lineages_can_meet(DemographyStore &s) {
  const DemographyTable &t = *s.table;
  for (int d = 0; d < s.npop; ++d) {
    s.reach[static_cast<size_t>(d)] = 0;
    s.alive[static_cast<size_t>(d)] = 1;
  }
  for (int j = 0; j < t.nsampled; ++j) s.reach[static_cast<size_t>(t.sampled[j])] = 1;
  int set = 0;
  for (int i = 0; i < t.nevents; ++i) {
    close_reach(s, set);
    const int e = s.order[static_cast<size_t>(i)];
    const DemographyEvent &event = t.events[e];
    if (event.type == DEMOGRAPHY_MIGRATION_CHANGE) set = event.migration;
    if (event.type == DEMOGRAPHY_MERGE || event.type == DEMOGRAPHY_ADMIXTURE) {
      const bool moves = event.type == DEMOGRAPHY_MERGE ||
                         s.event_value[static_cast<size_t>(e)] > 0;
      if (moves && s.reach[static_cast<size_t>(event.deme)])
        s.reach[static_cast<size_t>(event.other)] = 1;
      if (event.type == DEMOGRAPHY_MERGE) {
        s.reach[static_cast<size_t>(event.deme)] = 0;
        s.alive[static_cast<size_t>(event.deme)] = 0;
      }
    }
  }
  close_reach(s, set);
  return one_closed_class(s, set);
}

// Events by time; a deme's growth in the oldest epoch must not be negative
// (its size would grow without bound going back, and its lineages might
// never meet).
bool oldest_growth_bounded(const DemographyStore &s) {
  const DemographyTable &t = *s.table;
  for (int d = 0; d < s.npop; ++d) {
    double rate = 0;
    bool ended = false;
    for (int i = 0; i < t.nevents; ++i) {
      const int e = s.order[static_cast<size_t>(i)];
      const DemographyEvent &event = t.events[e];
      if (event.deme != d) continue;
      if (event.type == DEMOGRAPHY_SIZE_CHANGE) rate = 0;
      if (event.type == DEMOGRAPHY_GROWTH) rate = s.event_value[static_cast<size_t>(e)];
      if (event.type == DEMOGRAPHY_MERGE) ended = true;
    }
    if (!ended && rate < 0) return false;
  }
  return true;
}

// Whether, with every deme alive, the pairs of set m give every deme the
// same rate of leaving, summed as the builder sums it.
bool leaving_is_uniform(const DemographyStore &s, int m) {
  if (s.table->migrations[m].kind == MIGRATION_SET_ISLAND) return true;
  double first = 0;
  for (int d = 0; d < s.npop; ++d) {
    double rate = 0;
    for (int p = pair_begin(s, m, d); p < pair_begin(s, m, d + 1); ++p)
      rate += s.pair_rate[static_cast<size_t>(p)];
    if (d == 0) first = rate;
    else if (!(rate == first)) return false;
  }
  return true;
}

}  // namespace

const char *demography_row_problem_text(DemographyRowProblem problem) {
  switch (problem) {
    case DEMOGRAPHY_ROW_OK:
      return nullptr;
    case DEMOGRAPHY_ROW_BAD_TIME:
      return "an event time is not a finite number of at least 0";
    case DEMOGRAPHY_ROW_BAD_SIZE:
      return "a deme size is not a finite number above 0";
    case DEMOGRAPHY_ROW_BAD_RATE:
      return "a migration rate is not a finite number of at least 0";
    case DEMOGRAPHY_ROW_BAD_GROWTH:
      return "a growth rate is not finite, or negative in the oldest epoch";
    case DEMOGRAPHY_ROW_BAD_PROPORTION:
      return "an admixture proportion is outside [0, 1]";
    case DEMOGRAPHY_ROW_NEVER_MEET:
      return "some sampled lineages can never meet";
  }
  return nullptr;
}

DemographyStore *demography_store_new(const DemographyTable *table, int max_genes) {
  DemographyStore *const s = new (std::nothrow) DemographyStore;
  if (s == nullptr) return nullptr;
  s->table = table;
  s->npop = table->npop;
  s->max_genes = max_genes;
  const size_t p = static_cast<size_t>(table->npop);
  const size_t sets = static_cast<size_t>(table->nmigrations);
  const size_t events = static_cast<size_t>(table->nevents);
  const bool allocated =
      s->initial_size.resize(p) && s->pair_rate.resize(static_cast<size_t>(table->npairs)) &&
      s->island_rate.resize(sets) && s->event_time.resize(events) &&
      s->event_value.resize(events) && s->order.resize(events) &&
      s->pairs_from.resize(sets * (p + 1)) && s->into_first.resize(sets * (p + 1)) &&
      s->pairs_into.resize(static_cast<size_t>(table->npairs)) && s->size.resize(p) && s->growth.resize(p) &&
      s->origin.resize(p) && s->alive.resize(p) && s->leaving.resize(p) &&
      s->leaving_epoch.fill(p, -1) && s->k.resize(p) && s->lineages.resize(p) &&
      s->occupied.resize(static_cast<size_t>(max_genes) + 1) && s->position.resize(p) &&
      s->coalescence.resize(p) && s->migration_out.resize(p) && s->rates_count.resize(p) &&
      s->rates_epoch.fill(p, -1) &&
      s->cumulative.resize(2 * (static_cast<size_t>(max_genes) + 1)) && s->reach.resize(p) &&
      s->queue.resize(p) && s->uniform_leaving.resize(sets);
  if (!allocated) {
    delete s;
    return nullptr;
  }
  // The pairs of each set come ordered by deme of origin.
  for (size_t set = 0; set < sets; ++set) {
    const MigrationSet &m = table->migrations[set];
    int p_at = m.first;
    for (int d = 0; d <= table->npop; ++d) {
      while (d < table->npop && p_at < m.first + m.count && table->pairs[p_at].from < d) ++p_at;
      s->pairs_from[set * (p + 1) + static_cast<size_t>(d)] =
          d == table->npop ? m.first + m.count : p_at;
    }
  }
  // Pair indices by destination, set after set (a counting sort).
  for (size_t set = 0; set < sets; ++set) {
    const MigrationSet &m = table->migrations[set];
    int *const first = s->into_first.data + set * (p + 1);
    for (size_t d = 0; d <= p; ++d) first[d] = 0;
    for (int q = m.first; q < m.first + m.count; ++q) ++first[table->pairs[q].to + 1];
    first[0] = m.first;
    for (size_t d = 1; d <= p; ++d) first[d] += first[d - 1];
    for (int q = m.first; q < m.first + m.count; ++q) {
      // Filled from the back of each deme's range, then the range start is
      // restored below.
      const int to = table->pairs[q].to;
      s->pairs_into[static_cast<size_t>(--first[to + 1])] = q;
    }
    // first[d + 1] now holds the start of deme d's range.
    for (size_t d = 0; d < p; ++d) first[d] = first[d + 1];
    first[p] = m.first + m.count;
  }
  return s;
}

void demography_store_free(DemographyStore *store) { delete store; }

DemographyRowProblem demography_row_problem(const DemographyTable *table, int row) {
  DemographyStore *const store = demography_store_new(table, 1);
  if (store == nullptr) return DEMOGRAPHY_ROW_OK;
  const DemographyRowProblem problem = demography_store_set_row(store, row);
  demography_store_free(store);
  return problem;
}

DemographyRowProblem demography_store_set_row(DemographyStore *store, int row) {
  DemographyStore &s = *store;
  const DemographyTable &t = *s.table;
  for (int d = 0; d < t.npop; ++d) {
    const double size = value_of(t, row, t.sizes[d]);
    if (!(size > 0 && isfinite(size))) return DEMOGRAPHY_ROW_BAD_SIZE;
    s.initial_size[static_cast<size_t>(d)] = size;
  }
  for (int p = 0; p < t.npairs; ++p) {
    const double rate = value_of(t, row, t.pairs[p].rate);
    if (!(rate >= 0 && isfinite(rate))) return DEMOGRAPHY_ROW_BAD_RATE;
    s.pair_rate[static_cast<size_t>(p)] = rate;
  }
  for (int m = 0; m < t.nmigrations; ++m) {
    const double rate =
        t.migrations[m].kind == MIGRATION_SET_ISLAND ? value_of(t, row, t.migrations[m].island) : 0;
    if (!(rate >= 0 && isfinite(rate))) return DEMOGRAPHY_ROW_BAD_RATE;
    s.island_rate[static_cast<size_t>(m)] = rate;
  }
  for (int e = 0; e < t.nevents; ++e) {
    const DemographyEvent &event = t.events[e];
    const double time = value_of(t, row, event.time);
    if (!(time >= 0 && isfinite(time))) return DEMOGRAPHY_ROW_BAD_TIME;
    const double value = value_of(t, row, event.value);
    s.event_time[static_cast<size_t>(e)] = time;
    s.event_value[static_cast<size_t>(e)] = value;
    if (event.type == DEMOGRAPHY_SIZE_CHANGE && !(value > 0 && isfinite(value)))
      return DEMOGRAPHY_ROW_BAD_SIZE;
    if (event.type == DEMOGRAPHY_GROWTH && !isfinite(value)) return DEMOGRAPHY_ROW_BAD_GROWTH;
    if (event.type == DEMOGRAPHY_ADMIXTURE && !(value >= 0 && value <= 1))
      return DEMOGRAPHY_ROW_BAD_PROPORTION;
  }
  for (int m = 0; m < t.nmigrations; ++m)
    s.uniform_leaving[static_cast<size_t>(m)] = leaving_is_uniform(s, m);
  sort_events(s, t.nevents);
  if (!oldest_growth_bounded(s)) return DEMOGRAPHY_ROW_BAD_GROWTH;
  if (!lineages_can_meet(s)) return DEMOGRAPHY_ROW_NEVER_MEET;
  return DEMOGRAPHY_ROW_OK;
}

namespace {

// The event loop of one genealogy.
class EpochLoop {
 public:
  EpochLoop(DemographyStore &s, GeneNode *pool, InterruptCheck *interrupts)
      : s_(s), t_(*s.table), pool_(pool), interrupts_(interrupts) {}

  Status run(const int *demes, const int *counts, int present, GeneNode **root) {
    *root = nullptr;
    if (!start(demes, counts, present)) return finish(STATUS_OUT_OF_MEMORY);
    int until_check = 4096;
    while (lineages_ >= 2) {
      if (--until_check == 0) {
        until_check = 4096;
        if (interrupts_ != nullptr && interrupt_requested(interrupts_))
          return finish(STATUS_INTERRUPTED);
      }
      const bool ok = s_.growing > 0 ? step_with_growth(next_event_time())
                                     : step(next_event_time());
      // Either a lineage array could not grow, or no event can happen and
      // no model event is left (which the row's check rules out).
      if (!ok) return finish(stuck_ ? STATUS_NO_EVENT : STATUS_OUT_OF_MEMORY);
    }
    for (int j = 0; j < s_.occupied_count; ++j) {
      const int d = s_.occupied[at(j)];
      if (s_.k[at(d)] == 1) *root = s_.lineages[at(d)].nodes[0];
    }
    return finish(*root != nullptr ? STATUS_OK : STATUS_NO_ROOT);
  }

 private:
  size_t at(int d) const { return static_cast<size_t>(d); }

  bool start(const int *demes, const int *counts, int present) {
    for (int d = 0; d < s_.npop; ++d) {
      s_.size[at(d)] = s_.initial_size[at(d)];
      s_.growth[at(d)] = 0;
      s_.origin[at(d)] = 0;
      s_.alive[at(d)] = 1;
    }
    s_.alive_count = s_.npop;
    s_.growing = 0;
    s_.migration = 0;
    s_.occupied_count = 0;
    ++s_.epoch;
    int gene = 0;
    for (int j = 0; j < present; ++j) {
      const int d = t_.sampled[demes[j]];
      if (!reserve(s_.lineages[at(d)], s_.k[at(d)] + counts[j])) return false;
      if (s_.k[at(d)] == 0) insert_occupied(d);
      for (int i = 0; i < counts[j]; ++i, ++gene) {
        pool_[gene].time = 0;
        s_.lineages[at(d)].nodes[s_.k[at(d)]++] = &pool_[gene];
      }
    }
    created_ = gene;
    lineages_ = gene;
    // Events at time 0 hold from the start.
    while (next_event_ < t_.nevents && next_event_time() <= 0)
      if (!apply_events_at(next_event_time())) return false;
    return true;
  }

  // The demes emptied for the next genealogy.
  Status finish(Status status) {
    for (int j = 0; j < s_.occupied_count; ++j) s_.k[at(s_.occupied[at(j)])] = 0;
    s_.occupied_count = 0;
    return status;
  }

  double next_event_time() const {
    return next_event_ < t_.nevents ? s_.event_time[at(s_.order[at(next_event_)])] : INFINITY;
  }

  void insert_occupied(int d, bool restale = true) {
    int p = s_.occupied_count++;
    while (p > 0 && s_.occupied[at(p - 1)] > d) {
      s_.occupied[at(p)] = s_.occupied[at(p - 1)];
      s_.position[at(s_.occupied[at(p)])] = p;
      --p;
    }
    s_.occupied[at(p)] = d;
    s_.position[at(d)] = p;
    if (restale) mark_stale(p);
  }

  void remove_occupied(int d, bool restale = true) {
    const int first = s_.position[at(d)];
    for (int p = first; p + 1 < s_.occupied_count; ++p) {
      s_.occupied[at(p)] = s_.occupied[at(p + 1)];
      s_.position[at(s_.occupied[at(p)])] = p;
    }
    --s_.occupied_count;
    if (restale) mark_stale(first);
  }

  // The cumulative rates from position p on no longer hold.
  void mark_stale(int p) {
    if (p < stale_from_) stale_from_ = p;
  }
  void mark_stale_deme(int d) { mark_stale(s_.position[at(d)]); }

  // Size of deme d at the current time.
  double size_now(int d) const {
    const double g = s_.growth[at(d)];
    if (g == 0) return s_.size[at(d)];
    return s_.size[at(d)] * exp(-g * (time_ - s_.origin[at(d)]));
  }

  // Rate at which one lineage leaves deme d in the current epoch.
  double leaving_rate(int d) {
    if (s_.leaving_epoch[at(d)] == s_.epoch) return s_.leaving[at(d)];
    const MigrationSet &m = t_.migrations[s_.migration];
    double rate = 0;
    if (m.kind == MIGRATION_SET_ISLAND) {
      const double island = s_.island_rate[at(s_.migration)];
      // M to the npop - 1 other demes alike; a deme that ended takes its
      // share away. All alive: M itself, as the island engine has it.
      if (s_.npop < 2) rate = 0;
      else if (s_.alive_count == s_.npop) rate = island;
      else rate = island / (s_.npop - 1) * (s_.alive_count - 1);
    } else {
      for (int p = pair_begin(s_, s_.migration, d); p < pair_begin(s_, s_.migration, d + 1); ++p)
        if (s_.alive[at(t_.pairs[p].to)]) rate += s_.pair_rate[at(p)];
    }
    s_.leaving[at(d)] = rate;
    s_.leaving_epoch[at(d)] = s_.epoch;
    return rate;
  }

  double coalescence_rate(int d) const {
    const double lineages = s_.k[at(d)];
    return (lineages - 1) * lineages / s_.size[at(d)];
  }

  // One event while no deme grows: the draws and sums of the island engine.
  // Only the sums from the first occupied deme whose rates changed are made
  // again; those before it are what a full pass would give, bit for bit.
  bool step(double next) {
    const int count = s_.occupied_count;
    double cumulative = stale_from_ > 0 && stale_from_ <= count
                            ? s_.cumulative[at(2 * stale_from_ - 1)]
                            : 0;
    for (int j = stale_from_ < count ? stale_from_ : count; j < count; ++j) {
      const int d = s_.occupied[at(j)];
      if (s_.rates_epoch[at(d)] != s_.epoch || s_.rates_count[at(d)] != s_.k[at(d)]) {
        s_.coalescence[at(d)] = coalescence_rate(d);
        s_.migration_out[at(d)] = s_.k[at(d)] * leaving_rate(d);
        s_.rates_epoch[at(d)] = s_.epoch;
        s_.rates_count[at(d)] = s_.k[at(d)];
      }
      cumulative += s_.coalescence[at(d)];
      s_.cumulative[at(2 * j)] = cumulative;
      cumulative += s_.migration_out[at(d)];
      s_.cumulative[at(2 * j + 1)] = cumulative;
    }
    stale_from_ = count;
    const double total = count > 0 ? s_.cumulative[at(2 * count - 1)] : 0;
    if (!(total > 0)) {
      if (isinf(next)) return stuck();
      return apply_events_at(next);
    }
    const double wait = -log(1 - unif_rand()) / total;
    if (time_ + wait >= next) return apply_events_at(next);
    time_ += wait;
    // The first slot with u <= its cumulative rate / total, the last one
    // taken as 1 (the island engine's search, same quotients).
    const int slot =
        genealogy::choose_occupied_slot(s_.cumulative.data, 2 * count, total, unif_rand());
    const int d = s_.occupied[at(slot / 2)];
    if (slot % 2 == 1) return migrate(d);
    coalesce(d);
    return true;
  }

  // Time to the next coalescence in deme d, from E, an exponential deviate
  // of mean 1, by the change of time of its rate c e^{g (t - origin)} / s.
  double coalescence_wait(int d, double exponential) const {
    const double lineages = s_.k[at(d)];
    const double pairs = (lineages - 1) * lineages;
    const double g = s_.growth[at(d)];
    const double now = size_now(d);
    if (g == 0) return exponential * now / pairs;
    const double x = exponential * now * g / pairs;
    if (!(x > -1)) return INFINITY;  // the deme grows so fast back in time that it may never
    return log1p(x) / g;
  }

  // One event while a deme grows: competing times.
  bool step_with_growth(double next) {
    double best = INFINITY;
    int best_deme = -1;
    double moving = 0;
    for (int j = 0; j < s_.occupied_count; ++j) {
      const int d = s_.occupied[at(j)];
      if (s_.k[at(d)] >= 2) {
        const double wait = coalescence_wait(d, -log(1 - unif_rand()));
        if (wait < best) {
          best = wait;
          best_deme = d;
        }
      }
      moving += s_.k[at(d)] * leaving_rate(d);
    }
    bool migration = false;
    if (moving > 0) {
      const double wait = -log(1 - unif_rand()) / moving;
      if (wait < best) {
        best = wait;
        migration = true;
      }
    }
    if (!(time_ + best < next)) {
      if (isinf(next)) return stuck();
      return apply_events_at(next);
    }
    time_ += best;
    if (!migration) {
      coalesce(best_deme);
      return true;
    }
    const double target = unif_rand() * moving;
    double cumulative = 0;
    int source = s_.occupied[at(s_.occupied_count - 1)];
    for (int j = 0; j < s_.occupied_count; ++j) {
      const int d = s_.occupied[at(j)];
      const double rate = s_.k[at(d)] * leaving_rate(d);
      cumulative += rate;
      if (rate > 0 && target < cumulative) {
        source = d;
        break;
      }
    }
    return migrate(source);
  }

  bool stuck() {
    stuck_ = true;
    return false;
  }

  int draw_destination(int from) {
    const MigrationSet &m = t_.migrations[s_.migration];
    if (m.kind == MIGRATION_SET_ISLAND) {
      int to;
      do to = draw_index(s_.npop);
      while (to == from || !s_.alive[at(to)]);
      return to;
    }
    const int first = pair_begin(s_, s_.migration, from);
    const int end = pair_begin(s_, s_.migration, from + 1);
    const double target = unif_rand() * leaving_rate(from);
    double cumulative = 0;
    int chosen = -1;
    for (int p = first; p < end; ++p) {
      if (!s_.alive[at(t_.pairs[p].to)] || !(s_.pair_rate[at(p)] > 0)) continue;
      chosen = t_.pairs[p].to;
      cumulative += s_.pair_rate[at(p)];
      if (target < cumulative) break;
    }
    return chosen;
  }

  // Lineage `i` of deme `from` appended to deme `to`.
  //
  // When every occupied deme holds one lineage and every deme leaves at one
  // rate, every occupied deme has the same pair of rates (no coalescence,
  // one migration rate), so a lone lineage that moves to an empty deme
  // leaves every cumulative rate as it was, bit for bit: nothing is summed
  // again (as in a large island or stepping stone once the lineages have
  // spread).
  bool move_lineage(int from, int i, int to) {
    Lineages &destination = s_.lineages[at(to)];
    if (!reserve(destination, s_.k[at(to)] + 1)) return false;
    Lineages &source = s_.lineages[at(from)];
    const bool same_sums = s_.k[at(from)] == 1 && s_.k[at(to)] == 0 &&
                           lineages_ == s_.occupied_count && s_.alive_count == s_.npop &&
                           s_.uniform_leaving[at(s_.migration)] && s_.growing == 0;
    if (s_.k[at(from)] == 1 && s_.k[at(to)] == 0) {
      // The lone lineage leaves its deme for an empty one: the deme slides
      // from from's place to its own among the occupied demes, shifting only
      // those in between (none for a step to a neighbour on a ring), instead
      // of a removal and an insertion that each shift all that follow.
      const int first = slide_occupied(from, to);
      destination.nodes[s_.k[at(to)]++] = source.nodes[i];
      s_.k[at(from)] = 0;
      if (!same_sums) mark_stale(first);
      return true;
    }
    if (s_.k[at(to)] == 0) insert_occupied(to, !same_sums);
    destination.nodes[s_.k[at(to)]++] = source.nodes[i];
    source.nodes[i] = source.nodes[--s_.k[at(from)]];
    if (!same_sums) {
      mark_stale_deme(to);
      mark_stale_deme(from);
    }
    if (s_.k[at(from)] == 0) remove_occupied(from, !same_sums);
    return true;
  }

  // Deme `to`, unoccupied, takes the place of occupied deme `from` in the
  // occupied demes, kept in increasing order; the first place that changed.
  int slide_occupied(int from, int to) {
    int p = s_.position[at(from)];
    if (to > from) {
      const int first = p;
      for (; p + 1 < s_.occupied_count && s_.occupied[at(p + 1)] < to; ++p) {
        s_.occupied[at(p)] = s_.occupied[at(p + 1)];
        s_.position[at(s_.occupied[at(p)])] = p;
      }
      s_.occupied[at(p)] = to;
      s_.position[at(to)] = p;
      return first;
    }
    for (; p > 0 && s_.occupied[at(p - 1)] > to; --p) {
      s_.occupied[at(p)] = s_.occupied[at(p - 1)];
      s_.position[at(s_.occupied[at(p)])] = p;
    }
    s_.occupied[at(p)] = to;
    s_.position[at(to)] = p;
    return p;
  }

  bool migrate(int d) {
    const int to = draw_destination(d);
    const int migrant = draw_index(s_.k[at(d)]);
    return move_lineage(d, migrant, to);
  }

  void coalesce(int d) {
    GeneNode **const in_deme = s_.lineages[at(d)].nodes;
    const int count = s_.k[at(d)];
    const int a = draw_index(count);
    int b;
    do b = draw_index(count);
    while (b == a);
    GeneNode *const node = &pool_[created_++];
    node->time = time_;
    in_deme[a]->parent = node;
    in_deme[b]->parent = node;
    node->child[0] = in_deme[a];
    node->child[1] = in_deme[b];
    in_deme[a] = node;
    in_deme[b] = in_deme[count - 1];
    s_.k[at(d)] = count - 1;
    --lineages_;
    mark_stale_deme(d);
  }

  // Every model event at time `when`, in order; the rates of every deme are
  // then those of the new epoch.
  bool apply_events_at(double when) {
    time_ = when;
    while (next_event_ < t_.nevents && next_event_time() == when) {
      const int e = s_.order[at(next_event_++)];
      if (!apply(t_.events[e], s_.event_value[at(e)])) return false;
    }
    ++s_.epoch;
    stale_from_ = 0;
    return true;
  }

  void set_growth(int d, double rate) {
    s_.growing += (rate != 0) - (s_.growth[at(d)] != 0);
    s_.growth[at(d)] = rate;
  }

  bool apply(const DemographyEvent &event, double value) {
    const int d = event.deme;
    switch (event.type) {
      case DEMOGRAPHY_SIZE_CHANGE:
        s_.size[at(d)] = value;
        s_.origin[at(d)] = time_;
        set_growth(d, 0);
        return true;
      case DEMOGRAPHY_GROWTH:
        s_.size[at(d)] = size_now(d);
        s_.origin[at(d)] = time_;
        set_growth(d, value);
        return true;
      case DEMOGRAPHY_MIGRATION_CHANGE:
        s_.migration = event.migration;
        return true;
      case DEMOGRAPHY_MERGE:
        while (s_.k[at(d)] > 0)
          if (!move_lineage(d, 0, event.other)) return false;
        set_growth(d, 0);
        s_.alive[at(d)] = 0;
        --s_.alive_count;
        return true;
      case DEMOGRAPHY_ADMIXTURE: {
        // Each lineage draws in the order it holds in the deme; those that
        // stay keep their order, as do those that move.
        int kept = 0;
        const int count = s_.k[at(d)];
        for (int i = 0; i < count; ++i) {
          GeneNode *const lineage = s_.lineages[at(d)].nodes[i];
          if (unif_rand() < value) {
            Lineages &destination = s_.lineages[at(event.other)];
            if (!reserve(destination, s_.k[at(event.other)] + 1)) return false;
            if (s_.k[at(event.other)] == 0) insert_occupied(event.other);
            destination.nodes[s_.k[at(event.other)]++] = lineage;
          } else {
            s_.lineages[at(d)].nodes[kept++] = lineage;
          }
        }
        s_.k[at(d)] = kept;
        if (kept == 0 && count > 0) remove_occupied(d);
        return true;
      }
    }
    return true;
  }

  DemographyStore &s_;
  const DemographyTable &t_;
  GeneNode *pool_;
  InterruptCheck *interrupts_;
  int created_ = 0;
  int lineages_ = 0;
  int next_event_ = 0;
  double time_ = 0;
  bool stuck_ = false;
  int stale_from_ = 0;  // first position of `occupied` whose cumulative rates are out of date
};

}  // namespace

Status build_demography_genealogy(DemographyStore *store, GeneNode *pool, const int *demes,
                                  const int *counts, int present, InterruptCheck *interrupts,
                                  GeneNode **root) {
  *root = nullptr;
  int genes = 0;
  for (int j = 0; j < present; ++j) genes += counts[j];
  if (genes < 1 || genes > store->max_genes) return STATUS_BAD_SETTINGS;
  return EpochLoop(*store, pool, interrupts).run(demes, counts, present, root);
}
