// The pay run: one pass over players 2 to 150 of the game's player file.
#ifndef KORVALIN_RUN_PAYDAY_H_
#define KORVALIN_RUN_PAYDAY_H_

#include <functional>
#include <string_view>

#include "platform/platform.h"

namespace korvalin {

// What a run works with. The defaults are the host's; tests put their own
// file system, output and clock under the same run.
struct RunEnvironment {
  platform::FileSystem& files = platform::hostFileSystem();
  platform::Streams streams;
  std::function<void(std::string_view)> output = platform::writeOutput;
  platform::ClockReading (*clock)() = &platform::readClock;
};

// The whole run, in the directory `files` stands for. Gives the exit status:
// 0 after a normal end, the failure's code when a failure stopped the run.
int runPayday(const RunEnvironment& environment);

}  // namespace korvalin

#endif  // KORVALIN_RUN_PAYDAY_H_
