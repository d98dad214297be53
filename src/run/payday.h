// The pay run: one pass over players 2 to 150 of the game's player file.
#ifndef KORVALIN_RUN_PAYDAY_H_
#define KORVALIN_RUN_PAYDAY_H_

#include "platform/platform.h"

namespace korvalin {

// The whole run, in the directory `files` stands for. Gives the exit status:
// 0 after a normal end, the failure's code when a failure stopped the run.
int runPayday(platform::FileSystem& files, const platform::Streams& streams);

}  // namespace korvalin

#endif  // KORVALIN_RUN_PAYDAY_H_
