// The connector against the decision table written apart from it
// (ConnectorOracle): every entry kind, record type, set of discovered
// connections, VELA remote-control and file-transfer flags, stored twin and
// idiom, for the tap, the type alert and the context menu in a group's list
// and in the local network's.

#include <gtest/gtest.h>

#include "app/settings/CYCloudSettings.h"
#include "tests/launch/ConnectorOracle.h"
#include "tests/launch/ConnectorTestSupport.h"
#include "tests/launch/LaunchTestSupport.h"

namespace launch_test {
namespace {

using connector_oracle::Entry;
using connector_oracle::Kind;
using connector_oracle::Type;

connector_oracle::Type typeOf(const ZString* type) {
  const std::string name = text(type);
  for (Type candidate : {Type::kVNC, Type::kRDP, Type::kSSH, Type::kVELA})
    if (name == connector_oracle::typeName(candidate)) return candidate;
  return Type::kUnknown;
}

void addConnection(CYServerInfo* info, Type type, bool cloud) {
  switch (type) {
    case Type::kVNC: info->addVNCConnection(5900, 3, 8); break;
    case Type::kRDP: info->addConnection(zString("connectionTypeRDP").get(), 3389); break;
    case Type::kSSH: info->addConnection(zString("connectionTypeSSH").get(), 22); break;
    case Type::kVELA: info->addCYPConnection(cloud ? 0 : 5500, true); break;
    default: break;
  }
}

class ConnectorTable : public testing::Test {
 protected:
  // Makes the entry the description names in the world; the description's
  // connections are set to the order the discovered computer keeps them in.
  ZSmartPtr<CYCommonSettings> makeEntry(ConnectorWorld& world, Entry& entry) {
    const bool cloud = entry.kind == Kind::kStoredCloud;
    const ZSmartPtr<CYServerInfo> info = ZSmartPtr<CYServerInfo>(new CYServerInfo(
        zString(cloud ? "cloud" : "pc").get(), zString(cloud ? "M1.cloud.calyra.app" : "10.0.0.9").get()));
    for (Type type : entry.connections) addConnection(info.get(), type, cloud);
    info->setHasCYP(entry.remoteControl);
    info->setHasCYPFileTransfer(entry.fileTransfer);
    entry.connections.clear();
    for (uint64_t i = 0; i < info->connections()->count(); ++i)
      entry.connections.push_back(
          typeOf(info->connections()->objectAtIndexAs<CYServerInfoConnection>(i)->type().get()));
    ZSmartPtr<CYCommonSettings> made;
    if (cloud) {
      world.list()->cloudComputersReceived(true, ZArray::createWithObject(info.get()).get());
      made = world.list()->serverWithMachineUID(zString("M1").get());
    } else if (entry.kind == Kind::kStoredRecord) {
      made = world.storeRecord(connector_oracle::typeName(entry.type), "SELF", "self");
    } else {
      made = discoveredRecord(world, entry, info.get());
    }
    if (!made) return nullptr;
    made->setScannedServerInfo(entry.hasInfo ? info.get() : nullptr);
    if (entry.twin) {
      ZSmartPtr<CYServerInfoConnection> connection = made->scannedServerInfoConnection();
      if (!connection)
        connection = ZSmartPtr<CYServerInfoConnection>(
            new CYServerInfoConnection(zString("connectionTypeVNC").get(), 5900, 3, 8));
      connection->setStoredServerUid(zString("TWIN").get());
      made->setScannedServerInfoConnection(connection.get());
    }
    return made;
  }

  // The record of the discovered connection of the entry's type, or one of
  // that type beside the computer when it offers none.
  ZSmartPtr<CYCommonSettings> discoveredRecord(ConnectorWorld& world, const Entry& entry, CYServerInfo* info) {
    const ZSmartPtr<ZMutableArray> connections = info->connections();
    for (uint64_t i = 0; i < connections->count(); ++i) {
      CYServerInfoConnection* connection = connections->objectAtIndexAs<CYServerInfoConnection>(i).get();
      if (typeOf(connection->type().get()) == entry.type)
        return info->createConnectionSettings(connection, false, world.list()->scannerKeychain());
    }
    return RFBServerSettings::createWithType(zString(connector_oracle::typeName(entry.type)).get(), zString("pc").get(),
                                             zString("10.0.0.9").get(), world.list()->scannerKeychain());
  }

  // The alert the list shows, each action with what choosing it gives.
  static std::string alertText(ConnectorWorld& world) {
    auto* alert = world.listScreen()->presentedViewController()
                      ? static_cast<UIAlertController*>(
                            world.navigation()->presentedViewController()->castTo(UIAlertController::kClassName))
                      : nullptr;
    if (!alert)
      alert = world.navigation()->presentedViewController()
                  ? static_cast<UIAlertController*>(
                        world.navigation()->presentedViewController()->castTo(UIAlertController::kClassName))
                  : nullptr;
    if (!alert) return "(no alert)";
    std::string result = "alert " + UIDriver::text(alert->title()) + " | " + UIDriver::text(alert->message()) + " | ";
    bool first = true;
    for (const ZSmartPtr<UIAlertAction>& action : alert->actions()) {
      action->runHandler();
      const std::vector<std::string> events = world.take();
      result += (first ? "" : ", ") + UIDriver::text(action->title()) + "=" + (events.empty() ? "-" : events[0]);
      first = false;
    }
    return result;
  }

  static std::string menuText(ConnectorWorld& world, UIMenuElement* element) {
    if (auto* menu = static_cast<UIMenu*>(element->castTo(UIMenu::kClassName))) {
      std::string result = std::string(menu->isInline() ? "~" : "") + UIDriver::text(menu->title()) + "{";
      bool first = true;
      for (const ZSmartPtr<UIMenuElement>& child : menu->children()) {
        result += (first ? "" : "; ") + menuText(world, child.get());
        first = false;
      }
      return result + "}";
    }
    auto* action = static_cast<UIAction*>(element->castTo(UIAction::kClassName));
    const std::string title = UIDriver::text(action->title());
    const std::string mark = (action->attributes() & kUIMenuElementAttributesDestructive) ? "!" : "";
    if (title == "Edit" || title == "Delete") return mark + title + "=" + (title == "Edit" ? "edit" : "delete");
    action->perform();
    const std::vector<std::string> events = world.take();
    return mark + title + "=" + (events.empty() ? "-" : events[0]);
  }

  // Closes whatever the case left up, so the next one starts from the list.
  static void reset(ConnectorWorld& world) {
    world.navigation()->dismissViewControllerAnimated(false, nullptr);
    world.driver().advance(0.4);
    world.take();
  }

  static std::string describe(const Entry& entry) {
    std::string text = std::string("kind ") + std::to_string(static_cast<int>(entry.kind)) + " type " +
                       connector_oracle::typeName(entry.type) + " info " + (entry.hasInfo ? "yes" : "no") + " [";
    for (Type type : entry.connections) text += std::string(connector_oracle::typeName(type)) + " ";
    return text + "] rc " + std::to_string(entry.remoteControl) + " ft " + std::to_string(entry.fileTransfer) +
           " twin " + std::to_string(entry.twin) + (entry.pad ? " pad" : " phone");
  }

  // Every combination, each in a fresh world.
  void runTable(bool pad) {
    const std::vector<std::vector<Type>> connectionSets = {{},
                                                           {Type::kVNC},
                                                           {Type::kRDP},
                                                           {Type::kVELA},
                                                           {Type::kSSH},
                                                           {Type::kVNC, Type::kRDP},
                                                           {Type::kVNC, Type::kVELA}};
    int cases = 0;
    for (Kind kind : {Kind::kStoredRecord, Kind::kStoredCloud, Kind::kDiscovered}) {
      const std::vector<Type> types = kind == Kind::kStoredCloud ? std::vector<Type>{Type::kUnknown}
                                                                 : std::vector<Type>{Type::kVNC, Type::kRDP, Type::kSSH,
                                                                                     Type::kVELA, Type::kUnknown};
      for (Type type : types)
        for (bool hasInfo : {false, true})
          for (const std::vector<Type>& connections : connectionSets)
            for (int flags = 0; flags < 4; ++flags)
              for (bool twin : {false, true}) {
                if ((twin && kind != Kind::kDiscovered) || (!hasInfo && !connections.empty())) continue;
                Entry entry{kind, type, hasInfo, connections, (flags & 1) != 0, (flags & 2) != 0, twin, pad};
                runCase(entry);
                ++cases;
              }
    }
    EXPECT_GT(cases, 0);
  }

  void runCase(Entry entry) {
    ConnectorWorld world(entry.pad ? UIHostSettings::pad() : UIHostSettings::phone());
    world.storeRecord("connectionTypeVNC", "TWIN", "twin");
    const ZSmartPtr<CYCommonSettings> settings = makeEntry(world, entry);
    ASSERT_TRUE(settings) << describe(entry);
    const ZSmartPtr<TestScanner> group(new TestScanner("group-1", false));
    const ZSmartPtr<TestScanner> local(new TestScanner("local", true));

    world.connector()->serverScreenClicked(world.listScreen(), settings.get());
    std::vector<std::string> events = world.take();
    const std::string tapped = events.empty() ? alertText(world) : events[0];
    EXPECT_EQ(tapped, connector_oracle::tap(entry)) << "tap, " << describe(entry);
    reset(world);

    world.connector()->showConnectionTypeAlert(settings.get());
    EXPECT_EQ(alertText(world), connector_oracle::typeAlert(entry)) << "type alert, " << describe(entry);
    reset(world);

    for (CYNetScanner* scanner : {static_cast<CYNetScanner*>(group.get()), static_cast<CYNetScanner*>(local.get())}) {
      const ZSmartPtr<UIMenu> menu = world.connector()->menuForSettings(world.listScreen(), settings.get(), scanner);
      ASSERT_TRUE(menu) << describe(entry);
      EXPECT_EQ(menuText(world, menu.get()), connector_oracle::contextMenu(entry, scanner->isDiscoveryScanner() != 0))
          << "menu in " << text(scanner->uid().get()) << ", " << describe(entry);
    }
  }
};

TEST_F(ConnectorTable, EveryEntryOnAPad) { runTable(true); }
TEST_F(ConnectorTable, EveryEntryOnAPhone) { runTable(false); }

}  // namespace
}  // namespace launch_test
