// The library's global state. Each is owned by the routine that is running
// and means something only during one call.
#include "common/records.h"

DemeRecord *deme = nullptr;
int k_iam = 0;
FILE *priorfile = nullptr;
FILE *outfile = nullptr;
PopRecord *population = nullptr;
FILE *outputfile = nullptr;
