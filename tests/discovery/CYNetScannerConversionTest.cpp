// How a found computer becomes a discovered-computer record: which name it
// is listed under, its host text and flags, and the connection each kind of
// confirmed service gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/discovery/CYNetScanner.h"
#include "app/discovery/ZNetScannerServer.h"
#include "app/settings/CYServerInfo.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZStringUTF8.h"

namespace {

std::string text(const ZString* string) { return string ? zUTF8(string) : std::string("(null)"); }

ZSmartPtr<ZNetScannerService> service(uint32_t type, int64_t port, bool valid = true, uint32_t major = 0,
                                      uint32_t minor = 0) {
  return ZNetScannerService::create(type, port, valid, major, minor);
}

ZSmartPtr<ZDictionary> txt(std::vector<std::pair<const char*, const char*>> entries) {
  ZSmartPtr<ZMutableDictionary> record = ZMutableDictionary::create();
  for (const auto& [key, value] : entries) record->setObjectForKey(zString(value).get(), zString(key).get());
  return record;
}

// "type:port[:tcp]" per connection, in the record's order.
std::vector<std::string> connections(CYServerInfo* info) {
  std::vector<std::string> found;
  ZSmartPtr<ZMutableArray> list = info->connections();
  for (uint64_t index = 0; index < list->count(); ++index) {
    ZSmartPtr<CYServerInfoConnection> connection = list->objectAtIndexAs<CYServerInfoConnection>(index);
    std::string entry = text(connection->type().get()) + ":" + std::to_string(connection->port());
    if (!connection->isTCP()) entry += ":udp";
    if (connection->versionMajor()) {
      entry += ":" + std::to_string(connection->versionMajor()) + "." + std::to_string(connection->versionMinor());
    }
    found.push_back(entry);
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(CYNetScannerConversion, TheNameItIsListedUnder) {
  struct Case {
    const char* created;  // the text the record is made from
    const char* netbios;
    const char* bonjour;
    const char* name;
    const char* host;
    bool fromBonjour;
  };
  const Case cases[] = {
      {"printer.local", nullptr, nullptr, "printer", "printer.local", false},
      {"10.0.0.7", nullptr, nullptr, "10.0.0.7", "10.0.0.7", false},
      {"192.168.1.20", nullptr, nullptr, "192.168.1.20", "192.168.1.20", false},
      {".hidden", nullptr, nullptr, ".hidden", ".hidden", false},
      {"plainname", nullptr, nullptr, "plainname", "plainname", false},
      {"nas.local", "NAS", nullptr, "NAS", "nas.local", false},
      {"nas.local", "NAS", "Office NAS", "Office NAS", "nas.local", true},
      {"10.0.0.8", "PC", nullptr, "PC", "10.0.0.8", false},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZNetScannerServer> record = ZNetScannerServer::createWithString(zString(c.created).get());
    if (c.netbios) record->setNetbiosName(zString(c.netbios).get());
    ZSmartPtr<ZNetScannerService> vnc = service(ZNetScannerService::kTypeVNC, 5900);
    if (c.bonjour) vnc->setBonjourName(zString(c.bonjour).get());
    record->addService(vnc.get());
    ZSmartPtr<CYServerInfo> info = CYNetScanner::serverInfoFromServer(record.get());
    EXPECT_EQ(text(info->name().get()), c.name) << c.created;
    EXPECT_EQ(text(info->host().get()), c.host) << c.created;
    EXPECT_EQ(info->announcedByBonjour(), c.fromBonjour) << c.created;
  }
  // Neither name nor address: a record all the same, with neither.
  ZSmartPtr<CYServerInfo> nothing =
      CYNetScanner::serverInfoFromServer(ZNetScannerServer::createWithString(nullptr).get());
  EXPECT_EQ(nothing->name(), nullptr);
  EXPECT_EQ(nothing->host(), nullptr);
  EXPECT_EQ(nothing->address(), nullptr);
}

TEST(CYNetScannerConversion, TheAddressAndThePingFlagCarryOver) {
  ZSmartPtr<ZNetScannerServer> record = ZNetScannerServer::createWithString(zString("10.0.0.7").get());
  record->setFoundByPing(true);
  ZSmartPtr<CYServerInfo> info = CYNetScanner::serverInfoFromServer(record.get());
  ASSERT_TRUE(info->address());
  EXPECT_EQ(text(info->address()->stringValue().get()), "10.0.0.7");
  EXPECT_TRUE(info->answersPing());
  EXPECT_FALSE(CYNetScanner::serverInfoFromServer(ZNetScannerServer::createWithString(zString("pc").get()).get())
                   ->answersPing());
}

TEST(CYNetScannerConversion, EachConfirmedServiceGivesItsConnection) {
  struct Case {
    const char* what;
    std::vector<ZSmartPtr<ZNetScannerService>> services;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"vnc with its version",
       {service(ZNetScannerService::kTypeVNC, 5900, true, 3, 8)},
       {"connectionTypeVNC:5900:3.8"}},
      {"ssh and rdp",
       {service(ZNetScannerService::kTypeSSH, 22), service(ZNetScannerService::kTypeRDP, 3389)},
       {"connectionTypeRDP:3389", "connectionTypeSSH:22"}},
      {"ard and amt give nothing",
       {service(ZNetScannerService::kTypeARD, 3283), service(ZNetScannerService::kTypeAMT, 16992)},
       {}},
      {"unconfirmed services are skipped",
       {service(ZNetScannerService::kTypeRDP, 3389, false), service(ZNetScannerService::kTypeVNC, 5901, false)},
       {}},
      {"vela over udp only", {service(ZNetScannerService::kTypeVELAUDP, 5999)}, {"connectionTypeCYP:5999:udp"}},
      {"vela over tcp and udp",
       {service(ZNetScannerService::kTypeVELAUDP, 5999), service(ZNetScannerService::kTypeVELATCP, 5998)},
       {"connectionTypeCYP:5998"}},
      {"the agent", {service(ZNetScannerService::kTypeAgent, 6000)}, {"connectionTypeCYP:6000"}},
      {"an unknown type", {service(42, 1)}, {}},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZNetScannerServer> record = ZNetScannerServer::createWithString(zString("pc").get());
    for (const ZSmartPtr<ZNetScannerService>& each : c.services) record->addService(each.get());
    EXPECT_EQ(connections(CYNetScanner::serverInfoFromServer(record.get()).get()), c.expected) << c.what;
  }
}

TEST(CYNetScannerConversion, TheTXTRecordGivesTheOSAndTheVELAFlags) {
  struct Case {
    const char* what;
    uint32_t type;
    ZSmartPtr<ZDictionary> record;
    const char* os;
    bool vela;
    bool fileTransfer;
  };
  const Case cases[] = {
      {"agent", ZNetScannerService::kTypeAgent, txt({{"os", "macOS 14"}, {"cyp", "1"}, {"cyp_ft", "0"}}), "macOS 14",
       true, false},
      {"vela tcp", ZNetScannerService::kTypeVELATCP, txt({{"cyp", "0"}, {"cyp_ft", "1"}}), nullptr, false, true},
      {"vela udp", ZNetScannerService::kTypeVELAUDP, txt({{"os", "Windows"}, {"cyp", "yes"}}), "Windows", false, false},
      {"no txt", ZNetScannerService::kTypeAgent, nullptr, nullptr, false, false},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZNetScannerServer> record = ZNetScannerServer::createWithString(zString("pc").get());
    ZSmartPtr<ZNetScannerService> each = service(c.type, 5999);
    each->setTXTRecord(c.record.get());
    record->addService(each.get());
    ZSmartPtr<CYServerInfo> info = CYNetScanner::serverInfoFromServer(record.get());
    EXPECT_EQ(text(info->osName().get()), c.os ? c.os : "(null)") << c.what;
    EXPECT_EQ(info->hasCYP(), c.vela) << c.what;
    EXPECT_EQ(info->hasCYPFileTransfer(), c.fileTransfer) << c.what;
  }
  // The TXT record of a service of another kind is not read.
  ZSmartPtr<ZNetScannerServer> record = ZNetScannerServer::createWithString(zString("pc").get());
  ZSmartPtr<ZNetScannerService> vnc = service(ZNetScannerService::kTypeVNC, 5900);
  vnc->setTXTRecord(txt({{"os", "Linux"}, {"cyp", "1"}}).get());
  record->addService(vnc.get());
  ZSmartPtr<CYServerInfo> info = CYNetScanner::serverInfoFromServer(record.get());
  EXPECT_EQ(info->osName(), nullptr);
  EXPECT_FALSE(info->hasCYP());
}

}  // namespace
