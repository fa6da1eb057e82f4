#pragma once
// Device and processor facts on Linux: the kernel's release from uname, the
// processor counts from sysconf and /proc/cpuinfo, the clock from cpufreq
// (else /proc/cpuinfo), the host name as the device name and the battery
// from /sys/class/power_supply.
//
// What peers see of the device keeps the values they know this client by:
// the platform kind, the processor architecture and the machine model are
// the configuration constants below, whatever the machine underneath is.
//
// The /proc and /sys files are read below a root folder ("" for the real
// ones), so tests can hand in files of their own.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/ZDeviceInfo.h"

template <class T>
class ZClassRegistration;

// The identity peers see.
inline constexpr int32_t kZDeviceInfoPlatformKind = kZPlatformIOS;
inline constexpr int32_t kZDeviceInfoCPUArchitecture = kZCPUArchitectureARM;
inline constexpr char kZDeviceInfoMachineModel[] = "iPhone12,1";

// Battery states.
inline constexpr int32_t kZBatteryStateUnknown = 0;
inline constexpr int32_t kZBatteryStateUnplugged = 1;
inline constexpr int32_t kZBatteryStateCharging = 2;
inline constexpr int32_t kZBatteryStateFull = 3;

class ZDeviceInfoLinux : public ZDeviceInfo {
 public:
  static constexpr char kClassName[] = "ZDeviceInfoLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZDeviceInfoLinux, ZDeviceInfo>(this, name); }

  // What /proc/cpuinfo tells: the physical cores (distinct pairs of
  // "physical id" and "core id"; 0 when the file gives none) and the clock
  // of the first processor that has a "cpu MHz" line (0 when none does).
  struct CPUFacts {
    int32_t physicalCount = 0;
    double firstMHz = 0;
  };
  // What one power supply's uevent file tells.
  struct PowerSupplyFacts {
    bool isBattery = false;
    // A battery that says it is absent is no battery.
    bool present = true;
    int32_t state = kZBatteryStateUnknown;
    // From 0 to 1; -1 when the file gives no capacity.
    double level = -1;
  };

  // The system version of a kernel release such as "6.1.0-18-amd64": the
  // numbers before and after the first "." (6 and 1); both 0 without a ".".
  static void parseSystemVersion(const char* release, int32_t* major, int32_t* minor);
  // The parsers take any bytes: lines they cannot read are passed over.
  static CPUFacts parseCPUInfo(const char* text, size_t length);
  static PowerSupplyFacts parsePowerSupply(const char* text, size_t length);

  // Facts read below the root folder: "<root>/proc/cpuinfo" and so on.
  static ZSmartPtr<ZDeviceInfoLinux> createWithRoot(const ZString* root);

  ZSmartPtr<ZString> deviceIdentifier() override;
  ZSmartPtr<ZString> hardwareIdentifier() override { return deviceIdentifier(); }
  ZSmartPtr<ZString> serialNumber() override { return nullptr; }
  ZSmartPtr<ZString> machineModel() override;
  ZSmartPtr<ZString> deviceName() override;
  int32_t cpuCount() override { return logicalCPUCount(); }
  int32_t logicalCPUCount() override;
  int32_t physicalCPUCount() override;
  int32_t cpuMHz() override;
  int32_t platformKind() override { return kZDeviceInfoPlatformKind; }
  void osVersion(int32_t* major, int32_t* minor, int32_t* patch) override;
  // The first battery among the power supplies, read at each call.
  int32_t batteryState(bool* charging, bool* inUse, double* level, int32_t* reserved) override;
  ZSmartPtr<ZString> applicationVersion() override;

 private:
  friend class ZClassRegistration<ZDeviceInfoLinux>;

  ZDeviceInfoLinux() : ZDeviceInfoLinux(std::string()) {}
  explicit ZDeviceInfoLinux(std::string root);

  const std::string m_root;
  int32_t m_majorVersion = 0;
  int32_t m_minorVersion = 0;
  int32_t m_logicalCount = 0;
  int32_t m_physicalCount = 0;
  int32_t m_mhz = 0;
};

class ZCPUInfoLinux : public ZCPUInfo {
 public:
  static constexpr char kClassName[] = "ZCPUInfoLinux";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCPUInfoLinux, ZCPUInfo>(this, name); }

  int32_t architecture() override { return kZDeviceInfoCPUArchitecture; }

 private:
  friend class ZClassRegistration<ZCPUInfoLinux>;
  ZCPUInfoLinux() = default;
};
