// Registration of the two .C routines with R. Dynamic lookup is switched off,
// so R reaches this library only through the table below.
#include <R_ext/Rdynload.h>

#include "entry/routines.h"

namespace {

const R_CMethodDef c_routines[] = {
    {"SimulateCoalescentTree", (DL_FUNC)&SimulateCoalescentTree, 7, nullptr},
    {"SimulateIslandModel", (DL_FUNC)&SimulateIslandModel, 6, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void R_init_Tarnwick(DllInfo *dll) {
  R_registerRoutines(dll, c_routines, nullptr, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
}
