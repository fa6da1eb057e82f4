// The application shell is not built yet: the program tells what it is and
// which parts of the system it carries.

#include <cstdio>

#include "CYBuildInfo.h"

int main() {
  std::printf("Calyra %s\n", kCYVersion);
  std::printf("subsystems:\n");
  for (const char* subsystem : kCYSubsystems) std::printf("  %s\n", subsystem);
  return 0;
}
