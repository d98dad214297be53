// korvalin --check: the configuration read as a run reads it, and shown.
#ifndef KORVALIN_RUN_CONFIG_CHECK_H_
#define KORVALIN_RUN_CONFIG_CHECK_H_

#include "run/console/run_environment.h"

namespace korvalin {

// Opens KORVALIN.CFG in `environment.files`, reads it as a run does and
// writes to standard output each value with its line, its text as written
// and what the run takes from it; then writes the warnings a run would give
// (payConfigWarnings) to standard error. Opens no other file, takes no lock
// and changes nothing. Gives 0, kWarningsStatus when there were warnings, or
// the code of the failure that stopped the reading, whose lines it writes
// as a run does, after the listing of the values read before it.
int checkPayConfig(const RunEnvironment& environment);

}  // namespace korvalin

#endif  // KORVALIN_RUN_CONFIG_CHECK_H_
