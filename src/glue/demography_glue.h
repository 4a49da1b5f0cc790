// A demographic model handed over from R (see model_arrays() in
// R/demography_engine.R) as plain records for the engine.
#ifndef TARNWICK_GLUE_DEMOGRAPHY_GLUE_H
#define TARNWICK_GLUE_DEMOGRAPHY_GLUE_H

#define R_NO_REMAP
#include <Rinternals.h>

#include "common/buffer.h"
#include "genealogy/demography.h"

struct DemographyArrays {
  tarnwick::Buffer<ModelValue> sizes;
  tarnwick::Buffer<MigrationPair> pairs;
  tarnwick::Buffer<MigrationSet> migrations;
  tarnwick::Buffer<DemographyEvent> events;
  DemographyTable table = {};
};

// Reads `model` (a list of vectors) for a table of `nsets` rows into
// `arrays`; null when all is well, else what is wrong. Makes no R
// allocation.
const char *demography_from_r(SEXP model, int nsets, DemographyArrays &arrays);

#endif
