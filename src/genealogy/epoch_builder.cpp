// build_demography_genealogy: one genealogy under a demographic model of
// epochs (see demography.h), going back in time one event at a time, with
// the model's events applied exactly at their times.
//
// A plain island (demes of size 1, the island's migration, no event) is
// handed to the island engine's builder, whose draws it must repeat. Every
// other model is built here. Every lineage has an index among all the
// lineages, and each deme lists the indices it holds; the demes that hold
// one lineage or more, and those that hold two or more, are kept in lists
// of their own. When every deme's lineages leave at one rate, the migrant is
// a lineage picked by its index, so an event costs the same whatever the
// number of demes, and memory follows the sample and the model, never a
// matrix of demes.
#include "genealogy/demography.h"

#include <R_ext/Random.h>
#include <Rmath.h>

#include <math.h>
#include <new>

#include "common/buffer.h"
#include "genealogy/builders.h"

using tarnwick::Buffer;

namespace {

// The indices of the lineages a deme holds.
struct Members {
  int *ids;
  int capacity;
};

bool reserve(Members &held, int count) {
  if (count <= held.capacity) return true;
  const int capacity = count > 2 * held.capacity ? count : 2 * held.capacity;
  int *const grown = static_cast<int *>(
      realloc(static_cast<void *>(held.ids), static_cast<size_t>(capacity) * sizeof(int)));
  if (grown == nullptr) return false;
  held.ids = grown;
  held.capacity = capacity;
  return true;
}

int draw_index(int count) {
  const int i = static_cast<int>(unif_rand() * count);
  return i < count ? i : count - 1;
}

// A list of demes with each deme's place in it, for O(1) entry and removal
// (the last deme takes the place of one that leaves).
struct DemeList {
  Buffer<int> demes;
  Buffer<int> place;  // [npop]
  int count = 0;
  bool allocate(size_t capacity, size_t npop) {
    return demes.resize(capacity) && place.resize(npop);
  }
  void add(int d) {
    demes[static_cast<size_t>(count)] = d;
    place[static_cast<size_t>(d)] = count++;
  }
  void remove(int d) {
    const int at = place[static_cast<size_t>(d)];
    const int last = demes[static_cast<size_t>(--count)];
    demes[static_cast<size_t>(at)] = last;
    place[static_cast<size_t>(last)] = at;
  }
};

// How the lineages of the current routes leave their demes, over the demes
// alive: all at one rate (`uniform`, rate `leaving`), and, further, each to
// the same number of destinations (`routes`) at one rate each (`regular`).
struct RouteShape {
  bool uniform;
  bool regular;
  double leaving;
  double each;
  int routes;
};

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
  // [nmigrations]: each set's shape with every deme alive.
  Buffer<RouteShape> set_shape;
  // The row is a plain island: its genealogies come from the island engine.
  bool plain_island = false;
  SampleGenealogyStore *island = nullptr;
  Buffer<int> island_demes;   // [nsampled]
  Buffer<int> island_counts;  // [nsampled]
  // The genealogy's state, per deme.
  Buffer<double> size;    // size at `origin`
  Buffer<double> growth;  // rate of exponential growth since `origin`
  Buffer<double> linear;  // rate of linear growth since `origin` (size per unit of time)
  Buffer<double> origin;
  Buffer<unsigned char> alive;
  Buffer<int> k;
  Buffer<Members> members;
  DemeList occupied;  // demes of one lineage or more
  DemeList crowded;   // demes of two lineages or more
  DemeList living;    // demes alive
  // A deme's destinations under the current routes (alive, rate above 0),
  // valid while route_epoch[d] is routes_epoch: their demes and cumulative
  // rates at the deme's pair offsets, their number, the summed rate.
  Buffer<long long> route_epoch;  // [npop]
  Buffer<int> route_count;        // [npop]
  Buffer<double> leaving;         // [npop]
  Buffer<int> route_to;           // [npairs]
  Buffer<double> route_cumulative;  // [npairs]
  long long routes_epoch = 0;  // advanced at every change of migration or of the demes alive
  long long shape_epoch = -1;
  RouteShape shape = {};
  // The lineages: node, deme and place in the deme's list, by index.
  Buffer<GeneNode *> node_of;  // [max_genes]
  Buffer<int> deme_of;
  Buffer<int> slot_of;
  Buffer<unsigned char> reach;  // [npop], for the row's check
  Buffer<int> queue;            // [npop]
  int migration = 0;  // the current migration set
  int alive_count = 0;
  int growing = 0;              // demes alive whose size changes in time
  bool demes_changed = true;    // the last genealogy changed the demes' state
  double initial_common_size = 0;  // the demes' one size at time 0, or 0

  ~DemographyStore() {
    for (size_t d = 0; d < members.size; ++d) free(members[d].ids);
    sample_genealogy_store_free(island);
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
      // A pulse of proportion 1 empties its deme as a merge does, but the
      // deme lives on for migrants to come.
      const bool empties = event.type == DEMOGRAPHY_MERGE ||
                           s.event_value[static_cast<size_t>(e)] >= 1;
      if (moves && s.reach[static_cast<size_t>(event.deme)])
        s.reach[static_cast<size_t>(event.other)] = 1;
      if (empties) s.reach[static_cast<size_t>(event.deme)] = 0;
      if (event.type == DEMOGRAPHY_MERGE) s.alive[static_cast<size_t>(event.deme)] = 0;
    }
  }
  close_reach(s, set);
  return one_closed_class(s, set);
}

// Each deme's size followed through its events by time, as the builder
// follows it. Exponential growth must not be negative in the deme's oldest
// epoch (its size would grow without bound going back, and its lineages
// might never meet). Linear growth at rate r > 0 shrinks the deme going
// back: it must meet its next size event (or its end) at a size above 0;
// and linear growth of any rate but 0 must meet one at all, or the size
// would reach 0, or grow without bound, in the oldest epoch.
DemographyRowProblem size_function_problem(const DemographyStore &s) {
  const DemographyTable &t = *s.table;
  bool growth_unbounded = false;
  bool linear_unbounded = false;
  for (int d = 0; d < s.npop; ++d) {
    double size = s.initial_size[static_cast<size_t>(d)];
    double growth = 0;
    double linear = 0;
    double origin = 0;
    bool ended = false;
    for (int i = 0; i < t.nevents && !ended; ++i) {
      const int e = s.order[static_cast<size_t>(i)];
      const DemographyEvent &event = t.events[e];
      if (event.deme != d || event.type == DEMOGRAPHY_ADMIXTURE ||
          event.type == DEMOGRAPHY_MIGRATION_CHANGE)
        continue;
      const double time = s.event_time[static_cast<size_t>(e)];
      const double value = s.event_value[static_cast<size_t>(e)];
      const double then = growth != 0   ? size * exp(-growth * (time - origin))
                          : linear != 0 ? size - linear * (time - origin)
                                        : size;
      if (linear != 0 && !(then > 0)) linear_unbounded = true;
      size = event.type == DEMOGRAPHY_SIZE_CHANGE ? value : then;
      origin = time;
      growth = event.type == DEMOGRAPHY_GROWTH ? value : 0;
      linear = event.type == DEMOGRAPHY_LINEAR_GROWTH ? value : 0;
      ended = event.type == DEMOGRAPHY_MERGE;
    }
    if (!ended && growth < 0) growth_unbounded = true;
    if (!ended && linear != 0) linear_unbounded = true;
  }
  if (growth_unbounded) return DEMOGRAPHY_ROW_BAD_GROWTH;
  if (linear_unbounded) return DEMOGRAPHY_ROW_BAD_LINEAR;
  return DEMOGRAPHY_ROW_OK;
}

// The shape of set m's pairs with every deme alive, rates summed in pair
// order as the builder sums them.
RouteShape set_shape_of(const DemographyStore &s, int m) {
  RouteShape shape = {true, true, 0, 0, 0};
  if (s.table->migrations[m].kind == MIGRATION_SET_ISLAND) {
    shape.leaving = s.npop > 1 ? s.island_rate[static_cast<size_t>(m)] : 0;
    shape.routes = shape.leaving > 0 ? s.npop - 1 : 0;
    shape.each = shape.routes > 0 ? shape.leaving / shape.routes : 0;
    shape.regular = shape.routes > 0;
    return shape;
  }
  for (int d = 0; d < s.npop; ++d) {
    double rate = 0;
    int routes = 0;
    bool equal = true;
    for (int p = pair_begin(s, m, d); p < pair_begin(s, m, d + 1); ++p) {
      const double r = s.pair_rate[static_cast<size_t>(p)];
      if (!(r > 0)) continue;
      if (d == 0 && routes == 0 && shape.routes == 0) shape.each = r;
      equal = equal && r == shape.each;
      rate += r;
      ++routes;
    }
    if (d == 0) {
      shape.leaving = rate;
      shape.routes = routes;
    }
    if (!(rate == shape.leaving)) return RouteShape{false, false, 0, 0, 0};
    if (!equal || routes != shape.routes) shape.regular = false;
  }
  shape.regular = shape.regular && shape.routes > 0;
  return shape;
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
    case DEMOGRAPHY_ROW_BAD_LINEAR:
      return "a linear growth rate is not finite, brings a deme's size to 0 or below before "
             "its next size event, or holds in the oldest epoch";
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
  const size_t pairs = static_cast<size_t>(table->npairs);
  const size_t genes = static_cast<size_t>(max_genes > 0 ? max_genes : 1);
  const size_t sampled = static_cast<size_t>(table->nsampled > 0 ? table->nsampled : 1);
  const size_t occupied = genes < p ? genes : p;
  const bool allocated =
      s->initial_size.resize(p) && s->pair_rate.resize(pairs) && s->island_rate.resize(sets) &&
      s->event_time.resize(events) && s->event_value.resize(events) && s->order.resize(events) &&
      s->pairs_from.resize(sets * (p + 1)) && s->into_first.resize(sets * (p + 1)) &&
      s->pairs_into.resize(pairs) && s->set_shape.resize(sets) &&
      s->island_demes.resize(sampled) && s->island_counts.resize(sampled) && s->size.resize(p) &&
      s->growth.resize(p) && s->linear.resize(p) && s->origin.resize(p) && s->alive.resize(p) && s->k.resize(p) &&
      s->members.resize(p) && s->occupied.allocate(occupied, p) &&
      s->crowded.allocate(occupied, p) && s->living.allocate(p, p) &&
      s->route_epoch.fill(p, -1) && s->route_count.resize(p) && s->leaving.resize(p) &&
      s->route_to.resize(pairs) && s->route_cumulative.resize(pairs) &&
      s->node_of.resize(genes) && s->deme_of.resize(genes) && s->slot_of.resize(genes) &&
      s->reach.resize(p) && s->queue.resize(p);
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

namespace {

// Demes of size 1 under the island's migration, nothing changing in time:
// the model of the island engine itself.
bool is_plain_island(const DemographyStore &s) {
  const DemographyTable &t = *s.table;
  if (t.nevents != 0 || t.nmigrations < 1 || t.migrations[0].kind != MIGRATION_SET_ISLAND)
    return false;
  for (int d = 0; d < s.npop; ++d)
    if (!(s.initial_size[static_cast<size_t>(d)] == 1)) return false;
  return true;
}

}  // namespace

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
    if (event.type == DEMOGRAPHY_LINEAR_GROWTH && !isfinite(value))
      return DEMOGRAPHY_ROW_BAD_LINEAR;
    if (event.type == DEMOGRAPHY_ADMIXTURE && !(value >= 0 && value <= 1))
      return DEMOGRAPHY_ROW_BAD_PROPORTION;
  }
  for (int m = 0; m < t.nmigrations; ++m)
    s.set_shape[static_cast<size_t>(m)] = set_shape_of(s, m);
  sort_events(s, t.nevents);
  // The row's values are new: every deme's routes and state are made again.
  ++s.routes_epoch;
  s.demes_changed = true;
  s.plain_island = is_plain_island(s);
  s.initial_common_size = s.initial_size[0];
  for (int d = 1; d < t.npop; ++d)
    if (!(s.initial_size[static_cast<size_t>(d)] == s.initial_common_size))
      s.initial_common_size = 0;
  const DemographyRowProblem sizes = size_function_problem(s);
  if (sizes != DEMOGRAPHY_ROW_OK) return sizes;
  if (!lineages_can_meet(s)) return DEMOGRAPHY_ROW_NEVER_MEET;
  return DEMOGRAPHY_ROW_OK;
}

namespace {

// The event loop of one genealogy of a model other than the plain island.
class EpochLoop {
 public:
  EpochLoop(DemographyStore &s, GeneNode *pool, InterruptCheck *interrupts)
      : s_(s), t_(*s.table), pool_(pool), interrupts_(interrupts) {}

  Status run(const int *demes, const int *counts, int present, GeneNode **root) {
    *root = nullptr;
    if (!start(demes, counts, present)) return finish(STATUS_OUT_OF_MEMORY);
    while (lineages_ >= 2) {
      if (interrupted()) return finish(STATUS_INTERRUPTED);
      bool ok;
      if (s_.growing > 0) ok = step_with_growth(next_time_);
      else if (common_size_ > 0 && shape().regular) ok = regular_steps();
      else ok = step(next_time_);
      // Either a lineage array could not grow, or no event can happen and
      // no model event is left (which the row's check rules out).
      if (!ok) return finish(stuck_ ? STATUS_NO_EVENT : STATUS_OUT_OF_MEMORY);
      if (interrupted_) return finish(STATUS_INTERRUPTED);
    }
    if (lineages_ == 1) *root = s_.node_of[0];
    return finish(*root != nullptr ? STATUS_OK : STATUS_NO_ROOT);
  }

 private:
  size_t at(int d) const { return static_cast<size_t>(d); }

  // Whether an interrupt was asked for, asked every 4096 events.
  bool interrupted() {
    if (--until_check_ != 0) return false;
    until_check_ = 4096;
    return interrupts_ != nullptr && interrupt_requested(interrupts_);
  }

  bool start(const int *demes, const int *counts, int present) {
    if (s_.demes_changed) {
      // The last genealogy's events changed sizes, growth, demes alive or
      // the migration: back to the row's present.
      s_.living.count = 0;
      for (int d = 0; d < s_.npop; ++d) {
        s_.size[at(d)] = s_.initial_size[at(d)];
        s_.growth[at(d)] = 0;
        s_.linear[at(d)] = 0;
        s_.origin[at(d)] = 0;
        s_.alive[at(d)] = 1;
        s_.living.add(d);
      }
      s_.alive_count = s_.npop;
      s_.growing = 0;
      if (s_.migration != 0 || s_.shape_epoch != s_.routes_epoch) ++s_.routes_epoch;
      s_.migration = 0;
      s_.demes_changed = false;
    }
    int gene = 0;
    for (int j = 0; j < present; ++j) {
      const int d = t_.sampled[demes[j]];
      const int before = s_.k[at(d)];
      if (!reserve(s_.members[at(d)], before + counts[j])) return false;
      for (int i = 0; i < counts[j]; ++i, ++gene) {
        pool_[gene].time = 0;
        s_.node_of[at(gene)] = &pool_[gene];
        s_.deme_of[at(gene)] = d;
        s_.slot_of[at(gene)] = s_.k[at(d)];
        s_.members[at(d)].ids[s_.k[at(d)]++] = gene;
      }
      count_changed(d, before);
    }
    created_ = gene;
    lineages_ = gene;
    coalescence_stale_ = true;
    next_time_ = event_time_after();
    routes_changed();
    common_size_ = s_.initial_common_size;
    // Events at time 0 hold from the start.
    while (next_event_ < t_.nevents && next_time_ <= 0)
      if (!apply_events_at(next_time_)) return false;
    return true;
  }

  // The demes emptied for the next genealogy.
  Status finish(Status status) {
    for (int j = 0; j < s_.occupied.count; ++j) s_.k[at(s_.occupied.demes[at(j)])] = 0;
    s_.occupied.count = 0;
    s_.crowded.count = 0;
    return status;
  }

  double next_event_time() const { return next_time_; }

  double event_time_after() const {
    return next_event_ < t_.nevents ? s_.event_time[at(s_.order[at(next_event_)])] : INFINITY;
  }

  // The current migration set's kind and pair offsets.
  void routes_changed() {
    island_ = t_.migrations[s_.migration].kind == MIGRATION_SET_ISLAND;
    pair_offsets_ = s_.pairs_from.data + at(s_.migration) * at(s_.npop + 1);
  }

  // Deme d's lists after its count went from `before` to k[d].
  __attribute__((always_inline)) void count_changed(int d, int before) {
    const int now = s_.k[at(d)];
    ordered_pairs_ += static_cast<long long>(now) * (now - 1) -
                      static_cast<long long>(before) * (before - 1);
    if (before == 0 && now > 0) s_.occupied.add(d);
    if (before > 0 && now == 0) s_.occupied.remove(d);
    if (before < 2 && now >= 2) s_.crowded.add(d);
    if (before >= 2 && now < 2) s_.crowded.remove(d);
  }

  // Size of deme d at the current time.
  double size_now(int d) const {
    const double g = s_.growth[at(d)];
    const double r = s_.linear[at(d)];
    if (g != 0) return s_.size[at(d)] * exp(-g * (time_ - s_.origin[at(d)]));
    if (r != 0) return s_.size[at(d)] - r * (time_ - s_.origin[at(d)]);
    return s_.size[at(d)];
  }

  bool island_routes() const { return island_; }

  // The one size of every deme alive when none grows, else 0.
  double common_size() const {
    if (s_.growing > 0 || s_.living.count == 0) return 0;
    const double first = s_.size[at(s_.living.demes[0])];
    for (int j = 1; j < s_.living.count; ++j)
      if (!(s_.size[at(s_.living.demes[at(j)])] == first)) return 0;
    return first;
  }

  // The island's rate of leaving: M to the npop - 1 other demes alike; a
  // deme that ended takes its share away.
  double island_leaving() const {
    const double island = s_.island_rate[at(s_.migration)];
    if (s_.npop < 2) return 0;
    if (s_.alive_count == s_.npop) return island;
    return island / (s_.npop - 1) * (s_.alive_count - 1);
  }

  // Deme d's destinations under the current routes, made when first wanted.
  void make_routes(int d) {
    if (s_.route_epoch[at(d)] == s_.routes_epoch) return;
    const int first = pair_offsets_[d];
    const int end = pair_offsets_[d + 1];
    double cumulative = 0;
    int count = 0;
    for (int p = first; p < end; ++p) {
      const int to = t_.pairs[p].to;
      if (!s_.alive[at(to)] || !(s_.pair_rate[at(p)] > 0)) continue;
      cumulative += s_.pair_rate[at(p)];
      s_.route_to[at(first + count)] = to;
      s_.route_cumulative[at(first + count)] = cumulative;
      ++count;
    }
    s_.route_count[at(d)] = count;
    s_.leaving[at(d)] = cumulative;
    s_.route_epoch[at(d)] = s_.routes_epoch;
  }

  // Rate at which one lineage leaves deme d.
  double leaving_rate(int d) {
    if (island_routes()) return island_leaving();
    make_routes(d);
    return s_.leaving[at(d)];
  }

  // The shape of the current routes over the demes alive.
  const RouteShape &shape() {
    if (s_.shape_epoch == s_.routes_epoch) return s_.shape;
    RouteShape shape = s_.set_shape[at(s_.migration)];
    if (s_.alive_count < s_.npop) {
      if (island_routes()) {
        shape.leaving = island_leaving();
        shape.routes = shape.leaving > 0 ? s_.alive_count - 1 : 0;
        shape.each = shape.routes > 0 ? shape.leaving / shape.routes : 0;
        shape = RouteShape{true, shape.routes > 0, shape.leaving, shape.each, shape.routes};
      } else {
        shape = routes_shape_alive();
      }
    }
    s_.shape = shape;
    s_.shape_epoch = s_.routes_epoch;
    return s_.shape;
  }

  // As set_shape_of, over the demes alive and the routes that lead to them.
  RouteShape routes_shape_alive() {
    RouteShape shape = {true, true, 0, 0, 0};
    for (int j = 0; j < s_.living.count; ++j) {
      const int d = s_.living.demes[at(j)];
      make_routes(d);
      const int count = s_.route_count[at(d)];
      if (j == 0) {
        shape.leaving = s_.leaving[at(d)];
        shape.routes = count;
      }
      if (!(s_.leaving[at(d)] == shape.leaving)) return RouteShape{false, false, 0, 0, 0};
      if (count != shape.routes) shape.regular = false;
      for (int p = pair_begin(s_, s_.migration, d);
           p < pair_begin(s_, s_.migration, d + 1) && shape.regular; ++p) {
        const double rate = s_.pair_rate[at(p)];
        if (!s_.alive[at(t_.pairs[p].to)] || !(rate > 0)) continue;
        if (shape.each == 0) shape.each = rate;
        if (!(rate == shape.each)) shape.regular = false;
      }
    }
    shape.regular = shape.regular && shape.routes > 0;
    return shape;
  }

  // Destination i (0 <= i < routes) of a lineage of deme d.
  int route(int d, int i) {
    if (island_routes()) {
      // The demes alive but d, in the order of the list of living demes.
      const int skip = s_.living.place[at(d)];
      return s_.living.demes[at(i < skip ? i : i + 1)];
    }
    return s_.route_to[at(pair_offsets_[d] + i)];
  }

  // A destination of a lineage of deme d, drawn by the rates of its routes.
  int draw_route(int d) {
    if (island_routes()) return route(d, draw_index(s_.alive_count - 1));
    make_routes(d);
    const int base = pair_offsets_[d];
    const int count = s_.route_count[at(d)];
    const double target = unif_rand() * s_.leaving[at(d)];
    for (int i = 0; i + 1 < count; ++i)
      if (target < s_.route_cumulative[at(base + i)]) return s_.route_to[at(base + i)];
    return s_.route_to[at(base + count - 1)];
  }

  // The summed coalescence rate of the crowded demes, in the list's order.
  double coalescence_total() {
    // Demes of one size: the pairs counted exactly, over the size.
    if (common_size_ > 0) return static_cast<double>(ordered_pairs_) / common_size_;
    if (!coalescence_stale_) return coalescence_;
    double total = 0;
    for (int j = 0; j < s_.crowded.count; ++j) total += pair_rate(s_.crowded.demes[at(j)]);
    coalescence_ = total;
    coalescence_stale_ = false;
    return total;
  }

  double pair_rate(int d) const {
    const double lineages = s_.k[at(d)];
    return (lineages - 1) * lineages / s_.size[at(d)];
  }

  // The summed rate at which lineages leave their demes: the number of
  // lineages times the one rate when all leave alike.
  double migration_total(const RouteShape &routes) {
    if (routes.uniform) return lineages_ * routes.leaving;
    double total = 0;
    for (int j = 0; j < s_.occupied.count; ++j) {
      const int d = s_.occupied.demes[at(j)];
      total += s_.k[at(d)] * leaving_rate(d);
    }
    return total;
  }

  // One event while no deme grows: the wait from the total rate, then one
  // deviate over all the rates (coalescence in the crowded demes, then the
  // migrations).
  bool step(double next) {
    const RouteShape &routes = shape();
    const double coalescence = coalescence_total();
    const double total = coalescence + migration_total(routes);
    if (!(total > 0)) {
      if (isinf(next)) return stuck();
      return apply_events_at(next);
    }
    const double wait = -log(1 - unif_rand()) / total;
    if (time_ + wait >= next) return apply_events_at(next);
    time_ += wait;
    const double target = unif_rand() * total;
    if (target < coalescence) {
      coalesce(crowded_deme_at(target));
      return true;
    }
    return migrate_at(target - coalescence, routes);
  }

  // The events of step() while the demes are of one size, none grows and
  // the routes are regular (as in an island or a ring or torus of stepping
  // stones), one after the other until the next model event (applied), the
  // last coalescence or an interrupt.
  //
  // Once no model event is left, the waits are summed by runs instead of
  // drawn event by event: the events of a run all happen at one total rate,
  // so their choices do not depend on their waits, and the waits of n
  // events sum to a gamma deviate of shape n over that rate. A run ends at a
  // coalescence (which needs its time) or at a migration after which the
  // total rate is another; its waits are drawn then (run_time()), before the
  // coalescence draws its pair.
  bool regular_steps() {
    return isinf(next_time_) ? regular_steps_of<true>() : regular_steps_of<false>();
  }

  // The migration is migrate_at()'s; the lone lineage that moves to an empty
  // deme, most of the events once the lineages have spread, is moved here
  // through pointers held in locals across the generator's calls.
  template <bool kByRuns>
  bool regular_steps_of() {
    const RouteShape routes = shape();  // the routes change only at model events
    const double size = common_size_;
    const double next = next_time_;
    int *const k = s_.k.data;
    int *const deme_of = s_.deme_of.data;
    int *const slot_of = s_.slot_of.data;
    Members *const members = s_.members.data;
    int *const occupied = s_.occupied.demes.data;
    int *const occupied_place = s_.occupied.place.data;
    const int *const living = s_.living.demes.data;
    const int *const living_place = s_.living.place.data;
    const int *const route_to = s_.route_to.data;
    const long long *const route_epoch = s_.route_epoch.data;
    const long long epoch = s_.routes_epoch;
    const int *const offsets = pair_offsets_;
    const bool island = island_;
    // Rings and tori have 2 and 4 routes: the joint index splits by a shift.
    const int shift = power_of_two_shift(routes.routes);
    // Made again after every event that changes a count of pairs; time and
    // the count to the next interrupt check kept here, written back before
    // anything else reads them.
    double coalescence = static_cast<double>(ordered_pairs_) / size;
    double total = coalescence + lineages_ * routes.leaving;
    long long options = static_cast<long long>(lineages_) * routes.routes;
    double time = time_;
    int until_check = until_check_;
    long long run = 0;  // events of the current run whose waits are not drawn yet
    for (;;) {
      if (kByRuns) {
        ++run;
      } else {
        const double wait = -log(1 - unif_rand()) / total;
        if (time + wait >= next) {
          until_check_ = until_check;
          return apply_events_at(next);
        }
        time += wait;
      }
      const double target = unif_rand() * total;
      if (target < coalescence) {
        if (kByRuns) {
          time += run_time(run, total);
          run = 0;
        }
        time_ = time;
        coalesce(crowded_deme_at(target));
        if (lineages_ < 2) {
          until_check_ = until_check;
          return true;
        }
        coalescence = static_cast<double>(ordered_pairs_) / size;
        total = coalescence + lineages_ * routes.leaving;
        options = static_cast<long long>(lineages_) * routes.routes;
      } else {
        int x;
        int i;
        const long long index = clamp_index((target - coalescence) / routes.each, options);
        if (shift >= 0) {
          x = static_cast<int>(index >> shift);
          i = static_cast<int>(index & (routes.routes - 1));
        } else {
          split_joint(index, routes, options, x, i);
        }
        const int d = deme_of[x];
        int to;
        if (island) {
          to = living[i < living_place[d] ? i : i + 1];
        } else {
          if (route_epoch[d] != epoch) make_routes(d);
          to = route_to[offsets[d] + i];
        }
        if (k[d] == 1 && k[to] == 0 && members[to].capacity > 0) {
          k[d] = 0;
          k[to] = 1;
          members[to].ids[0] = x;
          slot_of[x] = 0;
          deme_of[x] = to;
          const int place = occupied_place[d];
          occupied[place] = to;
          occupied_place[to] = place;
        } else {
          if (!move_lineage(x, to)) return false;
          const double before = total;
          coalescence = static_cast<double>(ordered_pairs_) / size;
          total = coalescence + lineages_ * routes.leaving;
          if (kByRuns && !(total == before)) {
            time += run_time(run, before);
            run = 0;
          }
        }
      }
      // As interrupted().
      if (--until_check == 0) {
        until_check = 4096;
        if (interrupts_ != nullptr && interrupt_requested(interrupts_)) {
          time_ = time;
          until_check_ = until_check;
          interrupted_ = true;
          return true;
        }
      }
    }
  }

  // The summed waits of `events` events at total rate `total`: the
  // exponential deviate -log(1 - U) of each, in order, for up to three (as
  // cheap as the gamma's own draws), one gamma deviate of shape `events`
  // for more.
  static double run_time(long long events, double total) {
    if (events > 3) return Rf_rgamma(static_cast<double>(events), 1) / total;
    double sum = 0;
    for (long long e = 0; e < events; ++e) sum += -log(1 - unif_rand());
    return sum / total;
  }

  // log2(n) when n is a power of two, otherwise -1.
  static int power_of_two_shift(int n) {
    if (n <= 0 || (n & (n - 1)) != 0) return -1;
    int shift = 0;
    while ((1 << shift) < n) ++shift;
    return shift;
  }

  // The crowded deme whose share of the coalescence rate holds `target`.
  int crowded_deme_at(double target) const {
    const int last = s_.crowded.count - 1;
    if (common_size_ > 0) {
      const double scaled = target * common_size_;
      long long pairs = 0;
      for (int j = 0; j < last; ++j) {
        const int d = s_.crowded.demes[at(j)];
        pairs += static_cast<long long>(s_.k[at(d)]) * (s_.k[at(d)] - 1);
        if (scaled < static_cast<double>(pairs)) return d;
      }
      return s_.crowded.demes[at(last)];
    }
    double cumulative = 0;
    for (int j = 0; j < last; ++j) {
      const int d = s_.crowded.demes[at(j)];
      cumulative += pair_rate(d);
      if (target < cumulative) return d;
    }
    return s_.crowded.demes[at(last)];
  }

  // The migration at `target` in [0, summed migration rate). Lineages that
  // all leave alike: the lineage of index target / rate; with regular
  // routes the same quotient by the rate of one route picks lineage and
  // route together (lineage x, route i is index x * routes + i). Otherwise
  // the deme by its share, then the lineage and the route by deviates of
  // their own.
  __attribute__((always_inline)) bool migrate_at(double target, const RouteShape &routes) {
    if (routes.uniform) {
      if (routes.regular) {
        int x;
        int i;
        joint_route(target, routes, static_cast<long long>(lineages_) * routes.routes, x, i);
        const int d = s_.deme_of[at(x)];
        if (!island_routes()) make_routes(d);
        return move_lineage(x, route(d, i));
      }
      const int x = static_cast<int>(clamp_index(target / routes.leaving, lineages_));
      return move_lineage(x, draw_route(s_.deme_of[at(x)]));
    }
    const int d = occupied_deme_at(target);
    const int x = s_.members[at(d)].ids[draw_index(s_.k[at(d)])];
    return move_lineage(x, draw_route(d));
  }

  // Lineage x and its route i of the joint index x * routes + i (of
  // `options`, lineages times routes) that `target` (in [0, lineages x
  // leaving rate)) falls in, each index of rate `each`.
  __attribute__((always_inline)) void joint_route(double target, const RouteShape &routes,
                                                  long long options, int &x, int &i) const {
    split_joint(clamp_index(target / routes.each, options), routes, options, x, i);
  }

  // Lineage x and route i of joint index `index` (of `options`).
  __attribute__((always_inline)) static void split_joint(long long index,
                                                         const RouteShape &routes,
                                                         long long options, int &x, int &i) {
    // In 32 bits where they fit.
    if (options <= 2147483647LL) {
      const int joint = static_cast<int>(index);
      x = joint / routes.routes;
      i = joint - x * routes.routes;
    } else {
      x = static_cast<int>(index / routes.routes);
      i = static_cast<int>(index - static_cast<long long>(x) * routes.routes);
    }
  }

  static long long clamp_index(double quotient, long long count) {
    if (!(quotient > 0)) return 0;
    if (quotient >= static_cast<double>(count)) return count - 1;
    const long long index = static_cast<long long>(quotient);
    return index < count ? index : count - 1;
  }

  // The occupied deme whose share of the migration rate holds `target`,
  // summed as migration_total() sums it.
  int occupied_deme_at(double target) {
    double cumulative = 0;
    int chosen = -1;
    for (int j = 0; j < s_.occupied.count; ++j) {
      const int d = s_.occupied.demes[at(j)];
      const double rate = s_.k[at(d)] * leaving_rate(d);
      if (!(rate > 0)) continue;
      chosen = d;
      cumulative += rate;
      if (target < cumulative) break;
    }
    return chosen;
  }

  // Time to the next coalescence in deme d, from E, an exponential deviate
  // of mean 1, by the change of time of its rate k (k - 1) / size, the size
  // being s e^{-g u} or s - r u a time u after now.
  double coalescence_wait(int d, double exponential) const {
    const double lineages = s_.k[at(d)];
    const double pairs = (lineages - 1) * lineages;
    const double g = s_.growth[at(d)];
    const double r = s_.linear[at(d)];
    const double now = size_now(d);
    // The size reaches 0 no sooner than now / r, and the rate's integral
    // grows without bound on the way, so this wait always comes first.
    if (r != 0) return now * -expm1(-(exponential * r / pairs)) / r;
    if (g == 0) return exponential * now / pairs;
    const double x = exponential * now * g / pairs;
    if (!(x > -1)) return INFINITY;  // the deme grows so fast back in time that it may never
    return log1p(x) / g;
  }

  // One event while a deme grows: each crowded deme draws its coalescence
  // time, the migrations one time; the earliest wins, and a migration is
  // then drawn as in step() over the migration rates.
  bool step_with_growth(double next) {
    double best = INFINITY;
    int best_deme = -1;
    for (int j = 0; j < s_.crowded.count; ++j) {
      const int d = s_.crowded.demes[at(j)];
      const double wait = coalescence_wait(d, -log(1 - unif_rand()));
      if (wait < best) {
        best = wait;
        best_deme = d;
      }
    }
    const RouteShape &routes = shape();
    const double moving = migration_total(routes);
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
    return migrate_at(unif_rand() * moving, routes);
  }

  bool stuck() {
    stuck_ = true;
    return false;
  }

  // Lineage x joins deme `to`'s list (its own deme's list no longer holds it).
  bool append(int x, int to) {
    Members &destination = s_.members[at(to)];
    if (!reserve(destination, s_.k[at(to)] + 1)) return false;
    s_.slot_of[at(x)] = s_.k[at(to)];
    destination.ids[s_.k[at(to)]++] = x;
    s_.deme_of[at(x)] = to;
    return true;
  }

  // Lineage x out of its deme's list, the deme's last lineage taking its place.
  void take_out(int x) {
    const int d = s_.deme_of[at(x)];
    const int slot = s_.slot_of[at(x)];
    const int last = s_.members[at(d)].ids[--s_.k[at(d)]];
    s_.members[at(d)].ids[slot] = last;
    s_.slot_of[at(last)] = slot;
  }

  __attribute__((always_inline)) bool move_lineage(int x, int to) {
    const int from = s_.deme_of[at(x)];
    const int from_before = s_.k[at(from)];
    const int to_before = s_.k[at(to)];
    if (!reserve(s_.members[at(to)], to_before + 1)) return false;
    if (from_before == 1 && to_before == 0) {
      // A lone lineage to an empty deme: the deme takes its old deme's
      // place among the occupied, and no coalescence rate changes.
      s_.k[at(from)] = 0;
      s_.k[at(to)] = 1;
      s_.members[at(to)].ids[0] = x;
      s_.slot_of[at(x)] = 0;
      s_.deme_of[at(x)] = to;
      const int place = s_.occupied.place[at(from)];
      s_.occupied.demes[at(place)] = to;
      s_.occupied.place[at(to)] = place;
      return true;
    }
    take_out(x);
    append(x, to);
    count_changed(from, from_before);
    count_changed(to, to_before);
    // A lone lineage that moves to an empty deme leaves every coalescence
    // rate as it was.
    if (from_before >= 2 || to_before >= 1) coalescence_stale_ = true;
    return true;
  }

  // Two lineages of deme d, drawn in turn (the second among the others),
  // become one.
  void coalesce(int d) {
    const int count = s_.k[at(d)];
    const int a = draw_index(count);
    int b = draw_index(count - 1);
    if (b >= a) ++b;
    const int first = s_.members[at(d)].ids[a];
    const int second = s_.members[at(d)].ids[b];
    GeneNode *const node = &pool_[created_++];
    node->time = time_;
    GeneNode *const left = s_.node_of[at(first)];
    GeneNode *const right = s_.node_of[at(second)];
    left->parent = node;
    right->parent = node;
    node->child[0] = left;
    node->child[1] = right;
    s_.node_of[at(first)] = node;
    take_out(second);
    // The last lineage takes the index of the one that ended.
    const int last = --lineages_;
    if (second != last) {
      s_.node_of[at(second)] = s_.node_of[at(last)];
      s_.deme_of[at(second)] = s_.deme_of[at(last)];
      s_.slot_of[at(second)] = s_.slot_of[at(last)];
      s_.members[at(s_.deme_of[at(second)])].ids[s_.slot_of[at(second)]] = second;
    }
    count_changed(d, count);
    coalescence_stale_ = true;
  }

  // Every model event at time `when`, in order; the rates of every deme are
  // then those of the new epoch.
  bool apply_events_at(double when) {
    time_ = when;
    while (next_event_ < t_.nevents && event_time_after() == when) {
      const int e = s_.order[at(next_event_++)];
      if (!apply(t_.events[e], s_.event_value[at(e)])) return false;
    }
    next_time_ = event_time_after();
    routes_changed();
    common_size_ = common_size();
    s_.demes_changed = true;
    coalescence_stale_ = true;
    return true;
  }

  // Deme d grows at exponential rate `rate` and linear rate `linear` (one
  // of them 0) from now.
  void set_growth(int d, double rate, double linear = 0) {
    const bool was = s_.growth[at(d)] != 0 || s_.linear[at(d)] != 0;
    s_.growing += (rate != 0 || linear != 0) - was;
    s_.growth[at(d)] = rate;
    s_.linear[at(d)] = linear;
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
      case DEMOGRAPHY_LINEAR_GROWTH:
        s_.size[at(d)] = size_now(d);
        s_.origin[at(d)] = time_;
        set_growth(d, 0, value);
        return true;
      case DEMOGRAPHY_MIGRATION_CHANGE:
        s_.migration = event.migration;
        ++s_.routes_epoch;
        return true;
      case DEMOGRAPHY_MERGE: {
        // The lineages of d join `other` in the order d held them.
        const int other = event.other;
        const int count = s_.k[at(d)];
        const int other_before = s_.k[at(other)];
        if (!reserve(s_.members[at(other)], other_before + count)) return false;
        for (int i = 0; i < count; ++i) append(s_.members[at(d)].ids[i], other);
        s_.k[at(d)] = 0;
        count_changed(d, count);
        count_changed(other, other_before);
        set_growth(d, 0);
        s_.alive[at(d)] = 0;
        s_.living.remove(d);
        --s_.alive_count;
        ++s_.routes_epoch;
        return true;
      }
      case DEMOGRAPHY_ADMIXTURE: {
        // Each lineage draws in the order it holds in the deme; those that
        // stay keep their order, as do those that move.
        const int other = event.other;
        const int count = s_.k[at(d)];
        const int other_before = s_.k[at(other)];
        if (!reserve(s_.members[at(other)], other_before + count)) return false;
        int kept = 0;
        for (int i = 0; i < count; ++i) {
          const int x = s_.members[at(d)].ids[i];
          if (unif_rand() < value) {
            append(x, other);
          } else {
            s_.slot_of[at(x)] = kept;
            s_.members[at(d)].ids[kept++] = x;
          }
        }
        s_.k[at(d)] = kept;
        count_changed(d, count);
        count_changed(other, other_before);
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
  double next_time_ = INFINITY;  // of the next model event
  bool stuck_ = false;
  double coalescence_ = 0;
  bool coalescence_stale_ = true;
  bool island_ = false;
  const int *pair_offsets_ = nullptr;
  long long ordered_pairs_ = 0;  // the sum over demes of k (k - 1)
  int until_check_ = 4096;
  bool interrupted_ = false;
  double common_size_ = 0;       // see common_size()
};

// The plain island through the island engine's builder, whose demes must
// come in increasing index: demes sampled in another order take the sampled
// demes' indices in increasing order instead, which in an island of demes
// alike changes nothing but the labels.
Status build_plain_island(DemographyStore &s, GeneNode *pool, const int *demes,
                          const int *counts, int present, InterruptCheck *interrupts,
                          GeneNode **root) {
  const DemographyTable &t = *s.table;
  if (s.island == nullptr &&
      (s.island = sample_genealogy_store_new(s.npop, s.max_genes)) == nullptr)
    return STATUS_OUT_OF_MEMORY;
  int used = 0;
  bool increasing = true;
  for (int j = 0; j < present; ++j) {
    if (counts[j] < 1) continue;
    const int d = t.sampled[demes[j]];
    if (used > 0 && d <= s.island_demes[static_cast<size_t>(used - 1)]) increasing = false;
    s.island_demes[static_cast<size_t>(used)] = d;
    s.island_counts[static_cast<size_t>(used++)] = counts[j];
  }
  if (!increasing) {
    int *const labels = s.island_demes.data;
    for (int i = 1; i < used; ++i)
      for (int j = i; j > 0 && labels[j - 1] > labels[j]; --j) {
        const int swapped = labels[j];
        labels[j] = labels[j - 1];
        labels[j - 1] = swapped;
      }
  }
  return build_sample_genealogy(s.island, pool, s.island_demes.data, s.island_counts.data, used,
                                s.island_rate[0], interrupts, root);
}

}  // namespace

Status build_demography_genealogy(DemographyStore *store, GeneNode *pool, const int *demes,
                                  const int *counts, int present, InterruptCheck *interrupts,
                                  GeneNode **root) {
  *root = nullptr;
  int genes = 0;
  for (int j = 0; j < present; ++j) genes += counts[j];
  if (genes < 1 || genes > store->max_genes) return STATUS_BAD_SETTINGS;
  if (store->plain_island)
    return build_plain_island(*store, pool, demes, counts, present, interrupts, root);
  return EpochLoop(*store, pool, interrupts).run(demes, counts, present, root);
}
