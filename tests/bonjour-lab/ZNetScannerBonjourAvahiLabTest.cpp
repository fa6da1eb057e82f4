// The Bonjour scanner against a real avahi-daemon, on a private system bus,
// in a netlab host that has nothing but its loopback link: services and
// address records announced with avahi-publish, the lists the scanner gives
// for them, and the same announcements played through the scripted network
// of the other tests, whose lists must be the same.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/discovery/ZNetScannerBonjour.h"
#include "app/discovery/ZNetScannerServer.h"
#include "app/discovery/ZNetScannerService.h"
#include "app/settings/CYRecordDomains.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "platform/Foundation/ZNetServiceBrowserAvahi.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/support/FakeNetServices.h"
#include "tests/support/NetLab.h"
#include "tests/support/ScannerOwnerDouble.h"

namespace {

using file_test::readFile;
using file_test::TemporaryFolder;
using file_test::writeFile;
using test_doubles::Announcement;

constexpr char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@BUS@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/><allow send_type="signal"/>
    <allow send_type="method_return"/><allow send_type="error"/>
    <allow receive_type="method_call"/><allow receive_type="signal"/>
    <allow receive_type="method_return"/><allow receive_type="error"/>
  </policy>
</busconfig>
)";

// Only loopback, no wide area, nothing of the daemon's own but its host name.
constexpr char kAvahiConfig[] = R"([server]
host-name=calyra-lab
use-ipv4=yes
use-ipv6=yes
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=0
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-domain=no
)";

std::string replaced(std::string text, const std::string& marker, const std::string& value) {
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
    text.replace(at, marker.size(), value);
  return text;
}

std::vector<uint8_t> wireTXT(const std::vector<std::string>& entries) {
  std::vector<uint8_t> wire;
  for (const std::string& entry : entries) {
    wire.push_back(static_cast<uint8_t>(entry.size()));
    wire.insert(wire.end(), entry.begin(), entry.end());
  }
  return wire;
}

// One announced service on a host of its own, with its address records.
struct Published {
  std::string name;
  std::string type;  // without the trailing dot, as avahi-publish takes it
  std::string host;
  uint16_t port;
  std::vector<std::string> addresses;
  std::vector<std::string> txt;

  Announcement announcement() const {
    Announcement result;
    result.name = name;
    result.type = type + ".";
    result.domain = "local.";
    result.host = host;
    result.port = port;
    result.addresses = addresses;
    // avahi-publish without TXT entries announces the empty record, one
    // zero byte.
    result.txt = txt.empty() ? std::vector<uint8_t>{0} : wireTXT(txt);
    return result;
  }
};

// avahi-publish processes started from inside the host, ended when it goes.
class Publisher {
 public:
  ~Publisher() {
    for (pid_t pid : m_pids) end(pid);
  }

  // The process once the daemon confirmed the announcement; -1 if it did not.
  pid_t run(const std::vector<std::string>& arguments, const std::string& log) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> argv;
      std::string program = "avahi-publish";
      argv.push_back(program.data());
      std::vector<std::string> copies = arguments;
      for (std::string& each : copies) argv.push_back(each.data());
      argv.push_back(nullptr);
      FILE* out = freopen(log.c_str(), "a", stdout);
      FILE* err = freopen(log.c_str(), "a", stderr);
      (void)out;
      (void)err;
      execvp("avahi-publish", argv.data());
      _exit(127);
    }
    if (pid < 0) return -1;
    m_pids.push_back(pid);
    const size_t before = m_established;
    if (!test_doubles::waitUntil([&] { return count(log, "Established under name") > before; }, 20)) return -1;
    m_established = count(log, "Established under name");
    return pid;
  }

  void publish(const Published& service, const std::string& log) {
    // A host's address records are announced once, whatever number of
    // services it has.
    for (const std::string& address : service.addresses) {
      if (std::find(m_addresses.begin(), m_addresses.end(), service.host + " " + address) != m_addresses.end())
        continue;
      ASSERT_GT(run({"-a", "-R", service.host, address}, log), 0) << address;
      m_addresses.push_back(service.host + " " + address);
    }
    std::vector<std::string> arguments = {"-s",         "-H",         service.host,
                                          service.name, service.type, std::to_string(service.port)};
    arguments.insert(arguments.end(), service.txt.begin(), service.txt.end());
    const pid_t pid = run(arguments, log);
    ASSERT_GT(pid, 0) << service.name;
    m_services.emplace_back(service.name, pid);
  }

  void unpublish(const std::string& name) {
    for (auto at = m_services.begin(); at != m_services.end(); ++at) {
      if (at->first != name) continue;
      end(at->second);
      std::erase(m_pids, at->second);
      m_services.erase(at);
      return;
    }
  }

 private:
  static size_t count(const std::string& log, const std::string& text) {
    const std::string contents = readFile(log);
    size_t found = 0;
    for (size_t at = contents.find(text); at != std::string::npos; at = contents.find(text, at + 1)) ++found;
    return found;
  }

  static void end(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }

  std::vector<pid_t> m_pids;
  std::vector<std::pair<std::string, pid_t>> m_services;
  std::vector<std::string> m_addresses;
  size_t m_established = 0;
};

// A list as text that does not depend on the order in which hosts and
// addresses arrived: one line per host, sorted.
std::string canonical(ZArray* list) {
  std::vector<std::string> lines;
  for (uint64_t index = 0; list && index < list->count(); ++index) {
    auto* server = zCastBorrowed<ZNetScannerServer>(list->objectAtIndexNoRetain(index));
    std::string line = zUTF8(server->name().get()) + " [";
    std::vector<std::string> addresses;
    const ZSmartPtr<ZArray> records = server->addresses();
    for (uint64_t at = 0; records && at < records->count(); ++at)
      addresses.push_back(zUTF8(records->objectAtIndexAs<ZSocketAddress>(at)->stringValue().get()));
    std::sort(addresses.begin(), addresses.end());
    for (const std::string& address : addresses) line += address + " ";
    line += "]";
    const ZSmartPtr<ZArray> services = server->services();
    std::vector<std::string> described;
    for (uint64_t at = 0; at < services->count(); ++at) {
      auto* service = services->objectAtIndexAs<ZNetScannerService>(at).get();
      std::string text = std::to_string(service->type()) + ":" + std::to_string(service->port()) + ":" +
                         zUTF8(service->bonjourName().get()) + ":" + zUTF8(service->bonjourType().get()) + ":" +
                         zUTF8(service->bonjourDomain().get()) + ":" + (service->isValid() ? "valid" : "invalid");
      if (const ZSmartPtr<ZDictionary> txt = service->txtRecord()) {
        std::vector<std::string> pairs;
        const ZSmartPtr<ZArray> keys = txt->allKeys();
        for (uint64_t k = 0; k < keys->count(); ++k) {
          const ZSmartPtr<ZString> key = keys->objectAtIndexAs<ZString>(k);
          pairs.push_back(zUTF8(key.get()) + "=" + zUTF8(txt->stringForKey(key.get()).get()));
        }
        std::sort(pairs.begin(), pairs.end());
        for (const std::string& pair : pairs) text += ":" + pair;
      }
      described.push_back(text);
    }
    std::sort(described.begin(), described.end());
    for (const std::string& text : described) line += " " + text;
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Scans until the list has that many hosts (each with all its services
// when given) or the time is up; the last list.
ZSmartPtr<ZArray> scanUntil(ZNetScannerBonjour* scanner, const std::function<bool(ZArray*)>& done, double seconds) {
  ZSmartPtr<ZArray> last;
  int target = 0;
  scanner->m_updatedCallback.addSelector(&target, [&last](ZNetScanner*, ZArray* list) { last.reset(list); });
  ZMainLoop::main()->runUntil([&] { return last && done(last.get()); }, seconds);
  scanner->m_updatedCallback.removeTarget(&target);
  return last;
}

ZSmartPtr<ZNetScannerBonjour> bonjourFor(const std::vector<std::string>& types) {
  ZSmartPtr<ZNetScannerBonjour> scanner = ZNetScannerBonjour::create();
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const std::string& type : types) list->addObject(zString(type));
  scanner->setServiceTypes(list.get());
  return scanner;
}

uint64_t serviceCount(ZArray* list) {
  uint64_t count = 0;
  for (uint64_t index = 0; index < list->count(); ++index)
    count += zCastBorrowed<ZNetScannerServer>(list->objectAtIndexNoRetain(index))->services()->count();
  return count;
}

class AvahiLab : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_NETLAB();
    ASSERT_TRUE(m_folder.valid());
    m_lab = std::make_unique<netlab::Lab>("bonjour");
    ASSERT_EQ(m_lab->error(), "");
    ASSERT_TRUE(m_lab->addIsolatedHost("mdns"));
    ASSERT_TRUE(m_lab->ip("mdns", {"link", "set", "lo", "multicast", "on"}));
    ASSERT_TRUE(m_lab->ip("mdns", {"route", "add", "224.0.0.0/4", "dev", "lo"}));
    const std::string bus = m_folder.path("bus");
    writeFile(m_folder.path("bus.conf"), replaced(kBusConfig, "@BUS@", bus));
    writeFile(m_folder.path("avahi.conf"), kAvahiConfig);
    m_busAddress = "unix:path=" + bus;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_busAddress.c_str(), 1);
    ASSERT_GT(
        m_lab->spawn("mdns", {"dbus-daemon", "--config-file=" + m_folder.path("bus.conf"), "--nofork", "--nopidfile"},
                     m_folder.path("dbus.log")),
        0);
    ASSERT_TRUE(test_doubles::waitUntil([&] { return access(bus.c_str(), F_OK) == 0; }, 10))
        << readFile(m_folder.path("dbus.log"));
    // The daemon keeps its process file in a /run of its own.
    ASSERT_GT(
        m_lab->spawn("mdns",
                     {"sh", "-c",
                      "mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon && exec avahi-daemon -f " +
                          m_folder.path("avahi.conf") + " --no-drop-root --no-chroot --no-rlimits --no-proc-title"},
                     m_folder.path("avahi.log")),
        0);
    ASSERT_TRUE(test_doubles::waitUntil(
        [&] { return readFile(m_folder.path("avahi.log")).find("Server startup complete") != std::string::npos; }, 20))
        << readFile(m_folder.path("avahi.log"));
  }

  void TearDown() override {
    m_lab.reset();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // Runs the body inside the host; whether it passed.
  bool inHost(const std::function<void()>& body) { return m_lab->run("mdns", body, 120) == 0; }

  // The scripted network's list for the same announcements, in a child of
  // its own that puts the scripted browser first.
  std::string fakeList(const std::vector<Published>& services, const std::vector<std::string>& types) {
    const std::string out = m_folder.path("fake.txt");
    EXPECT_TRUE(inHost([&] {
      ZClassFactory::shared()->registerImplementation(
          test_doubles::FakeNetServiceBrowser::kClassName, ZNetServiceBrowser::kClassName,
          []() -> ZObject* { return new test_doubles::FakeNetServiceBrowser(); }, 0);
      for (const Published& service : services) test_doubles::FakeNetwork::shared().publish(service.announcement());
      ZSmartPtr<ZNetScannerBonjour> scanner = bonjourFor(types);
      ASSERT_STRNE(zCastBorrowed<ZNetScannerBonjour>(scanner.get())->className(), "");
      scanner->start();
      const ZSmartPtr<ZArray> list = scanUntil(
          scanner.get(), [&](ZArray* list) { return list->count() > 0; }, 10);
      writeFile(out, canonical(list.get()));
    }));
    return readFile(out);
  }

  TemporaryFolder m_folder;
  std::unique_ptr<netlab::Lab> m_lab;
  std::string m_busAddress;
};

TEST_F(AvahiLab, ServicesOfOneHostAndTheAddressRulesMatchTheScriptedNetwork) {
  CYRecordDomains::ScopedOverride domains(".cloud.test.invalid", nullptr);
  const std::vector<Published> services = {
      {"Desk", "_rfb._tcp", "desk.local", 5900, {"10.203.0.5"}, {}},
      {"Desk VELA", "_vela._tcp", "desk.local", 5950, {"10.203.0.5"}, {"os=linux", "cyp=1"}},
      {"Six", "_rfb._tcp", "six.local", 5901, {"fd00::6"}, {}},
      {"Mixed", "_rfb._tcp", "mixed.local", 5902, {"10.203.0.2", "fd00::7", "10.203.0.1"}, {}},
      {"Agent", "_vela._udp", "agent.local", 7000, {"10.203.0.9"}, {"uid=M123"}},
  };
  const std::vector<std::string> types = {"_rfb._tcp", "_vela._tcp", "_vela._udp"};
  const std::string out = m_folder.path("avahi.txt");
  ASSERT_TRUE(inHost([&] {
    Publisher publisher;
    for (const Published& service : services) publisher.publish(service, m_folder.path("publish.log"));
    ZSmartPtr<ZNetScannerBonjour> scanner = bonjourFor(types);
    scanner->start();
    const ZSmartPtr<ZArray> list = scanUntil(
        scanner.get(), [](ZArray* list) { return list->count() == 4 && serviceCount(list) == 5; }, 30);
    ASSERT_TRUE(list);
    writeFile(out, canonical(list.get()));
  }));
  const std::string avahi = readFile(out);
  const auto six = zUTF8(ZSocketAddress::createWithString(zString("fd00::6").get())->stringValue().get());
  EXPECT_EQ(avahi,
            "M123.cloud.test.invalid [] 7:-1:Agent:_vela._udp.:local.:valid:uid=M123\n"
            "desk.local [10.203.0.5 ] 0:5900:Desk:_rfb._tcp.:local.:valid 6:5950:Desk VELA:_vela._tcp.:local.:valid:"
            "cyp=1:os=linux\n"
            "mixed.local [10.203.0.1 10.203.0.2 ] 0:5902:Mixed:_rfb._tcp.:local.:valid\n"
            "six.local [" +
                six + " ] 0:5901:Six:_rfb._tcp.:local.:valid\n");
  EXPECT_EQ(fakeList(services, types), avahi);
}

TEST_F(AvahiLab, UnpublishingAServiceUpdatesTheList) {
  ASSERT_TRUE(inHost([&] {
    Publisher publisher;
    const std::string log = m_folder.path("publish.log");
    publisher.publish({"One", "_rfb._tcp", "one.local", 5900, {"10.203.0.11"}, {}}, log);
    publisher.publish({"Two", "_rfb._tcp", "two.local", 5900, {"10.203.0.12"}, {}}, log);
    ZSmartPtr<ZNetScannerBonjour> scanner = bonjourFor({"_rfb._tcp"});
    scanner->start();
    ZSmartPtr<ZArray> list = scanUntil(
        scanner.get(), [](ZArray* list) { return list->count() == 2; }, 30);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2u);
    publisher.unpublish("One");
    list = scanUntil(
        scanner.get(), [](ZArray* list) { return list->count() == 1; }, 30);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1u);
    EXPECT_EQ(zUTF8(zCastBorrowed<ZNetScannerServer>(list->objectAtIndexNoRetain(0))->name().get()), "two.local");
    scanner->stop();
  }));
}

TEST_F(AvahiLab, WithoutTheDaemonNothingIsReported) {
  ASSERT_TRUE(inHost([&] {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_folder.path("nobus")).c_str(), 1);
    ZSmartPtr<ZNetScannerBonjour> scanner = bonjourFor({"_rfb._tcp"});
    scanner->start();
    EXPECT_TRUE(scanner->isScanning());
    const ZSmartPtr<ZArray> list = scanUntil(
        scanner.get(), [](ZArray*) { return true; }, 1);
    EXPECT_FALSE(list);
    scanner->stop();
  }));
}

}  // namespace
