#include "platform/Foundation/ZDeviceInfoLinux.h"

#include <dirent.h>
#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZFileHandlePosix.h"
#include "foundation/ZLogger.h"
#include "foundation/ZPrivateFiles.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"

namespace {

ZClassRegistration<ZDeviceInfoLinux> s_deviceRegistration(ZDeviceInfo::kClassName);
ZClassRegistration<ZCPUInfoLinux> s_cpuRegistration(ZCPUInfo::kClassName);

// Far beyond the cpuinfo of the largest machines; the files of one power
// supply are a few hundred bytes.
constexpr uint64_t kMaximumFileLength = 8 * 1024 * 1024;

constexpr char kCPUInfo[] = "/proc/cpuinfo";
constexpr char kMaximumFrequency[] = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";
constexpr char kPowerSupplies[] = "/sys/class/power_supply";

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Calls the function with each line's key and value, split at the first
// separator and trimmed; a line without the separator has an empty value
// and `separated` false.
template <class Function>
void forEachLine(std::string_view text, char separator, Function function) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t split = line.find(separator);
    if (split == std::string_view::npos) {
      function(trimmed(line), std::string_view(), false);
    } else {
      function(trimmed(line.substr(0, split)), trimmed(line.substr(split + 1)), true);
    }
  }
}

// A whole decimal number, nothing before or after it.
template <class Number>
bool parseNumber(std::string_view text, Number* value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

// The number a text starts with ("1" of "1.0-18-amd64"), after blanks and an
// optional sign; 0 when there is none or it does not fit.
int32_t leadingInteger(std::string_view text) {
  text = text.substr(std::min(text.size(), text.find_first_not_of(" \t")));
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() ? value : 0;
}

// The whole file below the root: 0, or the read's code.
int32_t readFile(const std::string& root, const char* path, std::string* contents) {
  std::vector<char> bytes;
  const int32_t result = zReadFileAt(AT_FDCWD, (root + path).c_str(), kMaximumFileLength, &bytes);
  if (result == 0) contents->assign(bytes.begin(), bytes.end());
  return result;
}

}  // namespace

void ZDeviceInfoLinux::parseSystemVersion(const char* release, int32_t* major, int32_t* minor) {
  *major = *minor = 0;
  const std::string_view text = release ? release : "";
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) return;
  *major = leadingInteger(text.substr(0, dot));
  *minor = leadingInteger(text.substr(dot + 1));
}

ZDeviceInfoLinux::CPUFacts ZDeviceInfoLinux::parseCPUInfo(const char* text, size_t length) {
  CPUFacts facts;
  if (!text) return facts;
  std::set<std::pair<int64_t, int64_t>> cores;
  // The processor being read: blocks are separated by blank lines.
  int64_t package = -1, core = -1;
  bool mhzSeen = false;
  auto endBlock = [&] {
    if (package >= 0 && core >= 0) cores.emplace(package, core);
    package = core = -1;
  };
  forEachLine(std::string_view(text, length), ':', [&](std::string_view key, std::string_view value, bool separated) {
    if (key.empty() && !separated) return endBlock();
    int64_t number = 0;
    if (key == "physical id" && parseNumber(value, &number) && number >= 0) {
      package = number;
    } else if (key == "core id" && parseNumber(value, &number) && number >= 0) {
      core = number;
    } else if (key == "cpu MHz" && !mhzSeen) {
      double mhz = 0;
      if (parseNumber(value, &mhz) && mhz > 0 && mhz < INT32_MAX) {
        facts.firstMHz = mhz;
        mhzSeen = true;
      }
    }
  });
  endBlock();
  facts.physicalCount = static_cast<int32_t>(std::min<size_t>(cores.size(), INT32_MAX));
  return facts;
}

ZDeviceInfoLinux::PowerSupplyFacts ZDeviceInfoLinux::parsePowerSupply(const char* text, size_t length) {
  PowerSupplyFacts facts;
  if (!text) return facts;
  forEachLine(std::string_view(text, length), '=', [&](std::string_view key, std::string_view value, bool) {
    int64_t number = 0;
    if (key == "POWER_SUPPLY_TYPE") {
      facts.isBattery = value == "Battery";
    } else if (key == "POWER_SUPPLY_PRESENT" && parseNumber(value, &number)) {
      facts.present = number != 0;
    } else if (key == "POWER_SUPPLY_STATUS") {
      if (value == "Charging") {
        facts.state = kZBatteryStateCharging;
      } else if (value == "Discharging") {
        facts.state = kZBatteryStateUnplugged;
      } else if (value == "Full" || value == "Not charging") {
        // On mains power and not charging: the battery is not in use.
        facts.state = kZBatteryStateFull;
      } else {
        facts.state = kZBatteryStateUnknown;
      }
    } else if (key == "POWER_SUPPLY_CAPACITY" && parseNumber(value, &number)) {
      facts.level = static_cast<double>(std::clamp<int64_t>(number, 0, 100)) / 100.0;
    }
  });
  return facts;
}

ZSmartPtr<ZDeviceInfoLinux> ZDeviceInfoLinux::createWithRoot(const ZString* root) {
  std::string path;
  if (root && !zFileSystemPath(root, &path)) return nullptr;
  while (!path.empty() && path.back() == '/') path.pop_back();
  return ZSmartPtr<ZDeviceInfoLinux>(new ZDeviceInfoLinux(std::move(path)));
}

ZDeviceInfoLinux::ZDeviceInfoLinux(std::string root) : m_root(std::move(root)) {
  utsname names{};
  if (uname(&names) == 0) parseSystemVersion(names.release, &m_majorVersion, &m_minorVersion);
  const long configured = sysconf(_SC_NPROCESSORS_CONF);
  if (configured > 0) m_logicalCount = static_cast<int32_t>(std::min<long>(configured, INT32_MAX));

  std::string cpuInfo;
  CPUFacts facts;
  if (readFile(m_root, kCPUInfo, &cpuInfo) == 0) facts = parseCPUInfo(cpuInfo.data(), cpuInfo.size());
  m_physicalCount = facts.physicalCount;

  // The rated clock from cpufreq (kHz), else what cpuinfo saw last.
  std::string frequency;
  const int32_t read = readFile(m_root, kMaximumFrequency, &frequency);
  int64_t kHz = 0;
  if (read == 0 && parseNumber(trimmed(frequency.substr(0, frequency.find('\n'))), &kHz) && kHz >= 1000 &&
      kHz / 1000 <= INT32_MAX) {
    m_mhz = static_cast<int32_t>(kHz / 1000);
  } else if (facts.firstMHz >= 1) {
    m_mhz = static_cast<int32_t>(facts.firstMHz);
  } else {
    zLog("ZDeviceInfoLinux", this, 2, "fail to obtain cpu clock: %s",
         zResultCodeMessage(read != 0 ? read : kZResultFail));
  }
}

ZSmartPtr<ZString> ZDeviceInfoLinux::deviceIdentifier() {
  // No device-wide or vendor identifier is handed to peers here: the
  // machine's own identifiers would link this user's accounts across
  // applications.
  return softwareIdentifier();
}

ZSmartPtr<ZString> ZDeviceInfoLinux::machineModel() { return ZString::createWithUTF8String(kZDeviceInfoMachineModel); }

ZSmartPtr<ZString> ZDeviceInfoLinux::deviceName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return nullptr;
  return ZString::createWithUTF8String(name);
}

int32_t ZDeviceInfoLinux::logicalCPUCount() {
  std::lock_guard lock(m_mutex);
  return m_logicalCount;
}

int32_t ZDeviceInfoLinux::physicalCPUCount() {
  std::lock_guard lock(m_mutex);
  return m_physicalCount;
}

int32_t ZDeviceInfoLinux::cpuMHz() {
  std::lock_guard lock(m_mutex);
  return m_mhz;
}

void ZDeviceInfoLinux::osVersion(int32_t* major, int32_t* minor, int32_t* patch) {
  std::lock_guard lock(m_mutex);
  if (major) *major = m_majorVersion;
  if (minor) *minor = m_minorVersion;
  if (patch) *patch = 0;
}

int32_t ZDeviceInfoLinux::batteryState(bool* charging, bool* inUse, double* level, int32_t* reserved) {
  PowerSupplyFacts battery;
  bool found = false;
  const std::string folder = m_root + kPowerSupplies;
  if (DIR* supplies = opendir(folder.c_str())) {
    std::vector<std::string> names;
    while (const dirent* entry = readdir(supplies)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(supplies);
    // The same battery first at every call, whatever order the folder lists.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      std::string uevent;
      if (readFile(folder + "/", (name + "/uevent").c_str(), &uevent) != 0) continue;
      const PowerSupplyFacts facts = parsePowerSupply(uevent.data(), uevent.size());
      if (facts.isBattery && facts.present) {
        battery = facts;
        found = true;
        break;
      }
    }
  }
  if (reserved) *reserved = 0;
  const bool known = found && battery.state != kZBatteryStateUnknown;
  if (charging) *charging = known && battery.state == kZBatteryStateCharging;
  if (inUse) *inUse = known && battery.state != kZBatteryStateFull;
  if (level) *level = known && battery.level >= 0 ? battery.level : 0;
  return known ? 0 : kZResultFail;
}

ZSmartPtr<ZString> ZDeviceInfoLinux::applicationVersion() { return ZString::createWithUTF8String(CALYRA_VERSION); }
