// Demographic models beyond the equilibrium island: demes of their own sizes,
// migration by pairs of demes (or the island's), and events at times in the
// past (size changes, exponential growth, a new migration, merges, pulses of
// admixture). The model is one template for a whole table; every number of
// it is a coefficient times, optionally, one parameter of the row, so that a
// prior's columns can move times, sizes and rates from row to row.
//
// Units are those of the island engine: time in 4N generations, where a pair
// of lineages in a deme of relative size s coalesces at rate 2 / s, and a
// lineage leaves its deme at the summed backward rates of its pairs (4N m).
#ifndef TARNWICK_GENEALOGY_DEMOGRAPHY_H
#define TARNWICK_GENEALOGY_DEMOGRAPHY_H

#include "common/interrupts.h"
#include "common/records.h"
#include "common/status.h"

#ifdef __cplusplus
extern "C" {
#endif

// coefficient x (the row's parameter `parameter`, or 1 when it is negative).
typedef struct {
  double coefficient;
  int parameter;
} ModelValue;

// The backward rate at which a lineage of deme `from` moves to deme `to`.
typedef struct {
  int from;
  int to;
  ModelValue rate;
} MigrationPair;

enum { MIGRATION_SET_PAIRS = 0, MIGRATION_SET_ISLAND = 1 };

// One migration of the model: the island's (every lineage leaves at total
// rate `island`, to each other deme alike) or the pairs
// pairs[first ... first + count - 1], ordered by `from`.
typedef struct {
  int kind;
  ModelValue island;
  int first;
  int count;
} MigrationSet;

enum {
  DEMOGRAPHY_SIZE_CHANGE = 0,  // deme takes size `value`, growth stops
  DEMOGRAPHY_GROWTH,           // deme grows at rate `value` from its size then
  DEMOGRAPHY_MIGRATION_CHANGE, // the migration becomes set `migration`
  DEMOGRAPHY_MERGE,            // lineages of `deme` move to `other`; `deme` ends
  DEMOGRAPHY_ADMIXTURE,        // each lineage of `deme` moves to `other` with probability `value`
  DEMOGRAPHY_LINEAR_GROWTH     // deme grows by `value` (size per unit of time) from its size then
};

typedef struct {
  int type;
  ModelValue time;
  int deme;
  int other;
  ModelValue value;
  int migration;
} DemographyEvent;

typedef struct {
  int npop;
  int nparameters;
  const ModelValue *sizes;         // [npop], at time 0
  const MigrationSet *migrations;  // [nmigrations]; the first holds from time 0
  int nmigrations;
  const MigrationPair *pairs;      // [npairs]
  int npairs;
  const DemographyEvent *events;   // [nevents], in the order the model gives them
  int nevents;
  const int *sampled;              // [nsampled]: the deme of each sampled row of the sizes
  int nsampled;
  const double *parameters;        // [nsets x nparameters], column-major
  int nsets;
} DemographyTable;

// Why row `row` of the table cannot be simulated, or DEMOGRAPHY_ROW_OK.
typedef enum {
  DEMOGRAPHY_ROW_OK = 0,
  DEMOGRAPHY_ROW_BAD_TIME,        // an event time not finite or below 0
  DEMOGRAPHY_ROW_BAD_SIZE,        // a size not finite or not above 0
  DEMOGRAPHY_ROW_BAD_RATE,        // a migration rate not finite or below 0
  DEMOGRAPHY_ROW_BAD_GROWTH,      // a growth rate not finite
  DEMOGRAPHY_ROW_BAD_PROPORTION,  // a proportion outside [0, 1]
  DEMOGRAPHY_ROW_NEVER_MEET,      // some lineages can never meet
  DEMOGRAPHY_ROW_BAD_LINEAR       // a linear growth not finite, ending at a size of 0 or below,
                                  // or lasting into the oldest epoch
} DemographyRowProblem;

const char *demography_row_problem_text(DemographyRowProblem problem);

// The problem of row `row` (for a message, after a run stopped there).
DemographyRowProblem demography_row_problem(const DemographyTable *table, int row);

// The working state of the genealogies of one table (the model of the
// current row, the demes' lineages), kept from one genealogy to the next.
typedef struct DemographyStore DemographyStore;
DemographyStore *demography_store_new(const DemographyTable *table, int max_genes);
void demography_store_free(DemographyStore *store);

// Takes the values of row `row`; every later genealogy is of that row's
// model. The problem of the row, if any (then no genealogy may be built).
DemographyRowProblem demography_store_set_row(DemographyStore *store, int row);

// One genealogy of counts[j] genes in sampled row demes[j] of the sizes
// (j < present), drawn under the row's model. The sampled genes are
// pool[0 ... n-1], in the order of `demes`; the created nodes follow them,
// so `pool` needs 2n - 1 nodes with null links. The root in *root, or why
// there is none.
//
// Draws. A plain island (demes of size 1, the island's migration, no event)
// is built by the island engine's builder, with its draws, so that it gives
// the island engine's genealogy draw for draw; sampled demes listed out of
// increasing order take the sampled demes' indices in increasing order.
// Every other model, event after event while no deme that holds lineages
// grows: the waiting time -log(1 - U) / total; then one deviate U over the
// total rate, summed as the coalescence rates of the demes of two lineages
// or more (kept in the order they became so), then the migration rates.
// U in the coalescence rates picks the deme, then the pair takes two
// deviates (the first lineage among the deme's k, the second among the
// other k - 1). U in the migration rates: when every deme alive leaves at
// one rate, the migrant is lineage floor(.. / rate) of all lineages, by
// index; when, further, every deme has the same number of routes at one
// rate each (an island, a ring or torus of stepping stones), the same
// quotient by the rate of one route gives lineage x and route i together as
// index x * routes + i. Otherwise the deme by its share (occupied demes in
// the order they were entered), the migrant among its lineages by a deviate
// and, unless the routes are regular, the route by a deviate over their
// cumulative rates. A waiting time that passes the next event is dropped:
// the time moves to the event, the event is applied, and the wait is drawn
// afresh. While a deme grows, each deme of two lineages or more draws its
// own coalescence time, by the exact change of time of its rate: from an
// exponential deviate E, its k lineages and its size s now, the wait is
// log1p(E s g / (k (k - 1))) / g under growth at rate g (size s e^{-g u} a
// time u further back), s (-expm1(-(E r / (k (k - 1))))) / r under linear
// growth at rate r (size s - r u). The migrations of all lineages draw one
// time; the earliest wins, and a migration then takes one deviate over the
// migration rates as above. Once no model
// event is left, demes of one size under regular routes draw no wait per
// event: the events of a run at one total rate take their deviates U only,
// and when the run ends (at a coalescence, before its pair, or at a
// migration after which the total rate is another) its n waits are drawn
// at once: the -log(1 - U) of each, in order, for n <= 3, otherwise one
// gamma deviate of shape n, over the run's total rate.
Status build_demography_genealogy(DemographyStore *store, GeneNode *pool, const int *demes,
                                  const int *counts, int present, InterruptCheck *interrupts,
                                  GeneNode **root);

#ifdef __cplusplus
}
#endif

#endif
