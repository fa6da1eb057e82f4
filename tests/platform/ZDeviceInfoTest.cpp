// Device and processor information: the software identifier shared by every
// process of the user and kept across restarts, the /proc and /sys readers
// over files of the test's own, and the summaries built from the facts.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZSystemDirectoriesXDG.h"
#include "platform/Foundation/ZDeviceInfoLinux.h"
#include "platform/Foundation/ZUserDefaultsXDG.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/foundation/TemporaryFolder.h"

extern char** environ;

namespace {

using namespace file_test;

std::string text(const ZSmartPtr<ZString>& string) { return textOf(string.get()); }

// A root folder with the /proc and /sys files the reader looks at.
class Fixture {
 public:
  Fixture() { EXPECT_TRUE(m_folder.valid()); }
  void add(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(m_folder.path() + path).parent_path());
    writeFile(m_folder.path() + path, contents);
  }
  ZSmartPtr<ZDeviceInfoLinux> open() const { return ZDeviceInfoLinux::createWithRoot(str(m_folder.path()).get()); }
  const std::string& root() const { return m_folder.path(); }

 private:
  TemporaryFolder m_folder;
};

constexpr char kCPUInfoPath[] = "/proc/cpuinfo";
constexpr char kFrequencyPath[] = "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq";

// Two packages of two cores with two threads each.
const std::string kTwoPackages = [] {
  std::string text;
  int processor = 0;
  for (int package = 0; package < 2; ++package) {
    for (int thread = 0; thread < 2; ++thread) {
      for (int core = 0; core < 2; ++core, ++processor) {
        text += "processor\t: " + std::to_string(processor) +
                "\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ 2.10GHz\ncpu MHz\t\t: " +
                (processor == 0 ? "2100.000" : "3300.512") + "\nphysical id\t: " + std::to_string(package) +
                "\nsiblings\t: 4\ncore id\t\t: " + std::to_string(core) + "\ncpu cores\t: 2\nflags\t\t: fpu vme\n\n";
      }
    }
  }
  return text;
}();

struct CPUCase {
  const char* name;
  std::string text;
  int32_t physical;
  double firstMHz;
};

TEST(ZDeviceInfoLinuxParsers, CPUInfo) {
  const CPUCase cases[] = {
      {"two packages, two cores, two threads", kTwoPackages, 4, 2100.0},
      {"ARM: no package or core lines", "processor\t: 0\nBogoMIPS\t: 48.00\n\nprocessor\t: 1\nBogoMIPS\t: 48.00\n", 0,
       0},
      {"cut inside the first core id line", kTwoPackages.substr(0, kTwoPackages.find("core id") + 9), 0, 2100.0},
      {"cut after the first core id", kTwoPackages.substr(0, kTwoPackages.find("core id") + 12), 1, 2100.0},
      {"no trailing blank line", "physical id : 3\ncore id : 7", 1, 0},
      {"values that are no numbers", "physical id : x\ncore id : 1\ncpu MHz : fast\n\ncpu MHz : 1e400\n", 0, 0},
      {"negative ids and clock", "physical id : -1\ncore id : -2\ncpu MHz : -5\n", 0, 0},
      {"a clock after a bad one", "cpu MHz : 12abc\n\ncpu MHz : 800.5\n", 0, 800.5},
      {"empty", "", 0, 0},
      {"binary garbage", std::string("\0\xff:\n\n::::\r\n=\0", 12), 0, 0},
  };
  for (const CPUCase& test : cases) {
    const ZDeviceInfoLinux::CPUFacts facts = ZDeviceInfoLinux::parseCPUInfo(test.text.data(), test.text.size());
    EXPECT_EQ(facts.physicalCount, test.physical) << test.name;
    EXPECT_DOUBLE_EQ(facts.firstMHz, test.firstMHz) << test.name;
  }
  EXPECT_EQ(ZDeviceInfoLinux::parseCPUInfo(nullptr, 5).physicalCount, 0);
}

struct SupplyCase {
  const char* name;
  std::string text;
  bool isBattery;
  bool present;
  int32_t state;
  double level;
};

TEST(ZDeviceInfoLinuxParsers, PowerSupply) {
  const SupplyCase cases[] = {
      {"charging battery",
       "POWER_SUPPLY_NAME=BAT0\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_PRESENT=1\n"
       "POWER_SUPPLY_CAPACITY=87\n",
       true, true, kZBatteryStateCharging, 0.87},
      {"discharging", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CAPACITY=40", true,
       true, kZBatteryStateUnplugged, 0.40},
      {"full", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Full\nPOWER_SUPPLY_CAPACITY=100\n", true, true,
       kZBatteryStateFull, 1.0},
      {"plugged in, not charging", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Not charging\n", true, true,
       kZBatteryStateFull, -1},
      {"status unknown", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Unknown\n", true, true, kZBatteryStateUnknown,
       -1},
      {"absent battery", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=0\n", true, false, kZBatteryStateUnknown, -1},
      {"mains adapter", "POWER_SUPPLY_NAME=AC\nPOWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n", false, true,
       kZBatteryStateUnknown, -1},
      {"capacity out of range", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=250\n", true, true,
       kZBatteryStateUnknown, 1.0},
      {"capacity no number", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=lots\n", true, true,
       kZBatteryStateUnknown, -1},
      {"truncated", "POWER_SUPPLY_TYPE=Batt", false, true, kZBatteryStateUnknown, -1},
      {"garbage", std::string("\0=\n=\xff\n\n", 7), false, true, kZBatteryStateUnknown, -1},
  };
  for (const SupplyCase& test : cases) {
    const ZDeviceInfoLinux::PowerSupplyFacts facts =
        ZDeviceInfoLinux::parsePowerSupply(test.text.data(), test.text.size());
    EXPECT_EQ(facts.isBattery, test.isBattery) << test.name;
    EXPECT_EQ(facts.present, test.present) << test.name;
    EXPECT_EQ(facts.state, test.state) << test.name;
    EXPECT_DOUBLE_EQ(facts.level, test.level) << test.name;
  }
}

TEST(ZDeviceInfoLinuxParsers, SystemVersion) {
  struct {
    const char* release;
    int32_t major;
    int32_t minor;
  } const cases[] = {
      {"6.1.0-18-amd64", 6, 1}, {"14.4.1", 14, 4}, {"5", 0, 0},     {"", 0, 0},
      {nullptr, 0, 0},          {"x.y", 0, 0},     {"4.19", 4, 19}, {"99999999999.2", 0, 2},
  };
  for (const auto& test : cases) {
    int32_t major = -1, minor = -1;
    ZDeviceInfoLinux::parseSystemVersion(test.release, &major, &minor);
    EXPECT_EQ(major, test.major) << (test.release ? test.release : "null");
    EXPECT_EQ(minor, test.minor) << (test.release ? test.release : "null");
  }
}

TEST(ZDeviceInfoLinux, CountsAndClockFromTheFiles) {
  Fixture fixture;
  fixture.add(kCPUInfoPath, kTwoPackages);
  fixture.add(kFrequencyPath, "3600000\n");
  ZSmartPtr<ZDeviceInfoLinux> info = fixture.open();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->physicalCPUCount(), 4);
  EXPECT_EQ(info->cpuMHz(), 3600) << "the rated clock of cpufreq comes first";
  EXPECT_EQ(info->logicalCPUCount(), static_cast<int32_t>(sysconf(_SC_NPROCESSORS_CONF)));
  EXPECT_EQ(info->cpuCount(), info->logicalCPUCount());

  ZSmartPtr<ZMutableDictionary> dictionary = info->infoDictionary();
  ZSmartPtr<ZNumber> mhz = dictionary->objectForKeyAs<ZNumber>(str("cpu_mhz").get());
  ASSERT_TRUE(mhz);
  EXPECT_EQ(mhz->intValue(), 3600);
  EXPECT_EQ(dictionary->objectForKeyAs<ZNumber>(str("cpu_physical_cores").get())->intValue(), 4);
  EXPECT_NE(text(info->descriptionLine()).find(" 3600 MHz"), std::string::npos);
}

TEST(ZDeviceInfoLinux, WithoutCpufreqTheClockOfCpuinfoServes) {
  for (const char* frequency : {static_cast<const char*>(nullptr), "", "garbage\n", "999"}) {
    Fixture fixture;
    fixture.add(kCPUInfoPath, kTwoPackages);
    if (frequency) fixture.add(kFrequencyPath, frequency);
    EXPECT_EQ(fixture.open()->cpuMHz(), 2100) << (frequency ? frequency : "no file");
  }
}

TEST(ZDeviceInfoLinux, AnUnknownClockIsLoggedOnceAndLeftOut) {
  Fixture fixture;
  fixture.add(kCPUInfoPath, "processor : 0\n");
  ZSmartPtr<ZDeviceInfoLinux> info;
  const std::string log = log_test::capturedStdout([&] { info = fixture.open(); });
  EXPECT_NE(log.find("fail to obtain cpu clock: "), std::string::npos) << log;
  EXPECT_EQ(info->cpuMHz(), 0);
  EXPECT_EQ(info->physicalCPUCount(), 0);
  const std::string more = log_test::capturedStdout([&] {
    ZSmartPtr<ZMutableDictionary> dictionary = info->infoDictionary();
    EXPECT_FALSE(dictionary->objectForKey(str("cpu_mhz").get()));
    EXPECT_EQ(text(info->descriptionLine()).find("MHz"), std::string::npos);
  });
  EXPECT_EQ(more.find("cpu clock"), std::string::npos) << "logged once, when the facts are read";
}

TEST(ZDeviceInfoLinux, NoFilesAtAllLeaveZeros) {
  Fixture fixture;
  ZSmartPtr<ZDeviceInfoLinux> info = fixture.open();
  EXPECT_EQ(info->physicalCPUCount(), 0);
  EXPECT_EQ(info->cpuMHz(), 0);
  bool charging = true, inUse = true;
  double level = 5;
  int32_t reserved = 5;
  EXPECT_EQ(info->batteryState(&charging, &inUse, &level, &reserved), -1);
  EXPECT_FALSE(charging);
  EXPECT_FALSE(inUse);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(reserved, 0);
}

TEST(ZDeviceInfoLinux, BatteryFromThePowerSupplies) {
  struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> supplies;
    int32_t result;
    bool charging;
    bool inUse;
    double level;
  } const cases[] = {
      {"adapter and discharging battery",
       {{"AC", "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=0\n"},
        {"BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CAPACITY=50\n"}},
       0,
       false,
       true,
       0.5},
      {"charging",
       {{"BAT1", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_CAPACITY=20\n"}},
       0,
       true,
       true,
       0.2},
      {"full",
       {{"BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Full\nPOWER_SUPPLY_CAPACITY=100\n"}},
       0,
       false,
       false,
       1.0},
      {"the first present battery by name",
       {{"BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_PRESENT=0\n"},
        {"BAT1", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\nPOWER_SUPPLY_CAPACITY=9\n"},
        {"BAT2", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_CAPACITY=99\n"}},
       0,
       false,
       true,
       0.09},
      {"only an adapter", {{"AC", "POWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n"}}, -1, false, false, 0},
      {"a battery whose state is unknown",
       {{"BAT0", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=50\n"}},
       -1,
       false,
       false,
       0},
      {"a damaged uevent", {{"BAT0", std::string("\xff\0garbage", 9)}}, -1, false, false, 0},
  };
  for (const auto& test : cases) {
    Fixture fixture;
    for (const auto& [name, uevent] : test.supplies) fixture.add("/sys/class/power_supply/" + name + "/uevent", uevent);
    bool charging = false, inUse = false;
    double level = -1;
    EXPECT_EQ(fixture.open()->batteryState(&charging, &inUse, &level, nullptr), test.result) << test.name;
    EXPECT_EQ(charging, test.charging) << test.name;
    EXPECT_EQ(inUse, test.inUse) << test.name;
    EXPECT_DOUBLE_EQ(level, test.level) << test.name;
  }
}

TEST(ZDeviceInfoLinux, ABatteryFolderThatIsNoFileIsPassedOver) {
  Fixture fixture;
  std::filesystem::create_directories(fixture.root() + "/sys/class/power_supply/BAT0/uevent");
  fixture.add("/sys/class/power_supply/BAT1/uevent",
              "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Charging\nPOWER_SUPPLY_CAPACITY=30\n");
  double level = 0;
  EXPECT_EQ(fixture.open()->batteryState(nullptr, nullptr, &level, nullptr), 0);
  EXPECT_DOUBLE_EQ(level, 0.3);
}

// --- What peers see -----------------------------------------------------------

TEST(ZDeviceInfo, SharedInstancesAreTheLinuxOnes) {
  ZSmartPtr<ZDeviceInfo> info = ZDeviceInfo::shared();
  ASSERT_TRUE(info);
  EXPECT_STREQ(info->className(), "ZDeviceInfoLinux");
  EXPECT_EQ(ZDeviceInfo::shared().get(), info.get());
  ZSmartPtr<ZCPUInfo> cpu = ZCPUInfo::shared();
  ASSERT_TRUE(cpu);
  EXPECT_STREQ(cpu->className(), "ZCPUInfoLinux");
  EXPECT_EQ(cpu->architecture(), kZCPUArchitectureARM);
  EXPECT_EQ(text(cpu->architectureName()), "ARM");
}

TEST(ZDeviceInfo, TheIdentityPeersSee) {
  Fixture fixture;
  fixture.add(kCPUInfoPath, kTwoPackages);
  ZSmartPtr<ZDeviceInfoLinux> info = fixture.open();
  EXPECT_EQ(info->platformKind(), kZPlatformIOS);
  EXPECT_EQ(text(info->osTag()), "iOS");
  EXPECT_EQ(text(info->osDisplayName()), "iOS");
  EXPECT_EQ(text(info->machineModel()), "iPhone12,1");
  EXPECT_EQ(text(info->cpuArchitectureName()), "ARM");
  EXPECT_FALSE(info->serialNumber());
  EXPECT_FALSE(info->cpuModel());
  EXPECT_FALSE(info->osName());
  EXPECT_FALSE(info->isMacOS10_6OrLater());
  EXPECT_FALSE(info->isWindows10Build17763OrLater());

  int32_t major = -1, minor = -1, patch = -1;
  info->osVersion(&major, &minor, &patch);
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  int32_t expectedMajor = 0, expectedMinor = 0;
  ZDeviceInfoLinux::parseSystemVersion(names.release, &expectedMajor, &expectedMinor);
  EXPECT_EQ(major, expectedMajor);
  EXPECT_EQ(minor, expectedMinor);
  EXPECT_EQ(patch, 0);
  EXPECT_EQ(text(info->osVersionString()), std::to_string(expectedMajor) + "." + std::to_string(expectedMinor) + ".0");

  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(text(info->deviceName()), host);
  EXPECT_TRUE(std::regex_match(text(info->applicationVersion()), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
}

TEST(ZDeviceInfo, TheDescriptionLineAndTheInfoDictionary) {
  Fixture fixture;
  fixture.add(kCPUInfoPath, kTwoPackages);
  fixture.add(kFrequencyPath, "2400000\n");
  TemporaryFolder defaults;
  ZSystemDirectoriesXDG::setRootDirectory(str(defaults.path()).get());
  const char* oldLanguage = std::getenv("LANGUAGE");
  const std::string savedLanguage = oldLanguage ? oldLanguage : "";
  const char* oldAll = std::getenv("LC_ALL");
  const std::string savedAll = oldAll ? oldAll : "";
  setenv("LC_ALL", "de_AT.UTF-8", 1);
  unsetenv("LANGUAGE");

  ZSmartPtr<ZDeviceInfoLinux> info = fixture.open();
  const int32_t logical = info->logicalCPUCount();
  EXPECT_EQ(text(info->descriptionLine()), text(info->osDisplayName()) + " " + text(info->osVersionString()) +
                                               " iPhone12,1 cpus: ARM l:" + std::to_string(logical) +
                                               " p:4 2400 MHz locale: de-AT");

  ZSmartPtr<ZMutableDictionary> dictionary = info->infoDictionary();
  auto stringFor = [&](const char* key) { return text(dictionary->objectForKeyAs<ZString>(str(key).get())); };
  EXPECT_EQ(stringFor("model"), "iPhone12,1");
  EXPECT_EQ(stringFor("osTag"), "iOS");
  EXPECT_EQ(stringFor("os"), "iOS");
  EXPECT_EQ(stringFor("os_version"), text(info->osVersionString()));
  EXPECT_EQ(stringFor("cpu_arch"), "ARM");
  EXPECT_EQ(stringFor("locale"), "de-AT");
  EXPECT_EQ(dictionary->objectForKeyAs<ZNumber>(str("cpu_logical_cores").get())->intValue(), logical);
  const std::string software = stringFor("deviceuidsw");
  EXPECT_EQ(software.size(), 36u);
  EXPECT_EQ(stringFor("deviceuid"), software) << "without a device-wide identifier the software one serves";
  EXPECT_EQ(stringFor("deviceuidhw"), software);
  for (const char* absent : {"serial", "os_name", "os_edition", "os_servicepack", "cpu_model"})
    EXPECT_FALSE(dictionary->objectForKey(str(absent).get())) << absent;

  // No locale in the environment: English.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(text(info->infoDictionary()->objectForKeyAs<ZString>(str("locale").get())), "en");

  if (oldAll) {
    setenv("LC_ALL", savedAll.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  if (oldLanguage) setenv("LANGUAGE", savedLanguage.c_str(), 1);
  ZSystemDirectoriesXDG::setRootDirectory(nullptr);
}

// A device whose platform and version the test chooses, for the answers that
// follow from them.
class ChosenDevice : public ZDeviceInfo {
 public:
  ChosenDevice(int32_t kind, int32_t major, int32_t minor, int32_t patch, int32_t architecture = 0)
      : m_kind(kind), m_major(major), m_minor(minor), m_patch(patch), m_architecture(architecture) {}
  ZSmartPtr<ZString> deviceIdentifier() override { return nullptr; }
  ZSmartPtr<ZString> hardwareIdentifier() override { return nullptr; }
  ZSmartPtr<ZString> serialNumber() override { return nullptr; }
  ZSmartPtr<ZString> machineModel() override { return nullptr; }
  int32_t cpuCount() override { return 1; }
  int32_t logicalCPUCount() override { return 1; }
  int32_t physicalCPUCount() override { return 1; }
  int32_t cpuMHz() override { return 0; }
  int32_t platformKind() override { return m_kind; }
  void osVersion(int32_t* major, int32_t* minor, int32_t* patch) override {
    if (major) *major = m_major;
    if (minor) *minor = m_minor;
    if (patch) *patch = m_patch;
  }
  int32_t cpuArchitecture() override { return m_architecture; }

 private:
  int32_t m_kind, m_major, m_minor, m_patch, m_architecture;
};

TEST(ZDeviceInfo, PlatformNamesAndTags) {
  const char* const names[] = {"Mac OS X",      "iOS",   "Android", "Windows", "Windows RT",
                               "Windows Phone", "Linux", "FreeBSD", "tvOS",    "wasm"};
  const char* const tags[] = {"macOS",        "iOS",   "android", "windows", "windowsrt",
                              "windowsphone", "linux", "freebsd", "tvOS",    "wasm"};
  for (int32_t kind = 0; kind < 10; ++kind) {
    EXPECT_STREQ(ZDeviceInfo::platformDisplayName(kind), names[kind]);
    EXPECT_STREQ(ZDeviceInfo::platformTag(kind), tags[kind]);
  }
  for (int32_t kind : {-1, 10, 1000}) {
    EXPECT_EQ(ZDeviceInfo::platformDisplayName(kind), nullptr);
    EXPECT_STREQ(ZDeviceInfo::platformTag(kind), "unknown");
    ZSmartPtr<ChosenDevice> device(new ChosenDevice(kind, 1, 2, 3));
    EXPECT_FALSE(device->osDisplayName());
    EXPECT_EQ(text(device->osTag()), "unknown");
  }
}

TEST(ZDeviceInfo, VersionPredicates) {
  struct {
    int32_t kind, major, minor, patch;
    bool macOS10_6, macOS10_15, windows17763;
  } const cases[] = {
      {kZPlatformMacOS, 10, 5, 0, false, false, false},       {kZPlatformMacOS, 10, 6, 0, true, false, false},
      {kZPlatformMacOS, 10, 15, 0, true, true, false},        {kZPlatformMacOS, 11, 0, 0, true, true, false},
      {kZPlatformMacOS, 9, 20, 0, false, false, false},       {kZPlatformIOS, 14, 4, 0, false, false, false},
      {kZPlatformWindows, 10, 0, 17762, false, false, false}, {kZPlatformWindows, 10, 0, 17763, false, false, true},
      {kZPlatformWindows, 10, 1, 0, false, false, true},      {kZPlatformWindows, 11, 0, 0, false, false, true},
      {kZPlatformWindows, 6, 3, 99999, false, false, false},
  };
  for (const auto& test : cases) {
    ZSmartPtr<ChosenDevice> device(new ChosenDevice(test.kind, test.major, test.minor, test.patch));
    const std::string name = std::to_string(test.kind) + " " + std::to_string(test.major) + "." +
                             std::to_string(test.minor) + "." + std::to_string(test.patch);
    EXPECT_EQ(device->isMacOS10_6OrLater(), test.macOS10_6) << name;
    EXPECT_EQ(device->isMacOS10_15OrLater(), test.macOS10_15) << name;
    EXPECT_EQ(device->isWindows10Build17763OrLater(), test.windows17763) << name;
    EXPECT_EQ(text(device->osVersionString()),
              std::to_string(test.major) + "." + std::to_string(test.minor) + "." + std::to_string(test.patch));
  }
  EXPECT_EQ(text(ZSmartPtr<ChosenDevice>(new ChosenDevice(1, 0, 0, 0))->osVersionString()), "0.0.0");
}

// A processor whose architecture code the test chooses.
class ChosenCPU : public ZCPUInfo {
 public:
  explicit ChosenCPU(int32_t code) : m_code(code) {}
  int32_t architecture() override { return m_code; }

 private:
  int32_t m_code;
};

TEST(ZDeviceInfo, ArchitectureNames) {
  const char* const device[] = {"Unknown", "x86", "x86_64", "ARM", "ARM64", "Unknown", "Unknown"};
  const char* const cpu[] = {"Unknown", "x86", "x86_64", "ARM", "ARM64", "68k", "Unknown"};
  for (int32_t code = 0; code <= 6; ++code) {
    EXPECT_EQ(text(ZSmartPtr<ChosenDevice>(new ChosenDevice(1, 0, 0, 0, code))->cpuArchitectureName()), device[code])
        << code;
    EXPECT_EQ(text(ZSmartPtr<ChosenCPU>(new ChosenCPU(code))->architectureName()), cpu[code]) << code;
  }
}

// --- The software identifier ---------------------------------------------------

constexpr char kChildOutput[] = "CALYRA_DEVICEINFO_CHILD_OUTPUT";

bool isUUID(const std::string& text) {
  return std::regex_match(text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"));
}

// Starts this test program again with only the child test, its own
// XDG_CONFIG_HOME and the file to write the identifier to.
pid_t startChild(const std::string& config, const std::string& output) {
  std::vector<std::string> variables = {"XDG_CONFIG_HOME=" + config, std::string(kChildOutput) + "=" + output};
  for (char** entry = environ; *entry; ++entry) {
    if (std::string(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0) variables.emplace_back(*entry);
  }
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=ZDeviceInfoChild.WritesTheSoftwareIdentifier";
  char* arguments[] = {program.data(), filter.data(), nullptr};
  pid_t child = 0;
  return posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data()) == 0 ? child : -1;
}

int exitStatus(pid_t child) {
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ZDeviceInfoSoftwareIdentifier, TwoProcessesStartedTogetherGetTheSameAndARestartKeepsIt) {
  TemporaryFolder folder;
  ASSERT_TRUE(folder.valid());
  const std::string config = folder.path("config");
  const pid_t first = startChild(config, folder.path("first"));
  const pid_t second = startChild(config, folder.path("second"));
  ASSERT_EQ(exitStatus(first), 0);
  ASSERT_EQ(exitStatus(second), 0);
  const std::string identifier = readFile(folder.path("first"));
  EXPECT_TRUE(isUUID(identifier)) << identifier;
  EXPECT_EQ(readFile(folder.path("second")), identifier);

  // A later process, as after a restart.
  ASSERT_EQ(exitStatus(startChild(config, folder.path("third"))), 0);
  EXPECT_EQ(readFile(folder.path("third")), identifier);

  // Kept in the user defaults under its key.
  ZSmartPtr<ZUserDefaultsXDG> defaults =
      ZUserDefaultsXDG::createWithFolder(str(config + "/" + kZBundleIdentifier).get());
  EXPECT_EQ(text(zCast<ZString>(defaults->objectForKey(str(ZDeviceInfo::kSoftwareIdentifierKey).get()))), identifier);
}

// Runs only as a child of the test above.
TEST(ZDeviceInfoChild, WritesTheSoftwareIdentifier) {
  const char* output = std::getenv(kChildOutput);
  if (!output) GTEST_SKIP() << "runs as a child of TwoProcessesStartedTogetherGetTheSameAndARestartKeepsIt";
  const std::string identifier = text(ZDeviceInfo::shared()->softwareIdentifier());
  ASSERT_TRUE(isUUID(identifier)) << identifier;
  EXPECT_EQ(text(ZDeviceInfo::shared()->softwareIdentifier()), identifier);
  writeFile(output, identifier);
}

TEST(ZDeviceInfoSoftwareIdentifier, ConcurrentFirstCallsInOneProcessGetTheOneStored) {
  TemporaryFolder folder;
  ZSystemDirectoriesXDG::setRootDirectory(str(folder.path()).get());
  Fixture fixture;
  std::vector<ZSmartPtr<ZDeviceInfoLinux>> infos = {fixture.open(), fixture.open()};
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (size_t thread = 0; thread < seen.size(); ++thread) {
    threads.emplace_back([&, thread] { seen[thread] = text(infos[thread % 2]->softwareIdentifier()); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(isUUID(seen[0])) << seen[0];
  for (const std::string& identifier : seen) EXPECT_EQ(identifier, seen[0]);
  EXPECT_EQ(text(infos[0]->secondaryIdentifier()), seen[0]);
  ZSystemDirectoriesXDG::setRootDirectory(nullptr);
}

TEST(ZDeviceInfoSoftwareIdentifier, DamagedDefaultsGiveNoIdentifierAndKeepTheFile) {
  TemporaryFolder folder;
  ZSystemDirectoriesXDG::setRootDirectory(str(folder.path()).get());
  std::filesystem::create_directories(folder.path("Preferences"));
  const std::string file = folder.path("Preferences/") + ZUserDefaultsXDG::kFileName;
  writeFile(file, "damaged");
  Fixture fixture;
  ZSmartPtr<ZString> identifier;
  const std::string log = log_test::capturedStdout([&] { identifier = fixture.open()->softwareIdentifier(); });
  EXPECT_FALSE(identifier);
  EXPECT_NE(log.find("cannot keep the software identifier"), std::string::npos) << log;
  EXPECT_EQ(readFile(file), "damaged");
  ZSystemDirectoriesXDG::setRootDirectory(nullptr);
}

}  // namespace
