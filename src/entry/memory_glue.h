// The .Call entry point of the memory probe (memory_glue.cpp): registered
// with R, not exported.
#ifndef TARNWICK_ENTRY_MEMORY_GLUE_H
#define TARNWICK_ENTRY_MEMORY_GLUE_H

#define R_NO_REMAP
#include <Rinternals.h>

#ifdef __cplusplus
extern "C" {
#endif

// memory_headroom(""): bytes, Inf when nothing limits them.
SEXP tarnwick_memory_headroom(void);

#ifdef __cplusplus
}
#endif

#endif
