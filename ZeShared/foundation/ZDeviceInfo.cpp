#include "foundation/ZDeviceInfo.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZGUID.h"
#include "foundation/ZLocale.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZRandom.h"
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZUserDefaults.h"

namespace {

struct Platform {
  const char* displayName;
  const char* tag;
};

constexpr Platform kPlatforms[] = {
    {"Mac OS X", "macOS"},
    {"iOS", "iOS"},
    {"Android", "android"},
    {"Windows", "windows"},
    {"Windows RT", "windowsrt"},
    {"Windows Phone", "windowsphone"},
    {"Linux", "linux"},
    {"FreeBSD", "freebsd"},
    {"tvOS", "tvOS"},
    {"wasm", "wasm"},
};

const Platform* platformOf(int32_t kind) {
  return kind >= 0 && kind < static_cast<int32_t>(std::size(kPlatforms)) ? &kPlatforms[kind] : nullptr;
}

// The name of an architecture code up to the highest one the caller knows.
const char* architectureNameOf(int32_t code, int32_t highestKnown) {
  static constexpr const char* kNames[] = {"x86", "x86_64", "ARM", "ARM64", "68k"};
  return code >= kZCPUArchitectureX86 && code <= highestKnown ? kNames[code - 1] : "Unknown";
}

// A random (version 4) UUID in its usual uppercase text form.
ZSmartPtr<ZString> newUUIDString() {
  uint8_t bytes[16];
  ZSmartPtr<ZGUID> guid;
  if (zRandomBytes(bytes, sizeof bytes) == 0) {
    // The text shows the first three groups little-endian: byte 7 leads the
    // third group, byte 8 the fourth.
    bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    uint64_t first, second;
    std::memcpy(&first, bytes, 8);
    std::memcpy(&second, bytes + 8, 8);
    guid = ZGUID::createWithBytes(first, second);
  } else {
    guid = ZGUID::create();
  }
  return guid->string();
}

}  // namespace

ZSmartPtr<ZDeviceInfo> ZDeviceInfo::shared() { return ZClassFactory::shared()->sharedInstanceOf<ZDeviceInfo>(); }

const char* ZDeviceInfo::platformDisplayName(int32_t kind) {
  const Platform* platform = platformOf(kind);
  return platform ? platform->displayName : nullptr;
}

const char* ZDeviceInfo::platformTag(int32_t kind) {
  const Platform* platform = platformOf(kind);
  return platform ? platform->tag : "unknown";
}

ZSmartPtr<ZString> ZDeviceInfo::softwareIdentifier() {
  ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared();
  ZSmartPtr<ZString> key = ZString::createWithUTF8String(kSoftwareIdentifierKey);
  if (!defaults || !key) return nullptr;
  // One first creation in this process at a time; other processes are kept
  // apart by the store's own step.
  std::lock_guard lock(m_mutex);
  if (ZSmartPtr<ZString> stored = zCast<ZString>(defaults->objectForKey(key.get()))) return stored;
  ZSmartPtr<ZObject> stored;
  const int32_t result = defaults->addObjectIfAbsent(newUUIDString().get(), key.get(), &stored);
  ZSmartPtr<ZString> identifier = zCast<ZString>(stored);
  if (result != 0 || !identifier) {
    zLog("ZDeviceInfo", this, 1, "cannot keep the software identifier in the user defaults (%s).",
         zResultCodeMessage(result != 0 ? result : kZResultFail));
    return nullptr;
  }
  return identifier;
}

ZSmartPtr<ZString> ZDeviceInfo::osDisplayName() { return zString(platformDisplayName(platformKind())); }

ZSmartPtr<ZString> ZDeviceInfo::osVersionString() {
  int32_t major = 0, minor = 0, patch = 0;
  osVersion(&major, &minor, &patch);
  return ZString::createWithCFormat("%d.%d.%d", major, minor, patch);
}

ZSmartPtr<ZString> ZDeviceInfo::osTag() { return zString(platformTag(platformKind())); }

bool ZDeviceInfo::isMacOSAtLeast(int32_t minorWanted) {
  if (platformKind() != kZPlatformMacOS) return false;
  int32_t major = 0, minor = 0;
  osVersion(&major, &minor, nullptr);
  return major >= 11 || (major == 10 && minor >= minorWanted);
}

bool ZDeviceInfo::isWindows10Build17763OrLater() {
  if (platformKind() != kZPlatformWindows) return false;
  int32_t major = 0, minor = 0, build = 0;
  osVersion(&major, &minor, &build);
  return major > 10 || (major == 10 && (minor >= 1 || build > 17762));
}

int32_t ZDeviceInfo::cpuArchitecture() {
  ZSmartPtr<ZCPUInfo> cpu = ZCPUInfo::shared();
  return cpu ? cpu->architecture() : 0;
}

ZSmartPtr<ZString> ZDeviceInfo::cpuArchitectureName() {
  // The device's own list stops at ARM64, where the processor's knows 68k.
  return ZString::createWithUTF8String(architectureNameOf(cpuArchitecture(), kZCPUArchitectureARM64));
}

ZSmartPtr<ZMutableDictionary> ZDeviceInfo::infoDictionary() {
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
  auto set = [&](const char* key, ZSmartPtr<ZObject> value) {
    if (value) info->setObjectForKey(value.get(), ZString::createWithUTF8String(key).get());
  };
  set("model", machineModel());
  set("deviceuid", deviceIdentifier());
  set("deviceuidsw", softwareIdentifier());
  set("deviceuidhw", hardwareIdentifier());
  set("serial", serialNumber());
  set("osTag", osTag());
  set("os", osDisplayName());
  set("os_version", osVersionString());
  set("os_name", osName());
  set("os_edition", osEdition());
  set("os_servicepack", osServicePack());
  set("cpu_arch", cpuArchitectureName());
  set("cpu_logical_cores", ZNumber::numberWithInt(logicalCPUCount()));
  set("cpu_physical_cores", ZNumber::numberWithInt(physicalCPUCount()));
  set("cpu_model", cpuModel());
  if (const int32_t mhz = cpuMHz(); mhz > 0) set("cpu_mhz", ZNumber::numberWithInt(mhz));
  set("locale", ZLocale::currentLanguage());
  if (ZSmartPtr<ZDictionary> extra = extraInfo()) info->addEntriesFromDictionary(extra.get());
  return info;
}

ZSmartPtr<ZString> ZDeviceInfo::descriptionLine() {
  std::string line = zUTF8(osDisplayName().get()) + " " + zUTF8(osVersionString().get());
  if (ZSmartPtr<ZString> model = machineModel()) line += " " + zUTF8(model.get());
  line += " cpus: ";
  if (ZSmartPtr<ZString> model = cpuModel()) line += zUTF8(model.get()) + " ";
  line += zUTF8(cpuArchitectureName().get()) + " ";
  line += "l:" + std::to_string(logicalCPUCount()) + " p:" + std::to_string(physicalCPUCount());
  if (const int32_t mhz = cpuMHz(); mhz > 0) line += " " + std::to_string(mhz) + " MHz";
  if (ZSmartPtr<ZString> serial = serialNumber()) line += " s/n: " + zUTF8(serial.get());
  if (ZSmartPtr<ZString> language = ZLocale::currentLanguage()) line += " locale: " + zUTF8(language.get());
  if (ZSmartPtr<ZString> extra = extraDescription()) line += " " + zUTF8(extra.get());
  return ZString::createWithUTF8String(line.c_str());
}

ZSmartPtr<ZCPUInfo> ZCPUInfo::shared() { return ZClassFactory::shared()->sharedInstanceOf<ZCPUInfo>(); }

ZSmartPtr<ZString> ZCPUInfo::architectureName() {
  return ZString::createWithUTF8String(architectureNameOf(architecture(), kZCPUArchitecture68k));
}
