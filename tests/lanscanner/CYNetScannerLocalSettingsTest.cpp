// The LAN scanner as the settings model of its own form and as the owner of
// its Bonjour member: the items of each model kind, what a change does to
// the settings, a running scan and the application settings, the checks of
// validation, and the service types browsed with and without agent
// connections.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/discovery/CYNetScannerLocal.h"
#include "app/discovery/MCYNetScannerOwner.h"
#include "app/discovery/ZNetScannerBonjour.h"
#include "app/discovery/ZNetScannerUnion.h"
#include "app/settings/CYSettingsModel.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZAppSettings.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/settings/DenyingPolicy.h"
#include "tests/support/FakeNetServices.h"
#include "tests/support/PrivateXDGFolders.h"
#include "tests/support/ScannerOwnerDouble.h"

namespace {

PrivateXDGFolders s_folders;

using Owner = test_doubles::ScannerOwnerDouble;

ZSmartPtr<CYNetScannerLocal> scannerOf(const char* type, Owner* owner) {
  return zCast<CYNetScannerLocal>(CYNetScanner::createWithType(zString(type).get(), owner));
}

// An item as a word: a plain key, "[title]" for a section header, "bool:key"
// for a switch.
std::vector<std::string> describe(ZArray* items) {
  std::vector<std::string> words;
  for (uint64_t index = 0; index < items->count(); ++index) {
    ZObject* item = items->objectAtIndexNoRetain(index);
    if (auto* key = zCastBorrowed<ZString>(item)) {
      words.push_back(zUTF8(key));
      continue;
    }
    auto* record = zCastBorrowed<ZDictionary>(item);
    const std::string kind = zUTF8(record->stringForKey(zString("type").get()).get());
    if (kind == "sectionHeader") {
      words.push_back("[" + zUTF8(record->stringForKey(zString("value").get()).get()) + "]");
    } else {
      words.push_back(kind + ":" + zUTF8(record->stringForKey(zString("id").get()).get()));
    }
  }
  return words;
}

const std::vector<std::string> kProbeKeys = {"kNetScannerSubnetScanRFB", "kNetScannerSubnetRFBPort",
                                             "kNetScannerSubnetScanRDP", "kNetScannerSubnetRDPPort",
                                             "kNetScannerSubnetScanSSH", "kNetScannerSubnetSSHPort"};

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct ItemsCase {
  const char* type;
  std::vector<std::string> mainKeys;
};

class FormItems : public testing::TestWithParam<ItemsCase> {};

TEST_P(FormItems, FollowTheModelKindAndTheType) {
  ZSmartPtr<Owner> owner = zNew<Owner>();
  const ItemsCase& test = GetParam();
  ZSmartPtr<CYNetScannerLocal> scanner = scannerOf(test.type, owner.get());
  const bool bonjour = std::string(test.type) == CYNetScanner::kTypeBonjour;
  const std::vector<std::string> main = joined({{"kNetScannerType"}, test.mainKeys});
  const std::vector<std::string> probes = bonjour ? std::vector<std::string>{} : kProbeKeys;
  const auto items = [&](const char* kind) {
    return describe(scanner->buildItems(zString(kind).get(), nullptr).get());
  };
  EXPECT_EQ(items(CYNetScannerLocal::kModelKind),
            joined({{"[Scanner Settings]"},
                    main,
                    bonjour ? std::vector<std::string>{} : std::vector<std::string>{"[Scan Parameters]"},
                    probes}));
  EXPECT_EQ(items(CYNetScannerLocal::kModelMainParams), main);
  EXPECT_EQ(items(CYNetScannerLocal::kModelAdditionalParams), probes);
  EXPECT_TRUE(items("kSomeOtherModel").empty());
  EXPECT_FALSE(scanner->descriptionForKey(zString("kNetScannerSubnetIP").get()));
}

INSTANTIATE_TEST_SUITE_P(Types, FormItems,
                         testing::Values(ItemsCase{CYNetScanner::kTypeBonjour, {}},
                                         ItemsCase{CYNetScanner::kTypeLocalNetwork, {"kNetScannerSubnetIface"}},
                                         ItemsCase{CYNetScanner::kTypeNetBIOS, {"kNetScannerSubnetIface"}},
                                         ItemsCase{CYNetScanner::kTypeNetworkRange,
                                                   {"kNetScannerSubnetIPStart", "kNetScannerSubnetIPEnd"}},
                                         ItemsCase{CYNetScanner::kTypeNetworkNetmask,
                                                   {"kNetScannerSubnetIPMask", "kNetScannerSubnetMaskBits"}},
                                         ItemsCase{CYNetScanner::kTypeNetworkAddress, {"kNetScannerSubnetIP"}}),
                         [](const testing::TestParamInfo<ItemsCase>& info) { return std::string(info.param.type); });

TEST(LANSettings, TheUnifiedFormIsItsLANSwitchWhateverTheKind) {
  ZSmartPtr<Owner> owner = zNew<Owner>();
  ZSmartPtr<CYNetScannerLocal> unified = scannerOf(CYNetScanner::kTypeUnified, owner.get());
  const std::vector<std::string> header = {"[Settings]", "bool:kNetScannerUnifiedUseLAN"};
  EXPECT_EQ(describe(unified->buildItems(zString("kSomeOtherModel").get(), nullptr).get()), header);
  EXPECT_EQ(describe(unified->buildItems(zString(CYNetScannerLocal::kModelMainParams).get(), nullptr).get()),
            joined({header, {"kNetScannerType"}}));
  unified->stop();
}

struct ValidationCase {
  const char* label;
  const char* type;
  std::vector<std::pair<const char*, ZSmartPtr<ZObject>>> values;
  std::vector<std::string> errors;  // "key message"
};

class Validation : public testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, ReportsEachMissingValueAndTheMaskRange) {
  ZSmartPtr<Owner> owner = zNew<Owner>();
  ZSmartPtr<CYNetScannerLocal> scanner = scannerOf(GetParam().type, owner.get());
  for (const auto& [key, value] : GetParam().values) scanner->setObjectForKey(value.get(), zString(key).get());
  const ZSmartPtr<ZMutableArray> errors = scanner->validate();
  ASSERT_TRUE(errors);
  std::vector<std::string> found;
  for (uint64_t index = 0; index < errors->count(); ++index) {
    auto* error = errors->objectAtIndexAs<CYSettingsModelValidateError>(index).get();
    found.push_back(zUTF8(error->key()) + " " + zUTF8(error->message()));
  }
  EXPECT_EQ(found, GetParam().errors);
}

ZSmartPtr<ZObject> number(int value) { return ZNumber::numberWithInt(value); }
ZSmartPtr<ZObject> text(const char* value) { return zString(value); }

INSTANTIATE_TEST_SUITE_P(
    Checks, Validation,
    testing::Values(
        ValidationCase{
            "rangeEmpty",
            CYNetScanner::kTypeNetworkRange,
            {},
            {"kNetScannerSubnetIPStart kNetScannerErrorIPStart", "kNetScannerSubnetIPEnd kNetScannerErrorIPEnd"}},
        ValidationCase{"rangeFilled",
                       CYNetScanner::kTypeNetworkRange,
                       {{"kNetScannerSubnetIPStart", text("10.0.0.1")}, {"kNetScannerSubnetIPEnd", text("not parsed")}},
                       {}},
        ValidationCase{
            "netmaskEmpty", CYNetScanner::kTypeNetworkNetmask, {}, {"kNetScannerSubnetIPMask kNetScannerErrorIPMask"}},
        ValidationCase{"maskBits7",
                       CYNetScanner::kTypeNetworkNetmask,
                       {{"kNetScannerSubnetIPMask", text("10.0.0.0")}, {"kNetScannerSubnetMaskBits", number(7)}},
                       {"kNetScannerSubnetMaskBits kNetScannerErrorMaskBits"}},
        ValidationCase{
            "maskBits33",
            CYNetScanner::kTypeNetworkNetmask,
            {{"kNetScannerSubnetIPMask", text("")}, {"kNetScannerSubnetMaskBits", number(33)}},
            {"kNetScannerSubnetIPMask kNetScannerErrorIPMask", "kNetScannerSubnetMaskBits kNetScannerErrorMaskBits"}},
        ValidationCase{"maskBits8",
                       CYNetScanner::kTypeNetworkNetmask,
                       {{"kNetScannerSubnetIPMask", text("10.0.0.0")}, {"kNetScannerSubnetMaskBits", number(8)}},
                       {}},
        ValidationCase{"maskBits32",
                       CYNetScanner::kTypeNetworkNetmask,
                       {{"kNetScannerSubnetIPMask", text("10.0.0.0")}, {"kNetScannerSubnetMaskBits", number(32)}},
                       {}},
        ValidationCase{
            "addressEmpty", CYNetScanner::kTypeNetworkAddress, {}, {"kNetScannerSubnetIP kNetScannerErrorIP"}},
        ValidationCase{
            "addressHostName", CYNetScanner::kTypeNetworkAddress, {{"kNetScannerSubnetIP", text("desk.lan")}}, {}},
        ValidationCase{"bonjourNothing", CYNetScanner::kTypeBonjour, {}, {}},
        ValidationCase{
            "portsUnchecked", CYNetScanner::kTypeLocalNetwork, {{"kNetScannerSubnetRFBPort", number(-5)}}, {}}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.label); });

TEST(LANSettings, ARemovedMaskLengthComesBackAsTheDefault) {
  ZSmartPtr<Owner> owner = zNew<Owner>();
  ZSmartPtr<CYNetScannerLocal> netmask = scannerOf(CYNetScanner::kTypeNetworkNetmask, owner.get());
  ZSmartPtr<ZString> key = zString(CYNetScannerLocal::kSubnetMaskBitsKey);
  EXPECT_EQ(netmask->setObjectForKey(number(16).get(), key.get()), 0);
  EXPECT_EQ(netmask->intForKey(key.get()), 16);
  EXPECT_EQ(netmask->setObjectForKey(nullptr, key.get()), 0);
  EXPECT_EQ(netmask->intForKey(key.get()), 24);
}

TEST(LANSettings, TheInterfaceChoiceKeepsOrClearsItsFlags) {
  ZSmartPtr<Owner> owner = zNew<Owner>();
  ZSmartPtr<CYNetScannerLocal> local = scannerOf(CYNetScanner::kTypeLocalNetwork, owner.get());
  ZSmartPtr<ZString> iface = zString(CYNetScannerLocal::kSubnetIfaceKey);
  ZSmartPtr<ZString> friendly = zString(CYNetScannerLocal::kSubnetIfaceFriendlyNameKey);
  ZSmartPtr<ZString> unavailable = zString(CYNetScannerLocal::kSubnetIfaceUnavailableKey);
  local->setObjectForKey(zString("cy-none0").get(), iface.get());
  // No such interface: the build marks it unavailable.
  EXPECT_FALSE(local->isAvailable());
  EXPECT_TRUE(local->boolForKey(unavailable.get()));
  EXPECT_EQ(zUTF8(local->emptyListForm(nullptr, 0)->text().get()), "Network interface is unavailable");
  EXPECT_EQ(zUTF8(local->detailText().get()), "cy-none0 (unavailable)");
  EXPECT_EQ(zUTF8(local->displayTitle().get()), "Local Network - cy-none0");
  // The same choice again changes nothing, the flag included.
  local->setObjectForKey(zString("cy-none0").get(), iface.get());
  EXPECT_TRUE(local->boolForKey(unavailable.get()));
  // Another one stores its friendly name and clears the flag.
  local->setObjectForKey(zString("cy-none1").get(), iface.get());
  EXPECT_FALSE(local->objectForKey(unavailable.get()));
  EXPECT_EQ(zUTF8(local->stringForKey(friendly.get()).get()), "cy-none1");
  local->isAvailable();
  ASSERT_TRUE(local->boolForKey(unavailable.get()));
  // Clearing the interface leaves the flag where it was.
  local->setObjectForKey(nullptr, iface.get());
  EXPECT_FALSE(local->objectForKey(iface.get()));
  EXPECT_FALSE(local->objectForKey(friendly.get()));
  EXPECT_TRUE(local->boolForKey(unavailable.get()));
}

TEST(LANSettings, DetailTextsOfTheAddressTypes) {
  ZSmartPtr<Owner> owner = zNew<Owner>();
  ZSmartPtr<CYNetScannerLocal> range = scannerOf(CYNetScanner::kTypeNetworkRange, owner.get());
  EXPECT_EQ(zUTF8(range->detailText().get()), "");
  range->setObjectForKey(zString("10.0.0.1").get(), zString(CYNetScannerLocal::kSubnetIPStartKey).get());
  EXPECT_EQ(zUTF8(range->detailText().get()), "");
  range->setObjectForKey(zString("10.0.0.9").get(), zString(CYNetScannerLocal::kSubnetIPEndKey).get());
  EXPECT_EQ(zUTF8(range->detailText().get()), "10.0.0.1 - 10.0.0.9");
  ZSmartPtr<CYNetScannerLocal> netmask = scannerOf(CYNetScanner::kTypeNetworkNetmask, owner.get());
  EXPECT_EQ(zUTF8(netmask->detailText().get()), "");
  netmask->setObjectForKey(zString("10.1.0.0").get(), zString(CYNetScannerLocal::kSubnetIPMaskKey).get());
  EXPECT_EQ(zUTF8(netmask->detailText().get()), "10.1.0.0/24");
  ZSmartPtr<CYNetScannerLocal> single = scannerOf(CYNetScanner::kTypeNetworkAddress, owner.get());
  single->setObjectForKey(zString("desk.lan").get(), zString(CYNetScannerLocal::kSubnetIPKey).get());
  EXPECT_EQ(zUTF8(single->detailText().get()), "desk.lan");
  EXPECT_EQ(zUTF8(scannerOf(CYNetScanner::kTypeBonjour, owner.get())->detailText().get()), "");
}

TEST(LANSettings, TheLANSwitchIsKeptInTheApplicationSettings) {
  ZSmartPtr<Owner> owner = zNew<Owner>();
  ZSmartPtr<ZString> key = zString(CYNetScannerLocal::kUnifiedUseLANKey);
  ZSmartPtr<ZAppSettings> store = ZAppSettings::shared();
  ASSERT_TRUE(store);
  store->removeObjectForKey(key.get());
  ZSmartPtr<CYNetScannerLocal> unified = scannerOf(CYNetScanner::kTypeUnified, owner.get());
  EXPECT_TRUE(unified->boolForKey(key.get()));
  unified->setBoolForKey(false, key.get());
  EXPECT_FALSE(unified->boolForKey(key.get()));
  EXPECT_FALSE(ZAppSettings::boolForKey(store.get(), key.get()));
  ASSERT_TRUE(ZAppSettings::numberForKey(store.get(), key.get()));
  ZSmartPtr<CYNetScannerLocal> later = scannerOf(CYNetScanner::kTypeUnified, owner.get());
  EXPECT_FALSE(later->boolForKey(key.get()));
  EXPECT_FALSE(later->canRefresh());
  unified->setObjectForKey(nullptr, key.get());
  EXPECT_FALSE(ZAppSettings::numberForKey(store.get(), key.get()));
  EXPECT_TRUE(scannerOf(CYNetScanner::kTypeUnified, owner.get())->boolForKey(key.get()));
  unified->stop();
  later->stop();
}

std::vector<std::string> typesOf(ZNetScannerBonjour* scanner) {
  std::vector<std::string> types;
  const ZSmartPtr<ZArray> list = scanner->serviceTypes();
  for (uint64_t index = 0; index < list->count(); ++index)
    types.push_back(zUTF8(list->objectAtIndexAs<ZString>(index).get()));
  return types;
}

TEST(LANBonjour, BrowsesTheAgentTypeOnlyWhileAgentConnectionsAreAllowed) {
  ZSmartPtr<ZNetScannerBonjour> allowed = CYNetScannerLocal::bonjourScanner();
  ASSERT_TRUE(allowed);
  EXPECT_EQ(typesOf(allowed.get()),
            (std::vector<std::string>{"_rfb._tcp", "_calyraagent._tcp", "_vela._tcp", "_vela._udp"}));
  CYGlobalPolicy::ScopedOverride denying(zNew<settings_test::DenyingPolicy>().get());
  ZSmartPtr<ZNetScannerBonjour> refused = CYNetScannerLocal::bonjourScanner();
  EXPECT_EQ(typesOf(refused.get()), (std::vector<std::string>{"_rfb._tcp", "_vela._tcp", "_vela._udp"}));
}

TEST(LANBonjour, TheUnifiedScannerKeepsOneBonjourMemberAcrossRebuilds) {
  ZSmartPtr<Owner> owner = zNew<Owner>();
  ZSmartPtr<CYNetScannerLocal> unified = scannerOf(CYNetScanner::kTypeUnified, owner.get());
  unified->setBoolForKey(false, zString(CYNetScannerLocal::kUnifiedUseLANKey).get());
  unified->rebuildNetScanner();
  // Held, so the second union cannot take the first one's freed address.
  const ZSmartPtr<ZNetScannerUnion> first = zCast<ZNetScannerUnion>(unified->netScanner());
  ASSERT_TRUE(first);
  ASSERT_EQ(first->scanners()->count(), 1u);
  ZSmartPtr<ZObject> bonjour = first->scanners()->objectAtIndex(0);
  EXPECT_TRUE(ZNetScanner::isBonjour(zCastBorrowed<ZNetScanner>(bonjour.get())));
  unified->rebuildNetScanner();
  auto* second = zCastBorrowed<ZNetScannerUnion>(unified->netScanner().get());
  ASSERT_TRUE(second);
  EXPECT_NE(first.get(), second);
  EXPECT_EQ(second->scanners()->objectAtIndexNoRetain(0), bonjour.get());
  // A Bonjour scanner is new at each rebuild.
  ZSmartPtr<CYNetScannerLocal> plain = scannerOf(CYNetScanner::kTypeBonjour, owner.get());
  plain->rebuildNetScanner();
  const ZSmartPtr<ZNetScanner> one = plain->netScanner();
  plain->rebuildNetScanner();
  EXPECT_NE(one.get(), plain->netScanner().get());
  EXPECT_TRUE(ZNetScanner::isBonjour(one.get()));
  unified->stop();
  plain->stop();
}

}  // namespace
