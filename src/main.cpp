#include "platform/platform.h"
#include "run/payday.h"

int main() {
  return korvalin::runPayday(korvalin::platform::hostFileSystem(),
                             korvalin::platform::detectStreams());
}
