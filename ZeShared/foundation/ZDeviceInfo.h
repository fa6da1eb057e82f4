#pragma once
// What the application tells others about the device it runs on: its
// identifiers, name and model, the operating system, the processor, the
// battery and the application's version, and two summaries of them (a
// one-line description for logs and an info dictionary for the cloud
// service). ZDeviceInfo builds the summaries and the answers that follow
// from others; the platform's implementation supplies the facts. ZCPUInfo
// supplies the processor architecture. Both are reached as the registry's
// shared instances.
//
// The facts are read once, when the shared instance is made; readers take the
// object's mutex, so the instance may be used from any thread.

#include <cstdint>

#include "foundation/ZDictionary.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"

// Platform kinds, as peers know them.
inline constexpr int32_t kZPlatformMacOS = 0;
inline constexpr int32_t kZPlatformIOS = 1;
inline constexpr int32_t kZPlatformAndroid = 2;
inline constexpr int32_t kZPlatformWindows = 3;
inline constexpr int32_t kZPlatformWindowsRT = 4;
inline constexpr int32_t kZPlatformWindowsPhone = 5;
inline constexpr int32_t kZPlatformLinux = 6;
inline constexpr int32_t kZPlatformFreeBSD = 7;
inline constexpr int32_t kZPlatformTVOS = 8;
inline constexpr int32_t kZPlatformWasm = 9;

// Processor architecture codes.
inline constexpr int32_t kZCPUArchitectureX86 = 1;
inline constexpr int32_t kZCPUArchitectureX86_64 = 2;
inline constexpr int32_t kZCPUArchitectureARM = 3;
inline constexpr int32_t kZCPUArchitectureARM64 = 4;
inline constexpr int32_t kZCPUArchitecture68k = 5;

class ZDeviceInfo : public ZObject {
 public:
  static constexpr char kClassName[] = "ZDeviceInfo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZDeviceInfo, ZObject>(this, name); }

  // The user-defaults key of the software identifier.
  static constexpr char kSoftwareIdentifierKey[] = "__zdeviceuinfouidsw__";

  // The registry's shared instance; null when no implementation is
  // registered.
  static ZSmartPtr<ZDeviceInfo> shared();

  // The display name of a platform kind ("Mac OS X", "iOS", ...), null for an
  // unknown kind; its tag ("macOS", "iOS", ...), "unknown" for an unknown
  // kind.
  static const char* platformDisplayName(int32_t kind);
  static const char* platformTag(int32_t kind);

  // Null unless a subclass has more to say; appended to the description line
  // and merged into the info dictionary.
  virtual ZSmartPtr<ZString> extraDescription() { return nullptr; }
  virtual ZSmartPtr<ZDictionary> extraInfo() { return nullptr; }
  // For example "iOS 14.4.0 iPhone12,1 cpus: ARM l:6 p:6 locale: en".
  virtual ZSmartPtr<ZString> descriptionLine();
  // "model", "deviceuid", "deviceuidsw", "deviceuidhw", "serial", "osTag",
  // "os", "os_version", "os_name", "os_edition", "os_servicepack",
  // "cpu_arch", "cpu_logical_cores", "cpu_physical_cores", "cpu_model",
  // "cpu_mhz", "locale", then the extra info; optional keys only when known.
  virtual ZSmartPtr<ZMutableDictionary> infoDictionary();

  // The device-wide identifier, else the vendor's, else the software
  // identifier.
  virtual ZSmartPtr<ZString> deviceIdentifier() = 0;
  virtual ZSmartPtr<ZString> hardwareIdentifier() = 0;
  // A UUID made on first use and kept in the user defaults under
  // kSoftwareIdentifierKey: the same in every process of the user and after a
  // restart. Concurrent first calls, in this process or in others, all get
  // the one that was stored. Null (logged) when the user defaults cannot
  // keep it.
  virtual ZSmartPtr<ZString> softwareIdentifier();
  virtual ZSmartPtr<ZString> secondaryIdentifier() { return softwareIdentifier(); }
  virtual ZSmartPtr<ZString> serialNumber() = 0;
  virtual ZSmartPtr<ZString> machineModel() = 0;
  // The user-visible name of the device; null when it has none.
  virtual ZSmartPtr<ZString> deviceName() { return nullptr; }
  virtual ZSmartPtr<ZString> cpuModel() { return nullptr; }
  virtual int32_t cpuCount() = 0;
  virtual int32_t logicalCPUCount() = 0;
  virtual int32_t physicalCPUCount() = 0;
  // 0 when unknown.
  virtual int32_t cpuMHz() = 0;
  virtual int32_t platformKind() = 0;
  // Each out value is optional.
  virtual void osVersion(int32_t* major, int32_t* minor, int32_t* patch) = 0;

  ZSmartPtr<ZString> osDisplayName();
  // "%d.%d.%d" of major, minor and patch.
  ZSmartPtr<ZString> osVersionString();
  virtual ZSmartPtr<ZString> osName() { return nullptr; }
  virtual ZSmartPtr<ZString> osEdition() { return nullptr; }
  virtual ZSmartPtr<ZString> osServicePack() { return nullptr; }
  ZSmartPtr<ZString> osTag();

  // False unless the platform is macOS; then whether it is 10.N or later.
  bool isMacOS10_6OrLater() { return isMacOSAtLeast(6); }
  bool isMacOS10_7OrLater() { return isMacOSAtLeast(7); }
  bool isMacOS10_8OrLater() { return isMacOSAtLeast(8); }
  bool isMacOS10_9OrLater() { return isMacOSAtLeast(9); }
  bool isMacOS10_10OrLater() { return isMacOSAtLeast(10); }
  bool isMacOS10_11OrLater() { return isMacOSAtLeast(11); }
  bool isMacOS10_12OrLater() { return isMacOSAtLeast(12); }
  bool isMacOS10_13OrLater() { return isMacOSAtLeast(13); }
  bool isMacOS10_14OrLater() { return isMacOSAtLeast(14); }
  bool isMacOS10_15OrLater() { return isMacOSAtLeast(15); }
  // False unless the platform is Windows; then whether it is Windows 10
  // build 17763 or later.
  bool isWindows10Build17763OrLater();

  // The architecture code of the shared ZCPUInfo (0 without one), and its
  // name: "x86", "x86_64", "ARM", "ARM64", else "Unknown".
  virtual int32_t cpuArchitecture();
  ZSmartPtr<ZString> cpuArchitectureName();

  // Every out value is optional. -1 when the state is unknown (both flags
  // false, level 0); else 0 with the charging flag, whether the battery is in
  // use (unplugged or charging, not full) and the level from 0 to 1. The
  // reserved value is always 0. -7 where the platform cannot tell.
  virtual int32_t batteryState(bool* charging, bool* inUse, double* level, int32_t* reserved) {
    return kZResultNotImplemented;
  }
  // The application's version, or null.
  virtual ZSmartPtr<ZString> applicationVersion() { return nullptr; }

 protected:
  ZDeviceInfo() = default;

  mutable ZMutexInline m_mutex;

 private:
  bool isMacOSAtLeast(int32_t minor);
};

class ZCPUInfo : public ZObject {
 public:
  static constexpr char kClassName[] = "ZCPUInfo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCPUInfo, ZObject>(this, name); }

  // The registry's shared instance; null when none is registered.
  static ZSmartPtr<ZCPUInfo> shared();

  // One of the kZCPUArchitecture codes.
  virtual int32_t architecture() = 0;
  // "x86", "x86_64", "ARM", "ARM64", "68k", else "Unknown".
  ZSmartPtr<ZString> architectureName();

 protected:
  ZCPUInfo() = default;
};
