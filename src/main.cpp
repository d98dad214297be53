#include "platform/platform.h"
#include "run/payday.h"

int main() {
  korvalin::RunEnvironment environment;
  environment.streams = korvalin::platform::detectStreams();
  return korvalin::runPayday(environment);
}
