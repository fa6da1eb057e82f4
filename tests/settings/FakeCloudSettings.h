#pragma once
// A cloud computer as the server list keeps it: the discovered computer and
// one settings record per connection, made on first use and kept in the cloud
// record under the connection's key.

#include <cstdint>
#include <string>

#include "app/settings/CYCloudSettings.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/RFBServerSettings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace settings_test {

class FakeCloudSettings : public CYCloudSettings {
 public:
  static constexpr char kClassName[] = "FakeCloudSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeCloudSettings, CYCloudSettings>(this, name); }

  FakeCloudSettings(const char* name, const char* machineUID) : m_machineUID(str(machineUID)) {
    setName(str(name).get());
    setScannedServerInfo(zNew<CYServerInfo>(str(name).get(), str(machineUID).get()).get());
  }

  void addConnection(const char* type, int64_t port) {
    scannedServerInfo()->connections()->addObject(zNew<CYServerInfoConnection>(str(type).get(), port, 0, 0));
  }

  ZSmartPtr<ZString> subsettingsKeyForConnection(CYServerInfoConnection* connection) override {
    const std::string type = textOf(connection->type());
    const int64_t port = connection->port();
    std::string name;
    if (type == RFBServerSettings::kConnectionTypeCYP) {
      name = "VELA";
    } else {
      struct Short {
        const char* type;
        const char* name;
        int64_t port;
      } kShort[] = {{RFBServerSettings::kConnectionTypeVNC, "VNC", 5900},
                    {RFBServerSettings::kConnectionTypeRDP, "RDP", 3389},
                    {"connectionTypeSSH", "SSH", 22}};
      for (const Short& entry : kShort) {
        if (type == entry.type) name = port == entry.port ? entry.name : entry.name + (":" + std::to_string(port));
      }
    }
    return str("subsettings" + name);
  }

  ZSmartPtr<RFBServerSettings> settingsForConnection(CYServerInfoConnection* connection) override {
    ZSmartPtr<ZString> key = subsettingsKeyForConnection(connection);
    ZSmartPtr<RFBServerSettings> record = zCast<RFBServerSettings>(objectForKey(key.get()));
    if (!record) {
      record = RFBServerSettings::createWithType(connection->type().get(), name().get(), m_machineUID.get(), nullptr);
      record->setAgentKind(str(RFBServerSettings::kAgentCloud).get());
      record->setPort(static_cast<int32_t>(connection->port()));
      record->setBoolForKey(true, str("settings.isSubsetting").get());
      setObjectForKey(record.get(), key.get());
    }
    record->setName(name().get());
    return record;
  }

  ZSmartPtr<ZMutableDictionary> fullDictionary() override { return ZMutableDictionary::create(); }
  ZSmartPtr<ZString> agentAddressText() override { return m_machineUID; }
  ZSmartPtr<ZMutableArray> protocolBadges() override { return ZMutableArray::create(); }
  ZSmartPtr<ZString> osName() override { return str("other"); }
  ZSmartPtr<ZMutableArray> validate() override { return ZMutableArray::create(); }

  // The dictionary as it stands, the connections' records included.
  ZSmartPtr<ZMutableDictionary> dictionaryForTest() const { return dictionaryCopy(); }

 private:
  const ZSmartPtr<ZString> m_machineUID;
};

}  // namespace settings_test
