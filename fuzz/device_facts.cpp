// The readers of /proc/cpuinfo, a power supply's uevent file and the kernel
// release take any bytes: they never crash, and what they report stays in
// range (counts not negative, a clock above 0 only when one was read, a
// battery level from 0 to 1 or -1, a known battery state).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Foundation/ZDeviceInfoLinux.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);

  const ZDeviceInfoLinux::CPUFacts cpu = ZDeviceInfoLinux::parseCPUInfo(text, size);
  check(cpu.physicalCount >= 0);
  check(cpu.firstMHz == 0 || (cpu.firstMHz > 0 && cpu.firstMHz < INT32_MAX));

  const ZDeviceInfoLinux::PowerSupplyFacts supply = ZDeviceInfoLinux::parsePowerSupply(text, size);
  check(supply.level == -1 || (supply.level >= 0 && supply.level <= 1));
  check(supply.state >= kZBatteryStateUnknown && supply.state <= kZBatteryStateFull);

  const std::string release(text, size);
  int32_t major = -1, minor = -1;
  ZDeviceInfoLinux::parseSystemVersion(release.c_str(), &major, &minor);
  check(release.find('.') != std::string::npos || (major == 0 && minor == 0));
  return 0;
}
