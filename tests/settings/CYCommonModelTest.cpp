#include "app/settings/CYCommonModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/settings/CYPSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::str;
using settings_test::textOf;

// How many instances of each test model exist and were ever made, so a test
// sees the chooser drop the models that refused.
struct Census {
  int alive = 0;
  int made = 0;
};

// A screen model that accepts one kind and builds a one-entry list naming
// itself and the record it was given.
template <const char* kName, const char* kKind>
class KindModel : public CYCommonModel {
 public:
  static constexpr const char* kClassName = kName;
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<KindModel, CYCommonModel>(this, name); }

  static Census census;
  static ZObject* make() { return new KindModel(); }

  KindModel() {
    ++census.alive;
    ++census.made;
  }
  ~KindModel() override { --census.alive; }

  bool isForKind(const ZString* kind, const ZDictionary*) override {
    return kind && kind->compareWithCString(kKind, kZStringEncodingUTF8) == 0;
  }
  ZSmartPtr<ZMutableArray> buildItems(const ZString*, const ZDictionary* options, CYSettingsModel* settings) override {
    ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
    std::string entry = std::string(kName) + " for " + textOf(settings->stringForKey(str("name").get()));
    if (options && options->boolForKey(str(CYSettingsModel::kOptionOnlySubmodel).get())) entry += ", only submodel";
    items->addObject(str(entry));
    return items;
  }
};
template <const char* kName, const char* kKind>
Census KindModel<kName, kKind>::census;

constexpr char kFirstName[] = "FirstTestModel";
constexpr char kFirstKind[] = "test.first";
constexpr char kSecondName[] = "SecondTestModel";
constexpr char kSecondKind[] = "test.second";
using FirstModel = KindModel<kFirstName, kFirstKind>;
using SecondModel = KindModel<kSecondName, kSecondKind>;

// Registered under the screen models' name by mistake: not a model at all.
class NotAModel : public ZObject {
 public:
  static constexpr char kClassName[] = "NotAModel";
  ZClassName className() const override { return kClassName; }
  static ZObject* make() { return new NotAModel(); }
};

// A model that accepts its kind and then has no list to give.
class NoListModel : public CYCommonModel {
 public:
  static constexpr char kClassName[] = "NoListModel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<NoListModel, CYCommonModel>(this, name); }
  static ZObject* make() { return new NoListModel(); }

  bool isForKind(const ZString* kind, const ZDictionary*) override {
    return kind && kind->compareWithCString("test.noList", kZStringEncodingUTF8) == 0;
  }
  ZSmartPtr<ZMutableArray> buildItems(const ZString*, const ZDictionary*, CYSettingsModel*) override { return nullptr; }
};

// Registered in the shared registry the way every edition's model is, before
// the program starts.
constexpr char kSharedName[] = "SharedTestModel";
constexpr char kSharedKind[] = "test.shared";
using SharedModel = KindModel<kSharedName, kSharedKind>;
ZClassRegistration<SharedModel> s_sharedModel(CYCommonModel::kClassName);

class CYCommonModelTest : public testing::Test {
 protected:
  void SetUp() override {
    FirstModel::census = {};
    SecondModel::census = {};
    m_registry->registerImplementation(NotAModel::kClassName, CYCommonModel::kClassName, &NotAModel::make, 1);
    m_registry->registerImplementation(FirstModel::kClassName, CYCommonModel::kClassName, &FirstModel::make, 1);
    m_registry->registerImplementation(NoListModel::kClassName, CYCommonModel::kClassName, &NoListModel::make, 1);
    m_registry->registerImplementation(SecondModel::kClassName, CYCommonModel::kClassName, &SecondModel::make, 1);
  }

  ZSmartPtr<RFBServerSettings> record(const char* name) {
    ZSmartPtr<RFBServerSettings> settings = RFBServerSettings::createWithDictionary(nullptr);
    settings->setObjectForKey(str(name).get(), str("name").get());
    return settings;
  }

  ZSmartPtr<ZClassFactory> m_registry = ZClassFactory::create();
};

// The registry's order is not the test's business: whichever model is asked
// first, only the one that accepted is still alive afterwards.
TEST_F(CYCommonModelTest, TheModelThatAcceptsTheKindIsChosenAndTheOthersAreReleased) {
  ZSmartPtr<CYCommonModel> second = CYCommonModel::modelForKind(str(kSecondKind).get(), nullptr, m_registry.get());
  ASSERT_TRUE(second);
  EXPECT_STREQ(second->className(), kSecondName);
  EXPECT_NE(second->castTo(CYSettingsModelBuilder::kClassName), nullptr);
  ZSmartPtr<CYCommonModel> first = CYCommonModel::modelForKind(str(kFirstKind).get(), nullptr, m_registry.get());
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->className(), kFirstName);

  EXPECT_EQ(FirstModel::census.alive, 1);
  EXPECT_EQ(SecondModel::census.alive, 1);
  EXPECT_GE(FirstModel::census.made + SecondModel::census.made, 3) << "one of them was asked and refused";
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(FirstModel::census.alive, 0);
  EXPECT_EQ(SecondModel::census.alive, 0);
}

TEST_F(CYCommonModelTest, NoModelForAnUnknownOrMissingKind) {
  for (const char* kind : {"settingsModelKind.unknown", "TEST.FIRST", ""}) {
    SCOPED_TRACE(kind);
    EXPECT_FALSE(CYCommonModel::modelForKind(str(kind).get(), nullptr, m_registry.get()));
  }
  EXPECT_FALSE(CYCommonModel::modelForKind(nullptr, nullptr, m_registry.get()));
  EXPECT_EQ(FirstModel::census.alive, 0);
  EXPECT_EQ(SecondModel::census.alive, 0);
  EXPECT_EQ(SecondModel::census.made, 4) << "every model is asked every time; none is cached";
}

TEST_F(CYCommonModelTest, ItemsComeFromTheChosenModelWhichIsDroppedAfterwards) {
  ZSmartPtr<ZDictionary> options =
      ZDictionary::createWithObjectForKey(ZNumber::trueNumber().get(), str(CYSettingsModel::kOptionOnlySubmodel).get());
  ZSmartPtr<RFBServerSettings> settings = record("Office");
  ZSmartPtr<ZMutableArray> items =
      CYCommonModel::itemsForSettings(str(kFirstKind).get(), options.get(), settings.get(), m_registry.get());
  ASSERT_TRUE(items);
  ASSERT_EQ(items->count(), 1u);
  EXPECT_EQ(textOf(items->objectAtIndexAs<ZString>(0)), "FirstTestModel for Office, only submodel");
  EXPECT_EQ(FirstModel::census.alive, 0);

  // Each request makes its own model.
  CYCommonModel::itemsForSettings(str(kFirstKind).get(), nullptr, settings.get(), m_registry.get());
  EXPECT_EQ(FirstModel::census.made, 2);
}

TEST_F(CYCommonModelTest, AKindNoModelTakesGivesAnEmptyListNeverNull) {
  ZSmartPtr<RFBServerSettings> settings = record("Office");
  for (const char* kind : {"settingsModelKind.unknown", "test.noList"}) {
    SCOPED_TRACE(kind);
    ZSmartPtr<ZMutableArray> items =
        CYCommonModel::itemsForSettings(str(kind).get(), nullptr, settings.get(), m_registry.get());
    ASSERT_TRUE(items);
    EXPECT_EQ(items->count(), 0u);
  }
  ZSmartPtr<ZMutableArray> none = CYCommonModel::itemsForSettings(nullptr, nullptr, settings.get(), m_registry.get());
  ASSERT_TRUE(none);
  EXPECT_EQ(none->count(), 0u);
}

TEST_F(CYCommonModelTest, ModelsRegisteredBeforeStartAreFoundInTheSharedRegistry) {
  ZSmartPtr<RFBServerSettings> settings = record("Lab");
  ZSmartPtr<ZMutableArray> items = CYCommonModel::itemsForSettings(str(kSharedKind).get(), nullptr, settings.get());
  ASSERT_EQ(items->count(), 1u);
  EXPECT_EQ(textOf(items->objectAtIndexAs<ZString>(0)), "SharedTestModel for Lab");
  EXPECT_EQ(SharedModel::census.alive, 0);

  // A computer record's own form is the chosen model's, for that record.
  ZSmartPtr<ZMutableArray> own = settings->buildItems(str(kSharedKind).get(), nullptr);
  ASSERT_EQ(own->count(), 1u);
  EXPECT_EQ(textOf(own->objectAtIndexAs<ZString>(0)), "SharedTestModel for Lab");

  // The test registry is not the shared one.
  EXPECT_FALSE(CYCommonModel::modelForKind(str(kFirstKind).get(), nullptr));
  EXPECT_EQ(CYCommonModel::itemsForSettings(str(kFirstKind).get(), nullptr, settings.get())->count(), 0u);
}

// --- Shared sections

// An entry of an item list as text: a key as itself, an item as its entries
// in key order, lists in brackets.
std::string described(ZObject* entry) {
  if (ZString* key = zCastBorrowed<ZString>(entry)) return textOf(key);
  if (ZArray* list = zCastBorrowed<ZArray>(entry)) {
    std::string out = "[";
    for (uint64_t i = 0; i < list->count(); ++i) out += (i ? ", " : "") + described(list->objectAtIndexNoRetain(i));
    return out + "]";
  }
  if (ZDictionary* item = zCastBorrowed<ZDictionary>(entry)) {
    std::vector<std::string> keys;
    ZDictionaryIterator iterator(item, true);
    while (ZSmartPtr<ZString> key = iterator.nextAs<ZString>()) keys.push_back(textOf(key));
    std::sort(keys.begin(), keys.end());
    std::string out = "{";
    for (const std::string& key : keys) {
      out += (out.size() > 1 ? ", " : "") + key + ": " + described(item->objectForKey(str(key).get()).get());
    }
    return out + "}";
  }
  return settings_test::render(entry);
}

std::vector<std::string> describedList(const ZArray* items) {
  std::vector<std::string> out;
  for (uint64_t i = 0; items && i < items->count(); ++i) out.push_back(described(items->objectAtIndexNoRetain(i)));
  return out;
}

using Lines = std::vector<std::string>;

ZSmartPtr<RFBServerSettings> computer(const char* type) {
  return RFBServerSettings::createWithType(str(type).get(), str("Office").get(), str("office.example").get(), nullptr);
}

void setString(CYSettingsModel* record, const char* key, const char* value) {
  record->setObjectForKey(str(value).get(), str(key).get());
}

void setFlag(CYSettingsModel* record, const char* key, bool value) { record->setBoolForKey(value, str(key).get()); }

// A display list of the combined entry and `displays` displays without modes.
ZSmartPtr<ZArray> bareDisplays(int displays) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (int i = 0; i <= displays; ++i) {
    list->addObject(ZDictionary::createWithObjectForKey(ZNumber::numberWithInt(i).get(), str("displayId").get()));
  }
  return list;
}

TEST(CYCommonModelKinds, LiveKinds) {
  struct Case {
    const char* kind;
    bool live;
  } cases[] = {
      {"settingsModelKind.iOSLive", true},
      {"settingsModelKind.AndroidLive", true},
      {"settingsModelKind.Live", true},
      {"settingsModelKind.iOS", false},
      {"settingsModelKind.Android", false},
      {"settingsModelKind.Desktop", false},
      {"settingsModelKind.tvOS", false},
      {"settingsModelKind.iOSlive", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(CYCommonModel::isLiveKind(str(c.kind).get()), c.live);
  }
  EXPECT_FALSE(CYCommonModel::isLiveKind(nullptr));
}

TEST(CYCommonModelSections, VNCCredentialsFollowTheSecurityType) {
  struct Case {
    int securityType;  // 0: none stored
    Lines items;
  } cases[] = {
      {0, {"securityType"}},
      {-1, {"securityType"}},
      {1, {"securityType"}},
      {2, {"securityType", "vncPassword"}},
      {30, {"securityType", "apple.username", "apple.password"}},
      {113, {"securityType", "ultra.username", "ultra.password"}},
      {259, {"securityType", "plain.username", "plain.password"}},
      {31, {"securityType"}},
      {262, {"securityType"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.securityType);
    ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
    if (c.securityType) record->setIntForKey(c.securityType, str("securityType").get());
    ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
    CYCommonModel::addVNCAuthItems(record.get(), items.get());
    EXPECT_EQ(describedList(items.get()), c.items);
  }
}

TEST(CYCommonModelSections, VNCOptionsByServerTypeAndKind) {
  constexpr char kIOS[] = "settingsModelKind.iOS";
  constexpr char kIOSLive[] = "settingsModelKind.iOSLive";
  constexpr char kAndroid[] = "settingsModelKind.Android";
  constexpr char kAndroidLive[] = "settingsModelKind.AndroidLive";
  struct Case {
    const char* name;
    const char* serverType;  // null: left at the record's default
    const char* kind;
    void (*prepare)(RFBServerSettings*);
    Lines items;
  } cases[] = {
      {"automatic server, editor",
       nullptr,
       kIOS,
       nullptr,
       {"serverType", "hostOS", "generic.preferredEncodings", "generic.preferredBpp", "hideLocalCursor"}},
      {"Android editor adds the keyboard rows",
       "realvnc",
       kAndroid,
       nullptr,
       {"serverType", "droid.keyboardType", "serverKeyboardLayout", "hostOS", "generic.preferredEncodings",
        "generic.preferredBpp", "hideLocalCursor"}},
      {"UltraVNC has no OS choice",
       "ultra",
       kIOS,
       nullptr,
       {"serverType", "generic.preferredEncodings", "generic.preferredBpp", "hideLocalCursor"}},
      {"x11vnc has no OS choice",
       "x11vnc",
       kIOS,
       nullptr,
       {"serverType", "generic.preferredEncodings", "generic.preferredBpp", "hideLocalCursor"}},
      {"Vine has no OS choice",
       "serverType.vine",
       kIOS,
       nullptr,
       {"serverType", "generic.preferredEncodings", "generic.preferredBpp", "hideLocalCursor"}},
      {"Apple, adaptive quality shows the depth",
       "apple",
       kIOS,
       nullptr,
       {"serverType", "apple.encryptionMode", "apple.keyboardModeSendClipboard", "apple.qualityLevel",
        "generic.preferredBpp", "apple.serverScalingEnabled", "hideLocalCursor"}},
      {"Apple, other quality hides the depth",
       "apple",
       kIOS,
       [](RFBServerSettings* r) { setString(r, "apple.qualityLevel", "apple.qualityLevelMedium"); },
       {"serverType", "apple.encryptionMode", "apple.keyboardModeSendClipboard", "apple.qualityLevel",
        "apple.serverScalingEnabled", "hideLocalCursor"}},
      {"Apple live, one display, clipboard sync available",
       "apple",
       kIOSLive,
       [](RFBServerSettings* r) {
         r->setDisplayList(bareDisplays(1).get());
         setFlag(r, "clipboard.isAutoSyncAvailable", true);
       },
       {"apple.keyboardModeSendClipboard", "apple.qualityLevel", "generic.preferredBpp", "apple.serverScalingEnabled",
        "clipboard.isAutoSyncEnabled", "hideLocalCursor"}},
      {"Apple live, two displays and display types",
       "apple",
       kIOSLive,
       [](RFBServerSettings* r) {
         r->setDisplayList(bareDisplays(2).get());
         setFlag(r, "apple.displayTypeSupported", true);
       },
       {"apple.keyboardModeSendClipboard", "apple.qualityLevel", "generic.preferredBpp", "apple.serverScalingEnabled",
        "apple.activeDisplayID", "apple.displayType", "hideLocalCursor"}},
      {"Apple live typing through the clipboard never syncs it",
       "apple",
       kIOSLive,
       [](RFBServerSettings* r) {
         setFlag(r, "clipboard.isAutoSyncAvailable", true);
         setFlag(r, "apple.keyboardModeSendClipboard", true);
       },
       {"apple.keyboardModeSendClipboard", "apple.qualityLevel", "generic.preferredBpp", "apple.serverScalingEnabled",
        "hideLocalCursor"}},
      {"other server live with clipboard sync",
       "realvnc",
       kAndroidLive,
       [](RFBServerSettings* r) {
         setFlag(r, "clipboard.isAutoSyncAvailable", true);
         setFlag(r, "apple.keyboardModeSendClipboard", true);
       },
       {"droid.keyboardType", "serverKeyboardLayout", "hostOS", "generic.preferredEncodings", "generic.preferredBpp",
        "clipboard.isAutoSyncEnabled", "hideLocalCursor"}},
      {"other server live without clipboard sync",
       "x11vnc",
       kIOSLive,
       nullptr,
       {"generic.preferredEncodings", "generic.preferredBpp", "hideLocalCursor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
    if (c.serverType) setString(record.get(), "serverType", c.serverType);
    if (c.prepare) c.prepare(record.get());
    ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
    CYCommonModel::addVNCItems(record.get(), items.get(), str(c.kind).get());
    EXPECT_EQ(describedList(items.get()), c.items);
  }
}

TEST(CYCommonModelSections, VNCOptionsNeedAVNCRecordAndAServerType) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  CYCommonModel::addVNCItems(computer(RFBServerSettings::kConnectionTypeRDP).get(), items.get(),
                             str("settingsModelKind.iOS").get());
  EXPECT_EQ(items->count(), 0u);

  // A plain record of the VNC type has no server type.
  ZSmartPtr<RFBServerSettings> plain = RFBServerSettings::createWithDictionary(nullptr);
  ASSERT_STREQ(plain->className(), RFBServerSettings::kClassName);
  CYCommonModel::addVNCItems(plain.get(), items.get(), str("settingsModelKind.Android").get());
  EXPECT_EQ(describedList(items.get()),
            (Lines{"serverType", "droid.keyboardType", "serverKeyboardLayout", "hideLocalCursor"}));
}

TEST(CYCommonModelSections, TunnelAndGatewayPickers) {
  const std::string sshHeader = "{sectionIconID: ssh, sectionLevel: n:0, type: sectionHeader, value: SSH Tunnel}";
  const std::string sshPicker = "{id: ssh.tunnelUID, type: sshServer}";
  const std::string sshDisabled = "{id: ssh.tunnelUID, isDisabled: b:true, type: sshServer}";
  const std::string sshHint =
      "{id: You can only use SSH tunnel if RD Gateway is disabled, type: hint, "
      "value: You can only use SSH tunnel if RD Gateway is disabled}";
  const std::string gatewayHeader = "{sectionLevel: n:0, type: sectionHeader, value: RD Gateway}";
  const std::string gatewayPicker = "{id: rdpTsg.UID, type: rdGatewayUID}";
  const std::string gatewayDisabled = "{id: rdpTsg.UID, isDisabled: b:true, type: rdGatewayUID}";
  const std::string gatewayHint =
      "{id: You can only use RD Gateway if SSH tunnel is disabled, type: hint, "
      "value: You can only use RD Gateway if SSH tunnel is disabled}";
  struct Case {
    bool disabled, withHeader, withHint;
    Lines ssh, gateway;
  } cases[] = {
      {false, true, true, {sshHeader, sshPicker}, {gatewayHeader, gatewayPicker}},
      {false, false, false, {sshPicker}, {gatewayPicker}},
      {true, true, true, {sshHeader, sshDisabled, sshHint}, {gatewayHeader, gatewayDisabled, gatewayHint}},
      {true, true, false, {sshHeader, sshDisabled}, {gatewayHeader, gatewayDisabled}},
      {true, false, true, {sshDisabled, sshHint}, {gatewayDisabled, gatewayHint}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.disabled << c.withHeader << c.withHint);
    ZSmartPtr<ZMutableArray> ssh = ZMutableArray::create();
    CYCommonModel::addSSHTunnelSection(ssh.get(), c.disabled, c.withHeader, c.withHint);
    EXPECT_EQ(describedList(ssh.get()), c.ssh);
    ZSmartPtr<ZMutableArray> gateway = ZMutableArray::create();
    CYCommonModel::addRDGatewaySection(gateway.get(), c.disabled, c.withHeader, c.withHint);
    EXPECT_EQ(describedList(gateway.get()), c.gateway);
  }
}

TEST(CYCommonModelSections, ATunnelAndAGatewayExcludeEachOther) {
  struct Case {
    bool tsgEnabled;
    const char* gatewayUID;
    bool useTunnel;
    const char* tunnelUID;
    bool sshDisabled, gatewayDisabled;
  } cases[] = {
      {false, nullptr, false, nullptr, false, false}, {true, nullptr, false, nullptr, true, false},
      {false, "GW-1", false, nullptr, true, false},   {false, nullptr, true, nullptr, false, true},
      {false, nullptr, false, "SSH-1", false, true},  {true, nullptr, true, nullptr, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tsgEnabled << (c.gatewayUID != nullptr) << c.useTunnel
                                    << (c.tunnelUID != nullptr));
    ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeRDP);
    setFlag(record.get(), "rdp.tsgEnabled", c.tsgEnabled);
    setFlag(record.get(), "ssh.useTunnel", c.useTunnel);
    if (c.gatewayUID) setString(record.get(), "rdpTsg.UID", c.gatewayUID);
    if (c.tunnelUID) setString(record.get(), "ssh.tunnelUID", c.tunnelUID);
    EXPECT_EQ(CYCommonModel::isSSHTunnelPickerDisabled(record.get()), c.sshDisabled);
    EXPECT_EQ(CYCommonModel::isRDGatewayPickerDisabled(record.get()), c.gatewayDisabled);
  }
}

TEST(CYCommonModelSections, AgentSectionByAgentKind) {
  const std::string machineUID =
      "{id: agent.machineUID, localizedTitle: Computer ID, promptValue: computer ID, type: string}";
  const std::string readOnlyMachineUID =
      "{id: agent.machineUID, isDisabled: b:true, localizedTitle: Computer ID, promptValue: computer ID, "
      "type: string}";
  struct Case {
    const char* agentKind;
    bool editable;
    Lines items;
  } cases[] = {
      {RFBServerSettings::kAgentNone, true, {"agent.useAgentKind"}},
      {RFBServerSettings::kAgentLocal, true, {"agent.useAgentKind", "address", "agent.port"}},
      {RFBServerSettings::kAgentCloud, true, {"agent.useAgentKind", machineUID}},
      {RFBServerSettings::kAgentCloud, false, {"agent.useAgentKind", readOnlyMachineUID}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.agentKind << c.editable);
    ZSmartPtr<RFBServerSettings> record = computer(RFBServerSettings::kConnectionTypeVNC);
    setString(record.get(), "agent.useAgentKind", c.agentKind);
    ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
    CYCommonModel::addAgentSection(record.get(), items.get(), c.editable);
    EXPECT_EQ(describedList(items.get()), c.items);
  }
}

TEST(CYCommonModelSections, VELATransportChoice) {
  ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
  CYCommonModel::addCYPProtocolItem(items.get());
  EXPECT_EQ(describedList(items.get()),
            (Lines{"{friendlyValues: [TCP, UDP], id: cyp.protocol, localizedTitle: Protocol, type: select, "
                   "values: [cyp.protocol.tcp, cyp.protocol.udp]}"}));
}

// --- Display modes

ZSmartPtr<ZDictionary> mode(int32_t id, int32_t physicalWidth, int32_t physicalHeight, int32_t logicalWidth,
                            int32_t logicalHeight, double scale, int32_t refreshRate, bool interlaced) {
  ZSmartPtr<ZMutableDictionary> entry = ZMutableDictionary::create();
  entry->setObjectForKey(ZNumber::numberWithInt(id), str("modeId"));
  entry->setObjectForKey(ZNumber::numberWithInt(physicalWidth), str("physicalWidth"));
  entry->setObjectForKey(ZNumber::numberWithInt(physicalHeight), str("physicalHeight"));
  entry->setObjectForKey(ZNumber::numberWithInt(logicalWidth), str("logicalWidth"));
  entry->setObjectForKey(ZNumber::numberWithInt(logicalHeight), str("logicalHeight"));
  entry->setObjectForKey(ZNumber::numberWithDouble(scale), str("scale"));
  entry->setObjectForKey(ZNumber::numberWithInt(refreshRate), str("refreshRate"));
  entry->setObjectForKey(ZNumber::numberWithBool(interlaced), str("interlaced"));
  return entry;
}

// A plain mode: the same physical and logical size at scale 1.
ZSmartPtr<ZDictionary> plainMode(int32_t id, int32_t width, int32_t height, int32_t refreshRate = 60,
                                 bool interlaced = false) {
  return mode(id, width, height, width, height, 1.0, refreshRate, interlaced);
}

TEST(CYCommonModelDisplayModes, Labels) {
  struct Case {
    ZSmartPtr<ZDictionary> mode;
    bool allowRetina;
    const char* label;
  } cases[] = {
      {mode(1, 3840, 2160, 1920, 1080, 2.0, 60, false), true, "1920x1080 Retina (3840x2160)"},
      {mode(1, 3840, 2160, 1920, 1080, 2.0, 60, false), false, "1080p"},
      {mode(1, 2880, 1800, 1920, 1200, 1.5, 60, false), true, "1920x1200"},
      {mode(1, 2880, 1800, 1440, 900, 1.6, 60, false), true, "1440x900 Retina (2880x1800)"},
      {plainMode(1, 1920, 1080, 60, true), false, "1080i"},
      {plainMode(1, 1280, 720), true, "720p"},
      {plainMode(1, 1280, 720, 30, true), false, "720i"},
      {plainMode(1, 1280, 1024), false, "1280x1024"},
      {plainMode(1, 1280, 1024, 60, true), false, "1280x1024"},
      {ZDictionary::create(), true, "0x0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(textOf(CYCommonModel::displayModeTitle(c.mode.get(), c.allowRetina)), c.label);
  }
}

TEST(CYCommonModelDisplayModes, Order) {
  struct Case {
    const char* rule;
    ZSmartPtr<ZDictionary> first, second;  // first comes first
  } cases[] = {
      {"larger scale", mode(1, 1280, 800, 640, 400, 2.0, 60, false), mode(2, 2560, 1600, 2560, 1600, 1.0, 60, false)},
      {"larger physical width", plainMode(1, 1920, 1080), plainMode(2, 1680, 1200)},
      {"larger physical height", plainMode(1, 1920, 1200), plainMode(2, 1920, 1080)},
      {"higher refresh rate", plainMode(1, 1920, 1080, 60), plainMode(2, 1920, 1080, 30)},
      {"progressive before interlaced", plainMode(1, 1920, 1080, 60, false), plainMode(2, 1920, 1080, 60, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(CYCommonModel::displayModeCompare(c.first.get(), c.second.get()), -1);
    EXPECT_EQ(CYCommonModel::displayModeCompare(c.second.get(), c.first.get()), 1);
  }
  EXPECT_EQ(CYCommonModel::displayModeCompare(plainMode(1, 800, 600).get(), plainMode(2, 800, 600).get()), 0)
      << "the id plays no part";
}

class CYCommonModelDisplayModeItem : public testing::Test {
 protected:
  // A VELA record whose displays each offer the given modes.
  ZSmartPtr<CYPSettings> velaRecord(const std::vector<ZSmartPtr<ZArray>>& displays, const char* hostOS) {
    ZSmartPtr<CYPSettings> record = zCast<CYPSettings>(computer(RFBServerSettings::kConnectionTypeCYP));
    ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
    list->addObject(ZDictionary::createWithObjectForKey(ZNumber::numberWithUnsignedInt(CYPSettings::kAllDisplays).get(),
                                                        str("displayId").get()));
    int32_t id = 1;
    for (const ZSmartPtr<ZArray>& modes : displays) {
      ZSmartPtr<ZMutableDictionary> display = ZMutableDictionary::create();
      display->setObjectForKey(ZNumber::numberWithInt(id++), str("displayId"));
      display->setObjectForKey(modes, str("modes"));
      list->addObject(display);
    }
    record->setDisplayList(list.get());
    record->setHostOS(str(hostOS).get());
    return record;
  }

  std::string item(CYSettingsModel* record, const char* modeKey) {
    ZSmartPtr<ZMutableArray> items = ZMutableArray::create();
    CYCommonModel::addCYPDisplayModeItem(str(modeKey).get(), record, items.get());
    EXPECT_EQ(items->count(), 1u);
    return items->count() ? described(items->objectAtIndexNoRetain(0)) : "";
  }

  static ZSmartPtr<ZArray> modes(std::initializer_list<ZSmartPtr<ZDictionary>> list) {
    ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
    for (const ZSmartPtr<ZDictionary>& entry : list) array->addObject(entry);
    return array;
  }
};

TEST_F(CYCommonModelDisplayModeItem, OneDisplayListsItsModesBestFirst) {
  ZSmartPtr<CYPSettings> record = velaRecord(
      {modes({plainMode(7, 1280, 720), mode(8, 3840, 2160, 1920, 1080, 2.0, 60, false), plainMode(9, 1920, 1080)})},
      "macosx");
  EXPECT_EQ(item(record.get(), "cyp.display0ModeID"),
            "{friendlyValues: [1920x1080 Retina (3840x2160), 1080p, 720p], id: cyp.display0ModeID, "
            "localizedTitle: Display Resolution, type: select, values: [n:8, n:9, n:7]}");
}

TEST_F(CYCommonModelDisplayModeItem, TwoDisplaysAreNumberedFromOne) {
  ZSmartPtr<CYPSettings> record =
      velaRecord({modes({plainMode(1, 1920, 1080)}),
                  modes({plainMode(2, 1280, 720, 30, true), mode(3, 3840, 2160, 1920, 1080, 2.0, 60, false)})},
                 "windows");
  EXPECT_EQ(item(record.get(), "cyp.display1ModeID"),
            "{friendlyValues: [1080p, 720i], id: cyp.display1ModeID, localizedTitle: Display 2 Resolution, "
            "type: select, values: [n:3, n:2]}");
  EXPECT_EQ(item(record.get(), "cyp.display0ModeID"),
            "{friendlyValues: [1080p], id: cyp.display0ModeID, localizedTitle: Display 1 Resolution, "
            "type: select, values: [n:1]}");
}

TEST_F(CYCommonModelDisplayModeItem, AKeyWithoutItsDisplayStillGivesAnEmptyChoice) {
  ZSmartPtr<CYPSettings> record = velaRecord({modes({plainMode(1, 1920, 1080)})}, "windows");
  EXPECT_EQ(item(record.get(), "cyp.display3ModeID"),
            "{friendlyValues: [], id: cyp.display3ModeID, localizedTitle: Display Resolution, type: select, "
            "values: []}");
  ZSmartPtr<RFBServerSettings> noList = computer(RFBServerSettings::kConnectionTypeCYP);
  EXPECT_EQ(item(noList.get(), "cyp.display0ModeID"),
            "{friendlyValues: [], id: cyp.display0ModeID, localizedTitle: Display Resolution, type: select, "
            "values: []}");
}

// The session's modes come from the remote computer: an entry without an id,
// or no dictionary at all, is left out so values and labels stay paired.
TEST_F(CYCommonModelDisplayModeItem, ModesWithoutAnIdAreLeftOut) {
  ZSmartPtr<ZMutableDictionary> noId = zCast<ZMutableDictionary>(plainMode(5, 1920, 1080)->mutableCopy());
  noId->removeObjectForKey(str("modeId").get());
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  list->addObject(plainMode(1, 800, 600));
  list->addObject(noId);
  list->addObject(str("not a mode"));
  list->addObject(plainMode(2, 1280, 720));
  ZSmartPtr<CYPSettings> record = velaRecord({list}, "windows");
  EXPECT_EQ(item(record.get(), "cyp.display0ModeID"),
            "{friendlyValues: [720p, 800x600], id: cyp.display0ModeID, localizedTitle: Display Resolution, "
            "type: select, values: [n:2, n:1]}");
}

// The session writes the display list from its own thread while a screen is
// built on the main thread: building only reads it, whether the modes can
// change or not.
TEST_F(CYCommonModelDisplayModeItem, BuildingLeavesTheRecordAsItWas) {
  ZSmartPtr<ZMutableArray> mutableModes = ZMutableArray::create();
  mutableModes->addObject(plainMode(1, 800, 600));
  mutableModes->addObject(plainMode(2, 1920, 1080));
  ZSmartPtr<ZArray> fixedModes = ZArray::createWithObjects(plainMode(3, 1024, 768), plainMode(4, 1280, 1024));
  ZSmartPtr<CYPSettings> record = velaRecord({mutableModes, fixedModes}, "windows");
  ZSmartPtr<ZMutableDictionary> before = zCast<ZMutableDictionary>(record->rawDictionary()->mutableCopy());

  item(record.get(), "cyp.display0ModeID");
  item(record.get(), "cyp.display1ModeID");

  EXPECT_TRUE(record->rawDictionary()->isEqual(before.get()));
  EXPECT_EQ(described(mutableModes.get()), described(modes({plainMode(1, 800, 600), plainMode(2, 1920, 1080)}).get()))
      << "the record's own modes keep their order";
}

}  // namespace
