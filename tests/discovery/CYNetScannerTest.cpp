// The computer-list scanners as the server list meets them: made by type or
// from a stored group record, equal by uid, the stored group's computers
// taken from its owner (and nothing once stopped), the group-name form, and
// the LAN scanner's records of discovered computers with stable uids.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/discovery/CYNetScanner.h"
#include "app/discovery/CYNetScannerForm.h"
#include "app/discovery/CYNetScannerInet.h"
#include "app/discovery/CYNetScannerLocal.h"
#include "app/discovery/CYNetScannerStored.h"
#include "app/discovery/MCYNetScannerOwner.h"
#include "app/settings/CYServerInfo.h"
#include "app/settings/CYSettingsModel.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZData.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/support/FakeKeychain.h"

namespace {

// The server list's side, with a computer record per name in each group.
class TestOwner : public ZObject, public MCYNetScannerOwner {
 public:
  static constexpr char kClassName[] = "TestOwner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TestOwner, ZObject, MCYNetScannerOwner>(this, name); }

  static ZSmartPtr<TestOwner> create() { return zNew<TestOwner>(); }

  void addServer(const std::string& group, const std::string& name) {
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
        zString("connectionTypeVNC").get(), zString(name).get(), zString("10.0.0.1").get(), m_keychain.get());
    m_groups[group].push_back(record);
    m_groups[kAllServersGroupUID].push_back(record);
  }

  ZSmartPtr<ZMutableArray> serversInGroup(const ZString* groupUID) override {
    m_asked.push_back(zUTF8(groupUID));
    ZSmartPtr<ZMutableArray> servers = ZMutableArray::create();
    for (const ZSmartPtr<RFBServerSettings>& record : m_groups[zUTF8(groupUID)]) servers->addObject(record);
    return servers;
  }
  bool groupHasServers(const ZString* groupUID) override { return !m_groups[zUTF8(groupUID)].empty(); }
  ZKeychain* scannerKeychain() override { return m_keychain.get(); }

  std::vector<std::string> m_asked;

 private:
  ZSmartPtr<test_doubles::FakeKeychain> m_keychain = test_doubles::FakeKeychain::create();
  std::map<std::string, std::vector<ZSmartPtr<RFBServerSettings>>> m_groups;
};

ZSmartPtr<ZDictionary> storedRecord(const char* uid, const char* name) {
  ZSmartPtr<ZMutableDictionary> record = ZMutableDictionary::create();
  record->setObjectForKey(zString(CYNetScanner::kTypeStored).get(), zString(CYNetScanner::kTypeKey).get());
  if (uid) record->setObjectForKey(zString(uid).get(), zString(CYNetScanner::kStoredCategoryUIDKey).get());
  if (name) record->setObjectForKey(zString(name).get(), zString(CYNetScanner::kStoredCategoryNameKey).get());
  return record;
}

std::vector<std::string> names(ZArray* records) {
  std::vector<std::string> found;
  for (uint64_t index = 0; index < records->count(); ++index) {
    found.push_back(zUTF8(records->objectAtIndexAs<RFBServerSettings>(index)->name().get()));
  }
  return found;
}

std::vector<std::string> uids(ZArray* records) {
  std::vector<std::string> found;
  for (uint64_t index = 0; index < records->count(); ++index) {
    found.push_back(zUTF8(records->objectAtIndexAs<RFBServerSettings>(index)->serverUid().get()));
  }
  return found;
}

ZSmartPtr<CYServerInfo> discovered(const char* name, const char* host,
                                   std::vector<std::pair<const char*, int>> services) {
  ZSmartPtr<CYServerInfo> info = zNew<CYServerInfo>(zString(name).get(), zString(host).get());
  for (const auto& [type, port] : services) info->addConnection(zString(type).get(), port);
  return info;
}

TEST(CYNetScanner, IsMadeByTypeOrFromAStoredRecord) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();

  ZSmartPtr<CYNetScanner> unified =
      CYNetScanner::createWithType(zString(CYNetScanner::kTypeUnified).get(), owner.get());
  ASSERT_TRUE(zCast<CYNetScannerLocal>(unified));
  EXPECT_EQ(zUTF8(unified->uid().get()), CYNetScannerLocal::kUnifiedScannerUID);
  EXPECT_EQ(unified->isDiscoveryScanner(), 1);
  EXPECT_EQ(zUTF8(unified->type().get()), CYNetScanner::kTypeUnified);

  ZSmartPtr<CYNetScanner> group = CYNetScanner::createWithSettings(storedRecord("G1", "Office").get(), owner.get());
  ASSERT_TRUE(zCast<CYNetScannerStored>(group));
  EXPECT_EQ(zUTF8(group->uid().get()), "G1");
  EXPECT_EQ(zUTF8(group->title().get()), "Office");
  EXPECT_EQ(group->isDiscoveryScanner(), 0);
  // What the server list stores for the group is what it was made from.
  EXPECT_TRUE(ZObject::isEqualObjects(group->settingsDictionary().get(), storedRecord("G1", "Office").get()));

  // A stored record without uid or name gets a fresh uid and an empty name;
  // two such groups are different groups.
  ZSmartPtr<CYNetScanner> first = CYNetScanner::createWithSettings(storedRecord(nullptr, nullptr).get(), owner.get());
  ZSmartPtr<CYNetScanner> second = CYNetScanner::createWithSettings(storedRecord(nullptr, nullptr).get(), owner.get());
  ASSERT_TRUE(first->uid() && second->uid());
  EXPECT_FALSE(first->isEqual(second.get()));
  EXPECT_EQ(zUTF8(first->title().get()), "");

  // Any other type, or none, is a LAN scanner with a uid of its own.
  ZSmartPtr<CYNetScanner> bonjour =
      CYNetScanner::createWithType(zString(CYNetScanner::kTypeBonjour).get(), owner.get());
  ZSmartPtr<CYNetScanner> untyped = CYNetScanner::createWithSettings(ZDictionary::create().get(), owner.get());
  ASSERT_TRUE(zCast<CYNetScannerLocal>(bonjour) && zCast<CYNetScannerLocal>(untyped));
  EXPECT_TRUE(bonjour->uid());
  EXPECT_EQ(untyped->type(), nullptr);
}

// A group record comes from a synced file: values of the wrong kind are
// left out, never taken as something else.
TEST(CYNetScanner, StoredRecordValuesOfTheWrongKindAreLeftOut) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  ZSmartPtr<ZMutableDictionary> record = ZMutableDictionary::create();
  record->setObjectForKey(zString(CYNetScanner::kTypeStored).get(), zString(CYNetScanner::kTypeKey).get());
  record->setObjectForKey(ZNumber::numberWithInt(7).get(), zString(CYNetScanner::kStoredCategoryUIDKey).get());
  record->setObjectForKey(ZData::createWithBytes("G1", 2).get(), zString(CYNetScanner::kStoredCategoryNameKey).get());
  ZSmartPtr<CYNetScanner> group = CYNetScanner::createWithSettings(record.get(), owner.get());
  ASSERT_TRUE(zCast<CYNetScannerStored>(group));
  ASSERT_TRUE(group->uid());
  EXPECT_NE(zUTF8(group->uid().get()), "7");
  EXPECT_EQ(zUTF8(group->title().get()), "");

  // A type that is no text makes a LAN scanner, which no group list keeps.
  record->setObjectForKey(ZNumber::numberWithInt(1).get(), zString(CYNetScanner::kTypeKey).get());
  ZSmartPtr<CYNetScanner> other = CYNetScanner::createWithSettings(record.get(), owner.get());
  EXPECT_EQ(other->isDiscoveryScanner(), 1);
  EXPECT_EQ(other->type(), nullptr);
}

TEST(CYNetScanner, EqualityIsTheUidAlone) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  ZSmartPtr<CYNetScannerStored> office =
      CYNetScannerStored::create(owner.get(), zString("G1").get(), zString("Office").get());
  ZSmartPtr<CYNetScannerStored> renamed =
      CYNetScannerStored::create(owner.get(), zString("G1").get(), zString("Home").get());
  ZSmartPtr<CYNetScannerStored> other =
      CYNetScannerStored::create(owner.get(), zString("G2").get(), zString("Office").get());
  ZSmartPtr<CYNetScannerLocal> local =
      CYNetScannerLocal::create(ZDictionary::create().get(), owner.get(), zString("G1").get());
  EXPECT_TRUE(office->isEqual(renamed.get()));
  EXPECT_EQ(office->hash(), renamed->hash());
  EXPECT_FALSE(office->isEqual(other.get()));
  EXPECT_TRUE(office->isEqual(local.get()));
  EXPECT_FALSE(office->isEqual(zString("G1").get()));
  EXPECT_FALSE(office->isEqual(nullptr));
}

TEST(CYNetScanner, TitlesOfTheTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {CYNetScanner::kTypeStored, "Stored"},
      {CYNetScanner::kTypeQC, "Quick Connect"},
      {CYNetScanner::kTypeInet, "Calyra Cloud"},
      {CYNetScanner::kTypeBonjour, "Bonjour"},
      {CYNetScanner::kTypeLocalNetwork, "Local Network"},
      {CYNetScanner::kTypeNetBIOS, "NetBIOS"},
      {CYNetScanner::kTypeNetworkRange, "Network Range"},
      {CYNetScanner::kTypeNetworkNetmask, "Network Netmask"},
      {CYNetScanner::kTypeNetworkAddress, "Network Address"},
      {CYNetScanner::kTypeUnified, "Nearby Computers"},
      {"kNetScannerTypeSomethingNew", "kNetScannerTypeSomethingNew"},
  };
  for (const auto& [type, title] : cases) {
    EXPECT_EQ(zUTF8(CYNetScanner::titleForType(zString(type).get()).get()), title) << type;
  }
}

TEST(CYNetScannerStored, ListsItsOwnersComputersOfTheGroupUntilStopped) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  owner->addServer("G1", "Alpha");
  owner->addServer("G1", "Beta");
  owner->addServer("G2", "Gamma");
  ZSmartPtr<CYNetScannerStored> office =
      CYNetScannerStored::create(owner.get(), zString("G1").get(), zString("Office").get());
  ZSmartPtr<CYNetScannerStored> all =
      CYNetScannerStored::create(owner.get(), zString(MCYNetScannerOwner::kAllServersGroupUID).get(), nullptr);
  ZSmartPtr<CYNetScannerStored> empty = CYNetScannerStored::create(owner.get(), zString("G3").get(), nullptr);

  EXPECT_EQ(names(office->servers().get()), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(names(all->servers().get()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(owner->m_asked, (std::vector<std::string>{"G1", MCYNetScannerOwner::kAllServersGroupUID}));
  EXPECT_TRUE(office->hasServers());
  EXPECT_FALSE(empty->hasServers());
  EXPECT_TRUE(office->isEditable());
  EXPECT_FALSE(all->isEditable());

  int calls = 0;
  office->m_scanStartedCallback.addSelector(&calls, [&calls](CYNetScanner*) { ++calls; });
  office->m_serversUpdatedCallback.addSelector(&calls, [&calls](CYNetScanner*, ZArray*) { ++calls; });
  office->m_scanFinishedCallback.addSelector(&calls, [&calls](CYNetScanner*) { ++calls; });
  office->stop();
  office->m_scanStartedCallback.fire(office.get());
  office->m_serversUpdatedCallback.fire(office.get(), ZArray::create().get());
  office->m_scanFinishedCallback.fire(office.get());
  EXPECT_EQ(calls, 0);
  // Once stopped it no longer reaches its owner, which may be gone.
  owner->m_asked.clear();
  EXPECT_EQ(office->servers()->count(), 0u);
  EXPECT_FALSE(office->hasServers());
  EXPECT_TRUE(owner->m_asked.empty());
}

TEST(CYNetScannerStored, GroupNameForm) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  ZSmartPtr<CYNetScannerStored> group = CYNetScannerStored::create(owner.get(), zString("G1").get(), nullptr);
  ZSmartPtr<ZString> nameKey = zString(CYNetScanner::kStoredCategoryNameKey);

  ZSmartPtr<ZMutableArray> errors = group->validate();
  ASSERT_EQ(errors->count(), 1u);
  CYSettingsModelValidateError* error = errors->objectAtIndexAs<CYSettingsModelValidateError>(0).get();
  EXPECT_EQ(zUTF8(error->key()), CYNetScanner::kStoredCategoryNameKey);
  EXPECT_EQ(zUTF8(error->message()), CYNetScannerStored::kErrorCategoryName);

  EXPECT_EQ(group->setObjectForKey(zString("Lab").get(), nameKey.get()), 0);
  EXPECT_EQ(zUTF8(zCast<ZString>(group->objectForKey(nameKey.get())).get()), "Lab");
  EXPECT_EQ(group->validate()->count(), 0u);
  EXPECT_EQ(group->setObjectForKey(zString("x").get(), zString("name").get()), -1);
  EXPECT_EQ(group->objectForKey(zString("name").get()), nullptr);
  // A value that is no text clears the name.
  EXPECT_EQ(group->setObjectForKey(ZNumber::numberWithInt(3).get(), nameKey.get()), 0);
  EXPECT_EQ(group->groupName(), nullptr);

  ZSmartPtr<ZMutableArray> items = group->buildItems(zString("kNetScannerModel").get(), nullptr);
  ASSERT_EQ(items->count(), 2u);
  ZSmartPtr<ZDictionary> field = items->objectAtIndexAs<ZDictionary>(1);
  EXPECT_EQ(zUTF8(field->objectForKeyAs<ZString>(zString("id").get()).get()), CYNetScanner::kStoredCategoryNameKey);
  EXPECT_EQ(zUTF8(field->objectForKeyAs<ZString>(zString("promptValue").get()).get()), "enter name");
  EXPECT_EQ(group->buildItems(zString(CYSettingsModel::kModelKindIOS).get(), nullptr)->count(), 0u);
  ZSmartPtr<CYNetScannerStored> all =
      CYNetScannerStored::create(owner.get(), zString(MCYNetScannerOwner::kAllServersGroupUID).get(), nullptr);
  EXPECT_EQ(all->buildItems(zString("kNetScannerModel").get(), nullptr)->count(), 0u);
}

TEST(CYNetScannerStored, ACopyIsTheSameGroupWhoseNameChangesApart) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  owner->addServer("G1", "Alpha");
  ZSmartPtr<CYNetScannerStored> group =
      CYNetScannerStored::create(owner.get(), zString("G1").get(), zString("Office").get());
  ZSmartPtr<CYNetScannerStored> copy = zCast<CYNetScannerStored>(group->copy());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), group.get());
  EXPECT_EQ(zUTF8(copy->uid().get()), "G1");
  EXPECT_EQ(names(copy->servers().get()), (std::vector<std::string>{"Alpha"})) << "the same server list";
  copy->setGroupName(zString("Lab").get());
  EXPECT_EQ(zUTF8(group->groupName().get()), "Office");
  EXPECT_EQ(zUTF8(copy->groupName().get()), "Lab");
}

TEST(CYNetScannerLocal, DefaultsOfEachTypeNeverOverwriteAValue) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  struct Case {
    const char* type;
    const char* key;
    std::string expected;  // "" for an empty text, "-" for absent
  };
  const Case cases[] = {
      {CYNetScanner::kTypeNetworkRange, CYNetScannerLocal::kSubnetIPStartKey, ""},
      {CYNetScanner::kTypeNetworkRange, CYNetScannerLocal::kSubnetIPEndKey, ""},
      {CYNetScanner::kTypeNetworkNetmask, CYNetScannerLocal::kSubnetMaskBitsKey, "24"},
      {CYNetScanner::kTypeNetworkAddress, CYNetScannerLocal::kSubnetIPKey, ""},
      {CYNetScanner::kTypeUnified, CYNetScannerLocal::kRFBPortKey, "5900"},
      {CYNetScanner::kTypeUnified, CYNetScannerLocal::kRDPPortKey, "3389"},
      {CYNetScanner::kTypeUnified, CYNetScannerLocal::kSSHPortKey, "22"},
      {CYNetScanner::kTypeUnified, CYNetScannerLocal::kScanRFBKey, "1"},
      {CYNetScanner::kTypeUnified, CYNetScannerLocal::kUnifiedUseLANKey, "1"},
      {CYNetScanner::kTypeBonjour, CYNetScannerLocal::kRFBPortKey, "-"},
      {CYNetScanner::kTypeLocalNetwork, CYNetScannerLocal::kSubnetIPKey, "-"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<CYNetScanner> scanner = CYNetScanner::createWithType(zString(c.type).get(), owner.get());
    ZSmartPtr<ZObject> value = scanner->settingsDictionary()->objectForKey(zString(c.key).get());
    std::string text = "-";
    if (ZSmartPtr<ZString> string = zCast<ZString>(value)) text = zUTF8(string.get());
    if (ZSmartPtr<ZNumber> number = zCast<ZNumber>(value)) text = std::to_string(number->longLongValue());
    EXPECT_EQ(text, c.expected) << c.type << " " << c.key;
  }

  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  settings->setObjectForKey(zString(CYNetScanner::kTypeNetworkNetmask).get(), zString(CYNetScanner::kTypeKey).get());
  settings->setObjectForKey(ZNumber::numberWithInt(16).get(), zString(CYNetScannerLocal::kSubnetMaskBitsKey).get());
  settings->setObjectForKey(ZNumber::numberWithInt(5901).get(), zString(CYNetScannerLocal::kRFBPortKey).get());
  ZSmartPtr<CYNetScannerLocal> netmask = CYNetScannerLocal::create(settings.get(), owner.get(), nullptr);
  EXPECT_EQ(netmask->intForKey(zString(CYNetScannerLocal::kSubnetMaskBitsKey).get()), 16);
  EXPECT_EQ(netmask->intForKey(zString(CYNetScannerLocal::kRFBPortKey).get()), 5901);
  // The scanner works on its own copy of what it was made from.
  EXPECT_EQ(settings->objectForKey(zString(CYNetScannerLocal::kRDPPortKey).get()), nullptr);
  // Removing a key through the form brings its default back.
  EXPECT_EQ(netmask->setObjectForKey(nullptr, zString(CYNetScannerLocal::kRFBPortKey).get()), 0);
  EXPECT_EQ(netmask->intForKey(zString(CYNetScannerLocal::kRFBPortKey).get()), 5900);
}

TEST(CYNetScannerLocal, RecordsOfDiscoveredComputersKeepTheirUids) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  ZSmartPtr<CYNetScanner> made = CYNetScanner::createWithType(zString(CYNetScanner::kTypeUnified).get(), owner.get());
  ZSmartPtr<CYNetScannerLocal> scanner = zCast<CYNetScannerLocal>(made);
  ASSERT_TRUE(scanner);
  scanner->scanResults()->addObject(
      discovered("nas", "192.168.1.20", {{"connectionTypeVNC", 5900}, {"connectionTypeRDP", 3389}}));
  scanner->scanResults()->addObject(discovered("mac", "192.168.1.21", {{"connectionTypeVNC", 5900}}));
  scanner->scanResults()->addObject(discovered("printer", "192.168.1.22", {}));

  ZSmartPtr<ZArray> first = scanner->servers();
  EXPECT_EQ(names(first.get()), (std::vector<std::string>{"nas (VNC)", "nas (RDP)", "mac", "printer"}));

  // The same computers found again by a new scan, as new objects.
  scanner->clearScanResults();
  EXPECT_EQ(scanner->scanResults()->count(), 0u);
  scanner->scanResults()->addObject(discovered("mac", "192.168.1.21", {{"connectionTypeVNC", 5900}}));
  scanner->scanResults()->addObject(
      discovered("nas", "192.168.1.20", {{"connectionTypeVNC", 5900}, {"connectionTypeRDP", 3389}}));
  ZSmartPtr<ZArray> second = scanner->servers();
  const std::vector<std::string> before = uids(first.get());
  EXPECT_EQ(uids(second.get()), (std::vector<std::string>{before[2], before[0], before[1]}));

  // A computer whose services changed is a new record.
  scanner->clearScanResults();
  scanner->scanResults()->addObject(discovered("mac", "192.168.1.21", {{"connectionTypeVNC", 5901}}));
  EXPECT_NE(uids(scanner->servers().get())[0], before[2]);
}

TEST(CYNetScanner, Descriptions) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  settings->setObjectForKey(zString(CYNetScanner::kTypeNetBIOS).get(), zString(CYNetScanner::kTypeKey).get());
  settings->setObjectForKey(zString("eth0").get(), zString(CYNetScannerLocal::kSubnetIfaceKey).get());
  ZSmartPtr<CYNetScannerLocal> netbios = CYNetScannerLocal::create(settings.get(), owner.get(), zString("S1").get());
  EXPECT_EQ(zUTF8(netbios->description().get()), "CYNetScanner: kNetScannerTypeNetBIOS iface eth0 UID S1");
  ZSmartPtr<CYNetScannerStored> group = CYNetScannerStored::create(owner.get(), zString("G1").get(), nullptr);
  EXPECT_EQ(zUTF8(group->description().get()), "CYNetScanner: kNetScannerTypeStored UUID G1");
}

TEST(CYNetScannerForm, AMessageOrAWelcomeFormWithoutText) {
  ZSmartPtr<CYNetScannerForm> message = CYNetScannerForm::createWithMessage(zString("Scanning...").get());
  EXPECT_EQ(zUTF8(message->key().get()), CYNetScannerForm::kKeyMessage);
  EXPECT_EQ(zUTF8(message->text().get()), "Scanning...");
  ZSmartPtr<CYNetScannerForm> welcome =
      CYNetScannerForm::createWithKey(zString(CYNetScannerForm::kKeyStoredMainLoggedNoComputers).get());
  EXPECT_EQ(zUTF8(welcome->key().get()), CYNetScannerForm::kKeyStoredMainLoggedNoComputers);
  EXPECT_EQ(welcome->text(), nullptr);
  EXPECT_TRUE(zCast<CYNetScannerForm>(welcome));
  EXPECT_FALSE(zCast<CYNetScannerForm>(zString("kNetScannerFormMessage")));
}

std::string formOf(CYNetScanner* scanner, const char* search, uint64_t count) {
  ZSmartPtr<CYNetScannerForm> form = scanner->emptyListForm(search ? zString(search).get() : nullptr, count);
  if (!form) return "-";
  return zUTF8(form->key().get()) + (form->text() ? ": " + zUTF8(form->text().get()) : std::string());
}

TEST(CYNetScannerLocal, TheEmptyListsMessage) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  const auto local = [&](const char* type, bool unavailable) {
    ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
    settings->setObjectForKey(zString(type).get(), zString(CYNetScanner::kTypeKey).get());
    if (unavailable) {
      settings->setBoolForKey(true, zString(CYNetScannerLocal::kSubnetIfaceUnavailableKey).get());
    }
    return CYNetScannerLocal::create(settings.get(), owner.get(), nullptr);
  };
  const std::string message = CYNetScannerForm::kKeyMessage;
  struct Case {
    const char* type;
    bool unavailable;
    const char* search;
    std::string expected;
  };
  const Case cases[] = {
      {CYNetScanner::kTypeBonjour, true, "mac", message + ": No bonjour computers have been found"},
      {CYNetScanner::kTypeLocalNetwork, true, "mac", message + ": Network interface is unavailable"},
      {CYNetScanner::kTypeNetBIOS, true, nullptr, message + ": Network interface is unavailable"},
      // Only the interface's own types read the flag.
      {CYNetScanner::kTypeNetworkRange, true, nullptr, message + ": No computers have been found"},
      {CYNetScanner::kTypeUnified, false, "mac %1", message + ": No computers matching 'mac %1' have been found"},
      {CYNetScanner::kTypeUnified, false, "", message + ": No computers have been found"},
      {CYNetScanner::kTypeLocalNetwork, false, nullptr, message + ": No computers have been found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formOf(local(c.type, c.unavailable).get(), c.search, 3), c.expected) << c.type;
  }
}

TEST(CYNetScannerLocal, PullToRefreshAndAvailability) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  const auto made = [&](const char* type) {
    return zCast<CYNetScannerLocal>(CYNetScanner::createWithType(zString(type).get(), owner.get()));
  };
  EXPECT_FALSE(made(CYNetScanner::kTypeBonjour)->canRefresh());
  EXPECT_TRUE(made(CYNetScanner::kTypeNetworkRange)->canRefresh());
  ZSmartPtr<CYNetScannerLocal> unified = made(CYNetScanner::kTypeUnified);
  EXPECT_EQ(unified->canRefresh(), unified->boolForKey(zString(CYNetScannerLocal::kUnifiedUseLANKey).get()));
  unified->setBoolForKey(false, zString(CYNetScannerLocal::kUnifiedUseLANKey).get());
  EXPECT_FALSE(unified->canRefresh());
  // Without the LAN sweep the unified scanner is its Bonjour member alone:
  // available, and a refresh hands on the merged list without a scan's
  // start or finish, since Bonjour has neither.
  EXPECT_TRUE(unified->isAvailable());
  EXPECT_FALSE(unified->hasServers());
  unified->scanResults()->addObject(discovered("mac", "10.0.0.2", {}));
  EXPECT_TRUE(unified->hasServers());
  std::vector<std::string> events;
  unified->m_scanStartedCallback.addSelector(&events, [&events](CYNetScanner*) { events.push_back("started"); });
  unified->m_serversUpdatedCallback.addSelector(
      &events, [&events](CYNetScanner*, ZArray* list) { events.push_back("list " + std::to_string(list->count())); });
  unified->m_scanFinishedCallback.addSelector(&events, [&events](CYNetScanner*) { events.push_back("finished"); });
  unified->refresh();
  ZMainLoop::main()->runUntil([&] { return !events.empty(); }, 5);
  EXPECT_EQ(events, (std::vector<std::string>{"list 0"}));
  // A type that builds no network scanner reports an empty scan at once.
  ZSmartPtr<CYNetScannerLocal> other = made("kNetScannerTypeSomethingElse");
  std::vector<std::string> empty;
  other->m_scanStartedCallback.addSelector(&empty, [&empty](CYNetScanner*) { empty.push_back("started"); });
  other->m_serversUpdatedCallback.addSelector(
      &empty, [&empty](CYNetScanner*, ZArray* list) { empty.push_back("list " + std::to_string(list->count())); });
  other->m_scanFinishedCallback.addSelector(&empty, [&empty](CYNetScanner*) { empty.push_back("finished"); });
  EXPECT_FALSE(other->isAvailable());
  other->refresh();
  EXPECT_EQ(empty, (std::vector<std::string>{"started", "list 0", "finished"}));
  other->stop();
  unified->stop();
}

TEST(CYNetScannerStored, TheEmptyListsFormAndPullToRefresh) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  owner->addServer("G1", "Alpha");
  ZSmartPtr<CYNetScannerStored> office =
      CYNetScannerStored::create(owner.get(), zString("G1").get(), zString("Office").get());
  ZSmartPtr<CYNetScannerStored> empty = CYNetScannerStored::create(owner.get(), zString("G2").get(), nullptr);
  ZSmartPtr<CYNetScannerStored> all =
      CYNetScannerStored::create(owner.get(), zString(MCYNetScannerOwner::kAllServersGroupUID).get(), nullptr);
  const std::string message = CYNetScannerForm::kKeyMessage;
  // A search finds nothing whatever the group holds.
  EXPECT_EQ(formOf(office.get(), "beta", 1), message + ": No computers matching 'beta' have been found");
  EXPECT_EQ(formOf(office.get(), nullptr, 1), "-");
  EXPECT_EQ(formOf(empty.get(), nullptr, 0), message + ": No computers in this group yet");
  EXPECT_EQ(formOf(all.get(), nullptr, 0), CYNetScannerForm::kKeyStoredMainNoComputers);
  EXPECT_TRUE(office->isAvailable());
  EXPECT_TRUE(office->canRefresh());
  EXPECT_FALSE(empty->canRefresh());
}

TEST(CYNetScannerInet, NoneExistsWithoutARegisteredImplementation) {
  ZSmartPtr<TestOwner> owner = TestOwner::create();
  EXPECT_EQ(CYNetScannerInet::create(owner.get()), nullptr);
}

}  // namespace
