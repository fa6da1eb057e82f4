#include "app/settings/RFBSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "tests/support/FakeKeychain.h"
#include "tests/settings/ServerListHarness.h"
#include "tests/settings/SettingsTestSupport.h"

namespace {

using settings_test::render;
using settings_test::str;
using settings_test::textOf;

using Values = std::vector<std::pair<const char*, ZSmartPtr<ZObject>>>;

ZSmartPtr<ZObject> num(int32_t value) { return ZNumber::numberWithInt(value); }
ZSmartPtr<ZObject> yes() { return ZNumber::trueNumber(); }
ZSmartPtr<ZObject> no() { return ZNumber::falseNumber(); }
ZSmartPtr<ZObject> text(const char* value) { return str(value); }
ZSmartPtr<ZObject> list(std::vector<ZSmartPtr<ZObject>> items) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  for (const ZSmartPtr<ZObject>& item : items) array->addObject(item);
  return array;
}
ZSmartPtr<ZObject> encoding(ZSmartPtr<ZObject> first, ZSmartPtr<ZObject> enabled) { return list({first, enabled}); }

// A value as text; lists as "[a, b]" of their rendered elements.
std::string show(ZObject* value) {
  if (!value) return "(null)";
  if (ZArray* array = zCastBorrowed<ZArray>(value)) {
    std::string shown = "[";
    for (uint64_t index = 0; index < array->count(); ++index) {
      if (index) shown += ", ";
      shown += show(array->objectAtIndex(index).get());
    }
    return shown + "]";
  }
  return render(value);
}
std::string show(const ZSmartPtr<ZObject>& value) { return show(value.get()); }

// A VNC record made the way the server list makes one, from a dictionary of
// "connectionType" "connectionTypeVNC" and the values.
ZSmartPtr<RFBSettings> vncRecord(const Values& values = {}) {
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  settings->setObjectForKey(str("connectionTypeVNC"), str("connectionType"));
  for (const auto& [key, value] : values) settings->setObjectForKey(value.get(), str(key).get());
  return zCast<RFBSettings>(RFBServerSettings::createWithDictionary(settings.get()));
}

// The record's own dictionary entry, without defaults or conversions.
std::string stored(RFBServerSettings* record, const char* key) {
  return show(record->rawDictionary()->objectForKey(str(key).get()));
}

std::string lookup(RFBServerSettings* record, const char* key) { return show(record->objectForKey(str(key).get())); }

// --- The class and its registration

TEST(RFBSettingsTest, IsTheRegisteredRecordOfVNCAndOfNoOtherType) {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  const uint64_t count = registry->implementationCount(kZClassFactoryByPointer, RFBServerSettings::kClassName);
  int found = 0;
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<RFBServerSettings> record = RFBServerSettings::implementationAt(index);
    if (record && std::string(record->className()) == RFBSettings::kClassName) ++found;
  }
  EXPECT_EQ(found, 1);

  ZSmartPtr<RFBSettings> record = zNew<RFBSettings>();
  const struct {
    const char* type;
    bool accepted;
  } cases[] = {
      {"connectionTypeVNC", true},  {nullptr, false},
      {"connectionTypeRDP", false}, {"connectionTypeCYP", false},
      {"connectionTypeSSH", false}, {"connectionTypeVNC ", false},
      {"connectiontypevnc", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "(null)");
    EXPECT_EQ(record->canHandle(c.type ? str(c.type).get() : nullptr), c.accepted);
  }
  // Every class of its chain answers the cast.
  EXPECT_TRUE(zCastBorrowed<RFBSettings>(record.get()));
  EXPECT_TRUE(zCastBorrowed<CYCommonSettings>(record.get()));
  EXPECT_TRUE(zCastBorrowed<CYSettingsModel>(record.get()));
  EXPECT_TRUE(zCastBorrowed<RFBServerSettings>(record.get()));
  EXPECT_TRUE(zCastBorrowed<CYSettingsModelBuilder>(record.get()));
}

TEST(RFBSettingsTest, TheFactoriesMakeVNCRecordsOfThisClass) {
  ZSmartPtr<RFBSettings> fromDictionary = vncRecord();
  ASSERT_TRUE(fromDictionary);
  ZSmartPtr<RFBServerSettings> fromType = RFBServerSettings::createWithType(
      str("connectionTypeVNC").get(), str("Mac").get(), str("mac.local").get(), nullptr);
  EXPECT_STREQ(fromType->className(), RFBSettings::kClassName);
  // A copy of a plain record is a VNC record: the defaults wrote its type.
  ZSmartPtr<RFBServerSettings> plain = RFBServerSettings::createWithDictionary(ZMutableDictionary::create().get());
  EXPECT_STREQ(plain->className(), RFBServerSettings::kClassName);
  EXPECT_STREQ(zCast<RFBServerSettings>(plain->copy())->className(), RFBSettings::kClassName);
}

// The encodings a user chooses by name, by their numbers on the wire: Ultra
// is named though nothing decodes it; Raw, CopyRect and the Apple kinds have
// no name.
TEST(RFBSettingsTest, NamesTheChosenEncodingsBothWays) {
  const std::pair<const char*, int32_t> named[] = {{"RRE", 2},   {"CoRRE", 4},   {"Hextile", 5}, {"Zlib", 6},
                                                   {"Tight", 7}, {"ZlibHex", 8}, {"Ultra", 9},   {"ZRLE", 16}};
  for (const auto& [name, number] : named) {
    SCOPED_TRACE(name);
    ZSmartPtr<ZString> shown = RFBSettings::encodingName(number);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isEqual(str(name).get()));
    EXPECT_EQ(RFBSettings::encodingNumber(str(name).get()), number);
  }
  for (const int32_t unnamed : {0, 1, 3, 1000, 1011, -239}) EXPECT_FALSE(RFBSettings::encodingName(unnamed)) << unnamed;
  EXPECT_EQ(RFBSettings::encodingNumber(str("Raw").get()), -1);
  EXPECT_EQ(RFBSettings::encodingNumber(str("MVS").get()), -1);
}

// --- Defaults

enum class Kind { kBool, kInt32, kUInt32, kString, kList };

struct DefaultRow {
  const char* key;
  Kind kind;
  const char* value;  // as show() renders it
};

// The protocol's defaults, with the kind of number each is.
const DefaultRow kDefaultRows[] = {
    {"clipboard.isAutoSyncEnabled", Kind::kBool, "b:true"},
    {"securityType", Kind::kInt32, "n:-1"},
    {"apple.serverScalingEnabled", Kind::kBool, "b:true"},
    {"apple.qualityLevel", Kind::kString, "apple.qualityLevelHigh"},
    {"apple.activeDisplayID", Kind::kUInt32, "n:4294967295"},
    {"generic.preferredBpp", Kind::kInt32, "n:16"},
    {"generic.preferredEncodings", Kind::kList,
     "[[Zlib, b:true], [ZRLE, b:true], [ZlibHex, b:true], [Tight, b:true], [Hextile, b:true], [CoRRE, b:true], "
     "[RRE, b:true]]"},
    {"serverType", Kind::kString, "serverType.auto"},
    {"vnc.keyboardMode", Kind::kString, "vnc.keyboardModeUnicode"},
    {"vnc.keyboardType", Kind::kString, "vnc.keyboardTypeANSI"},
    {"wantsCursorBitmap", Kind::kBool, "b:true"},
    {"wantsCursorPosition", Kind::kBool, "b:true"},
    {"apple.autoUpdateFramebuffer", Kind::kBool, "b:true"},
    {"apple.keyboardModeSendClipboard", Kind::kBool, "b:false"},
    {"apple.displayType", Kind::kString, "apple.hardwareDisplay"},
    {"apple.encryptionMode", Kind::kString, "apple.encryptionMode.passwordsAndKeys"},
    {"needStoreAuth", Kind::kBool, "b:true"},
};

bool hasKind(ZObject* value, Kind kind) {
  ZNumber* number = zCastBorrowed<ZNumber>(value);
  switch (kind) {
    case Kind::kBool: return number && number->type() == kZNumberBool;
    case Kind::kInt32: return number && number->type() == kZNumberInt32;
    case Kind::kUInt32: return number && number->type() == kZNumberUInt32;
    case Kind::kString: return zCastBorrowed<ZString>(value) != nullptr;
    case Kind::kList: return zCastBorrowed<ZArray>(value) != nullptr;
  }
  return false;
}

TEST(RFBSettingsTest, EveryDefaultIsAnsweredByTheLookupAndNeverWritten) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  ASSERT_TRUE(record);
  // Writing through setObjectForKey runs the defaults again; still none of
  // these reaches the dictionary.
  record->setObjectForKey(str("Mac").get(), str("name").get());
  for (const DefaultRow& row : kDefaultRows) {
    SCOPED_TRACE(row.key);
    ZSmartPtr<ZObject> value = record->objectForKey(str(row.key).get());
    EXPECT_EQ(show(value), row.value);
    EXPECT_TRUE(hasKind(value.get(), row.kind));
    EXPECT_EQ(stored(record.get(), row.key), "(null)");
    EXPECT_FALSE(record->syncedValues()->objectForKey(str(row.key).get()));
    EXPECT_FALSE(record->localValues()->objectForKey(str(row.key).get()));
  }
}

TEST(RFBSettingsTest, ANewRecordAnswersTheVNCDefaultsThroughItsAccessors) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->port(), 5900);
  EXPECT_EQ(record->securityType(), -1);
  EXPECT_TRUE(record->hasSecurityType());
  EXPECT_EQ(textOf(record->serverType()), "serverType.auto");
  EXPECT_EQ(show(record->preferredBpp()), "n:16");
  EXPECT_EQ(show(record->preferredEncodings()), show(record->objectForKey(str("generic.preferredEncodings").get())));
  EXPECT_EQ(textOf(record->appleQualityLevel()), "apple.qualityLevelHigh");
  EXPECT_EQ(record->activeDisplayID(), 4294967295u);
  EXPECT_TRUE(record->isClipboardAutoSyncEnabled());
  EXPECT_FALSE(record->isClipboardAutoSyncAvailable());
  EXPECT_TRUE(record->needStoreAuth());
  EXPECT_TRUE(record->wantsCursorBitmap());
  EXPECT_TRUE(record->wantsCursorPosition());
  EXPECT_TRUE(record->appleAutoUpdateFramebuffer());
  EXPECT_TRUE(record->appleServerScalingEnabled());
  EXPECT_FALSE(record->appleKeyboardModeSendClipboard());
  EXPECT_EQ(textOf(record->keyboardMode()), "vnc.keyboardModeUnicode");
  EXPECT_EQ(textOf(record->appleDisplayType()), "apple.hardwareDisplay");
  EXPECT_EQ(textOf(record->appleEncryptionMode()), "apple.encryptionMode.passwordsAndKeys");
  // The common defaults are the record's own, written on creation.
  EXPECT_EQ(stored(record.get(), "hostOS"), "other");
  EXPECT_EQ(stored(record.get(), "serverKeyboardLayout"), "en-US");
}

TEST(RFBSettingsTest, TheDefaultEncodingListIsNumbersAndNewAtEveryAsk) {
  ZSmartPtr<RFBSettings> record = zNew<RFBSettings>();
  ZSmartPtr<ZObject> first = record->defaultValueForKey(str("generic.preferredEncodings").get());
  ZSmartPtr<ZObject> second = record->defaultValueForKey(str("generic.preferredEncodings").get());
  EXPECT_EQ(show(first),
            "[[n:6, b:true], [n:16, b:true], [n:8, b:true], [n:7, b:true], [n:5, b:true], [n:4, b:true], "
            "[n:2, b:true]]");
  EXPECT_NE(first.get(), second.get());
  // Keys without a VNC default, common keys included, have none here.
  for (const char* key : {"port", "ard.port", "hostOS", "serverKeyboardLayout", "vncPassword", "apple.display.list"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(record->defaultValueForKey(str(key).get()));
  }
}

// --- Key lists

TEST(RFBSettingsTest, TheProtocolKeyListsAreTheVNCKeysInOrder) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  ASSERT_TRUE(record);
  ZSmartPtr<ZMutableArray> synced = ZMutableArray::create();
  record->addSyncedKeys(synced.get());
  EXPECT_EQ(show(synced),
            "[port, ard.port, securityType, serverType, hostOS, vnc.keyboardMode, apple.keyboardModeSendClipboard, "
            "apple.autoUpdateFramebuffer, droid.keyboardType, serverKeyboardLayout, wantsCursorBitmap, "
            "wantsCursorPosition]");
  // Appended to what the list already holds.
  ZSmartPtr<ZMutableArray> local = ZMutableArray::createWithObject(str("before").get());
  record->addLocalKeys(local.get());
  EXPECT_EQ(show(local),
            "[before, generic.preferredEncodings, generic.preferredBpp, apple.qualityLevel, "
            "apple.serverScalingEnabled, apple.encryptionMode, vnc.keyboardType, apple.activeDisplayID]");
  EXPECT_EQ(show(record->secretKeys()),
            "[ssh.tunnelPassword, ssh.tunnelPublicKeyPassphrase, vncPassword, apple.username, apple.password, "
            "ultra.username, ultra.password, plain.username, plain.password]");
}

// --- Encodings

TEST(RFBSettingsTest, EncodingNamesAndNumbersFollowTheTable) {
  const struct {
    int32_t number;
    const char* name;
  } table[] = {{2, "RRE"},   {4, "CoRRE"},   {5, "Hextile"}, {6, "Zlib"},
               {7, "Tight"}, {8, "ZlibHex"}, {9, "Ultra"},   {16, "ZRLE"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(textOf(RFBSettings::encodingName(row.number)), row.name);
    EXPECT_EQ(RFBSettings::encodingNumber(str(row.name).get()), row.number);
  }
  for (int32_t number : {-1, 0, 1, 3, 10, 15, 17, 0x7FFFFFFF}) {
    SCOPED_TRACE(number);
    EXPECT_FALSE(RFBSettings::encodingName(number));
  }
  for (const char* name : {"zrle", "ZRLE ", "", "Raw", "CopyRect"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RFBSettings::encodingNumber(str(name).get()), -1);
  }
  EXPECT_EQ(RFBSettings::encodingNumber(nullptr), -1);
}

TEST(RFBSettingsTest, EncodingsAreStoredAsNumbersAndShownAsNames) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->setObjectForKey(list({encoding(text("ZRLE"), yes()), encoding(text("Tight"), no())}).get(),
                                    str("generic.preferredEncodings").get()),
            0);
  EXPECT_EQ(stored(record.get(), "generic.preferredEncodings"), "[[n:16, b:true], [n:7, b:false]]");
  EXPECT_EQ(lookup(record.get(), "generic.preferredEncodings"), "[[ZRLE, b:true], [Tight, b:false]]");
  // A name outside the table is stored as -1, which has no name to show.
  record->setPreferredEncodings(zCast<ZArray>(list({encoding(text("Raw"), yes()), encoding(text("RRE"), no())})).get());
  EXPECT_EQ(stored(record.get(), "generic.preferredEncodings"), "[[n:-1, b:true], [n:2, b:false]]");
  EXPECT_EQ(show(record->preferredEncodings()), "[[RRE, b:false]]");
  // Null removes the list; the default is shown again.
  record->setPreferredEncodings(nullptr);
  EXPECT_EQ(stored(record.get(), "generic.preferredEncodings"), "(null)");
  EXPECT_EQ(show(record->preferredEncodings()).substr(0, 16), "[[Zlib, b:true],");
}

TEST(RFBSettingsTest, StoredEncodingsThatAreNoNamedPairsAreLeftOut) {
  const struct {
    const char* what;
    ZSmartPtr<ZObject> stored;
    const char* shown;
  } cases[] = {
      {"known pairs", list({encoding(num(16), yes()), encoding(num(2), no())}), "[[ZRLE, b:true], [RRE, b:false]]"},
      {"unknown numbers", list({encoding(num(-1), yes()), encoding(num(99), yes()), encoding(num(5), yes())}),
       "[[Hextile, b:true]]"},
      {"no pairs", list({text("Zlib"), list({num(6)}), list({num(6), yes(), yes()}), encoding(num(7), yes())}),
       "[[Tight, b:true]]"},
      {"names where numbers belong", list({encoding(text("ZRLE"), yes()), encoding(num(8), no())}),
       "[[ZlibHex, b:false]]"},
      {"no number as the flag", list({encoding(num(6), text("yes")), encoding(num(4), num(1))}), "[[CoRRE, n:1]]"},
      {"an empty list", list({}), "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RFBSettings> record = vncRecord({{"generic.preferredEncodings", c.stored}});
    ASSERT_TRUE(record);
    EXPECT_EQ(lookup(record.get(), "generic.preferredEncodings"), c.shown);
  }
  // A stored value that is no list at all counts as none.
  ZSmartPtr<RFBSettings> record = vncRecord({{"generic.preferredEncodings", text("ZRLE")}});
  ASSERT_TRUE(record);
  EXPECT_EQ(lookup(record.get(), "generic.preferredEncodings").substr(0, 16), "[[Zlib, b:true],");
}

TEST(RFBSettingsTest, StoringSomethingOtherThanAListOfPairsKeepsOnlyThePairs) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  ASSERT_TRUE(record);
  record->setObjectForKey(list({text("ZRLE"), encoding(text("Zlib"), yes()), list({text("RRE")})}).get(),
                          str("generic.preferredEncodings").get());
  EXPECT_EQ(stored(record.get(), "generic.preferredEncodings"), "[[n:6, b:true]]");
  // Anything but a list, null included, removes the key.
  record->setObjectForKey(str("ZRLE").get(), str("generic.preferredEncodings").get());
  EXPECT_EQ(stored(record.get(), "generic.preferredEncodings"), "(null)");
}

// --- Colour depth

TEST(RFBSettingsTest, OnlyDepthsOf8And16And32AreStored) {
  const struct {
    ZSmartPtr<ZObject> value;
    const char* stored;
    const char* read;
  } cases[] = {
      {num(8), "n:8", "n:8"},      {num(16), "n:16", "n:16"},
      {num(32), "n:32", "n:32"},   {num(24), "(null)", "n:16"},
      {num(0), "(null)", "n:16"},  {num(-8), "(null)", "n:16"},
      {num(15), "(null)", "n:16"}, {text("32"), "(null)", "n:16"},
      {nullptr, "(null)", "n:16"}, {ZNumber::numberWithLongLong(32), "n:32", "n:32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.value));
    ZSmartPtr<RFBSettings> record = vncRecord({{"generic.preferredBpp", num(32)}});
    ASSERT_TRUE(record);
    record->setObjectForKey(c.value.get(), str("generic.preferredBpp").get());
    EXPECT_EQ(stored(record.get(), "generic.preferredBpp"), c.stored);
    EXPECT_EQ(show(record->preferredBpp()), c.read);
  }
}

TEST(RFBSettingsTest, AnAppleServerNeverKeepsADepthOf8) {
  // Set on an Apple server.
  ZSmartPtr<RFBSettings> apple = vncRecord({{"serverType", text("apple")}});
  ASSERT_TRUE(apple);
  apple->setPreferredBpp(ZNumber::numberWithInt(8).get());
  EXPECT_EQ(stored(apple.get(), "generic.preferredBpp"), "n:16");
  // A server that turns out to be an Apple one.
  ZSmartPtr<RFBSettings> learnt = vncRecord({{"generic.preferredBpp", num(8)}});
  ASSERT_TRUE(learnt);
  EXPECT_EQ(show(learnt->preferredBpp()), "n:8");
  learnt->setServerType(str("apple").get());
  EXPECT_EQ(stored(learnt.get(), "generic.preferredBpp"), "n:16");
  // Any other server keeps 8.
  ZSmartPtr<RFBSettings> other = vncRecord({{"serverType", text("realvnc")}});
  ASSERT_TRUE(other);
  other->setPreferredBpp(ZNumber::numberWithInt(8).get());
  EXPECT_EQ(stored(other.get(), "generic.preferredBpp"), "n:8");
}

TEST(RFBSettingsTest, AnAppleServerRead8BitsFromTheDeviceLocalPartAs16) {
  // The synced part says Apple, this device's part still holds 8 from before.
  ZSmartPtr<RFBSettings> record = vncRecord({{"serverType", text("apple")}, {"generic.preferredBpp", num(8)}});
  ASSERT_TRUE(record);
  EXPECT_EQ(show(record->preferredBpp()), "n:16");
  EXPECT_EQ(record->intForKey(str("generic.preferredBpp").get()), 16);
  // The next change through setObjectForKey writes it down.
  record->setObjectForKey(str("Mac").get(), str("name").get());
  EXPECT_EQ(stored(record.get(), "generic.preferredBpp"), "n:16");
}

// --- Server type and host OS

TEST(RFBSettingsTest, AServerTypeThatNamesAnOperatingSystemSetsTheHostOS) {
  const struct {
    ZSmartPtr<ZObject> serverType;
    const char* storedType;
    const char* hostOS;
  } cases[] = {
      {text("x11vnc"), "x11vnc", "linux"},
      {text("apple"), "apple", "macosx"},
      {text("serverType.vine"), "serverType.vine", "macosx"},
      {text("realvnc"), "realvnc", "windows"},
      {text("ultra"), "ultra", "windows"},
      {text("serverType.auto"), "serverType.auto", "windows"},
      {text("X11VNC"), "X11VNC", "windows"},
      {num(1), "(null)", "windows"},
      {nullptr, "(null)", "windows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.serverType));
    ZSmartPtr<RFBSettings> record = vncRecord({{"serverType", text("other")}, {"hostOS", text("windows")}});
    ASSERT_TRUE(record);
    record->setObjectForKey(c.serverType.get(), str("serverType").get());
    EXPECT_EQ(stored(record.get(), "serverType"), c.storedType);
    EXPECT_EQ(stored(record.get(), "hostOS"), c.hostOS);
    EXPECT_EQ(textOf(record->hostOS()), c.hostOS);
  }
}

TEST(RFBSettingsTest, TheDisplayNameIsScreenSharingOnlyForAnAppleServer) {
  ZSmartPtr<RFBSettings> record = vncRecord({{"hostOS", text("macosx")}});
  ASSERT_TRUE(record);
  EXPECT_EQ(textOf(record->displayName()), "VNC");
  EXPECT_FALSE(record->isAppleServer());
  record->setServerType(str("apple").get());
  EXPECT_EQ(textOf(record->displayName()), "Screen Sharing");
  EXPECT_TRUE(record->isAppleServer());
  EXPECT_TRUE(record->isModernAppleServer());
  record->setAppleServer10_4(true);
  EXPECT_FALSE(record->isModernAppleServer());
  // An Apple server type under another connection type is no Apple server.
  ZSmartPtr<ZMutableDictionary> overrides = ZMutableDictionary::create();
  overrides->setObjectForKey(str("connectionTypeRDP"), str("connectionType"));
  overrides->setObjectForKey(str("apple"), str("serverType"));
  ZSmartPtr<RFBServerSettings> mixed =
      RFBServerSettings::createWithDictionary(vncRecord()->rawDictionary().get(), overrides.get());
  ASSERT_STREQ(mixed->className(), RFBSettings::kClassName);
  EXPECT_FALSE(zCast<RFBSettings>(mixed)->isAppleServer());
  EXPECT_EQ(textOf(mixed->displayName()), "VNC");
}

// --- Credentials by security type

using settings_test::Entries;
using settings_test::entriesOf;

const Values kAllCredentials = {
    {"vncPassword", text("v-pass")},        {"apple.username", text("apple-user")},
    {"apple.password", text("apple-pass")}, {"ultra.username", text("ultra-user")},
    {"ultra.password", text("ultra-pass")}, {"plain.username", text("plain-user")},
    {"plain.password", text("plain-pass")},
};

// The record's credentials as they stand in its dictionary.
Entries credentialsOf(RFBServerSettings* record) {
  Entries credentials;
  ZSmartPtr<ZMutableDictionary> dictionary = record->rawDictionary();
  for (const auto& [key, value] : kAllCredentials) {
    if (ZSmartPtr<ZObject> present = dictionary->objectForKey(str(key).get())) credentials[key] = render(present.get());
  }
  return credentials;
}

Values withType(int32_t securityType, Values values) {
  if (securityType >= 0) values.emplace_back("securityType", num(securityType));
  return values;
}

// A record with every credential of every type and the security type.
ZSmartPtr<RFBSettings> recordWithAllCredentials(int32_t securityType) {
  return vncRecord(withType(securityType, kAllCredentials));
}

struct SecretRow {
  int32_t securityType;  // -1: absent
  Entries item;          // what storeSecrets adds
  const char* loginUser;
  Entries loaded;  // what loadSecrets copies from a full item
};

const SecretRow kSecretRows[] = {
    {-1, {}, "(null)", {}},
    {2, {{"vncPassword", "v-pass"}}, "(null)", {{"vncPassword", "i-vnc"}}},
    {30,
     {{"appleUsername", "apple-user"}, {"applePassword", "apple-pass"}},
     "apple-user",
     {{"apple.username", "i-apple-user"}, {"apple.password", "i-apple-pass"}}},
    {113,
     {{"ultraUsername", "ultra-user"}, {"ultraPassword", "ultra-pass"}},
     "ultra-user",
     {{"ultra.username", "i-ultra-user"}, {"ultra.password", "i-ultra-pass"}}},
    {259,
     {{"plainUsername", "plain-user"}, {"plainPassword", "plain-pass"}},
     "plain-user",
     {{"plain.username", "i-plain-user"}, {"plain.password", "i-plain-pass"}}},
    // Read from the item, never written, no login user.
    {262, {}, "(null)", {{"plain.username", "i-plain-user"}, {"plain.password", "i-plain-pass"}}},
    // Never stored.
    {31, {}, "(null)", {}},
    {32, {}, "(null)", {}},
    // No credentials of their own.
    {1, {}, "(null)", {}},
    {34, {}, "(null)", {}},
};

ZSmartPtr<ZMutableDictionary> fullItem() {
  return settings_test::dictionaryOf({{"vncPassword", "i-vnc"},
                                      {"appleUsername", "i-apple-user"},
                                      {"applePassword", "i-apple-pass"},
                                      {"ultraUsername", "i-ultra-user"},
                                      {"ultraPassword", "i-ultra-pass"},
                                      {"plainUsername", "i-plain-user"},
                                      {"plainPassword", "i-plain-pass"},
                                      {"sshPassword", "i-ssh"}});
}

TEST(RFBSettingsTest, OnlyTheCurrentTypesCredentialsGoIntoTheItem) {
  for (const SecretRow& row : kSecretRows) {
    SCOPED_TRACE(row.securityType);
    ZSmartPtr<RFBSettings> record = recordWithAllCredentials(row.securityType);
    ASSERT_TRUE(record);
    ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
    record->storeSecrets(item.get());
    EXPECT_EQ(entriesOf(item.get()), row.item);
    EXPECT_EQ(textOf(record->loginUser()), row.loginUser);
  }
}

TEST(RFBSettingsTest, OnlyTheCurrentTypesCredentialsComeOutOfTheItem) {
  for (const SecretRow& row : kSecretRows) {
    SCOPED_TRACE(row.securityType);
    ZSmartPtr<RFBSettings> record = vncRecord(withType(row.securityType, {}));
    ASSERT_TRUE(record);
    record->loadSecrets(fullItem().get());
    EXPECT_EQ(credentialsOf(record.get()), row.loaded);
    // What was loaded counts as changed, so the next save writes it back.
    EXPECT_EQ(record->secretsChanged(), !row.loaded.empty());
  }
}

TEST(RFBSettingsTest, HalfAPairIsNoLoginToKeep) {
  const struct {
    int32_t securityType;
    const char* missing;
  } cases[] = {
      {30, "apple.username"},  {30, "apple.password"},  {113, "ultra.username"}, {113, "ultra.password"},
      {259, "plain.username"}, {259, "plain.password"}, {2, "vncPassword"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.securityType) + " without " + c.missing);
    Values values;
    for (const auto& entry : kAllCredentials) {
      if (std::string(entry.first) != c.missing) values.push_back(entry);
    }
    ZSmartPtr<RFBSettings> record = vncRecord(withType(c.securityType, values));
    ASSERT_TRUE(record);
    ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
    record->storeSecrets(item.get());
    EXPECT_EQ(entriesOf(item.get()), Entries());
  }
}

TEST(RFBSettingsTest, AnItemWithoutTheUserOfTheTypeChangesNothing) {
  const struct {
    const char* what;
    Entries item;
    Entries credentials;
  } cases[] = {
      {"no user", {{"applePassword", "i-pass"}}, {{"apple.username", "apple-user"}, {"apple.password", "apple-pass"}}},
      {"a user of another type",
       {{"plainUsername", "i-user"}, {"plainPassword", "i-pass"}},
       {{"apple.username", "apple-user"}, {"apple.password", "apple-pass"}}},
      // A user without a password removes the password the record had.
      {"no password", {{"appleUsername", "i-user"}}, {{"apple.username", "i-user"}}},
      {"both",
       {{"appleUsername", "i-user"}, {"applePassword", "i-pass"}},
       {{"apple.username", "i-user"}, {"apple.password", "i-pass"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RFBSettings> record =
        vncRecord(withType(30, {{"apple.username", text("apple-user")}, {"apple.password", text("apple-pass")}}));
    ASSERT_TRUE(record);
    record->loadSecrets(settings_test::dictionaryOf(c.item).get());
    EXPECT_EQ(credentialsOf(record.get()), c.credentials);
  }
  // A value of another class under a keychain key is skipped.
  ZSmartPtr<RFBSettings> record = vncRecord(withType(2, {}));
  ASSERT_TRUE(record);
  ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
  item->setObjectForKey(num(1234), str("vncPassword"));
  record->loadSecrets(item.get());
  EXPECT_EQ(credentialsOf(record.get()), Entries());
  record->loadSecrets(nullptr);
  EXPECT_EQ(credentialsOf(record.get()), Entries());
}

TEST(RFBSettingsTest, CredentialsAreKeptUnlessAskedNotToOrTheTypeIsNeverStored) {
  const struct {
    ZSmartPtr<ZObject> flag;  // "needStoreAuth"
    int32_t securityType;
    bool kept;
  } cases[] = {
      {nullptr, -1, true},  {nullptr, 2, true}, {nullptr, 30, true}, {nullptr, 31, false},
      {nullptr, 32, false}, {yes(), 31, false}, {yes(), 32, false},  {yes(), 259, true},
      {no(), 2, false},     {no(), -1, false},  {num(1), 2, true},   {text("1"), 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.flag) + " " + std::to_string(c.securityType));
    Values values = withType(c.securityType, {});
    if (c.flag) values.emplace_back("needStoreAuth", c.flag);
    ZSmartPtr<RFBSettings> record = vncRecord(values);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->needStoreAuth(), c.kept);
  }
}

TEST(RFBSettingsTest, ChangingTheStoreFlagMarksTheSecretsChanged) {
  for (bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    ZSmartPtr<RFBSettings> record = vncRecord();
    ASSERT_TRUE(record);
    ASSERT_FALSE(record->secretsChanged());
    record->setNeedStoreAuth(flag);
    EXPECT_TRUE(record->secretsChanged());
    EXPECT_EQ(stored(record.get(), "needStoreAuth"), flag ? "b:true" : "b:false");
    EXPECT_EQ(record->needStoreAuth(), flag);
  }
}

TEST(RFBSettingsTest, ClearingCredentialsRemovesTheTypeAndPasswordsButKeepsTheUsers) {
  ZSmartPtr<RFBSettings> record = recordWithAllCredentials(30);
  ASSERT_TRUE(record);
  record->clearCredentials();
  EXPECT_EQ(stored(record.get(), "securityType"), "(null)");
  EXPECT_EQ(record->securityType(), -1);
  EXPECT_EQ(
      credentialsOf(record.get()),
      (Entries{{"apple.username", "apple-user"}, {"ultra.username", "ultra-user"}, {"plain.username", "plain-user"}}));
  EXPECT_TRUE(record->secretsChanged());
}

TEST(RFBSettingsTest, CredentialsThatAreNotToBeKeptAreDroppedBeforeASave) {
  const struct {
    int32_t securityType;
    ZSmartPtr<ZObject> flag;
    bool dropped;
  } cases[] = {
      {31, yes(), true}, {32, yes(), true}, {30, no(), true}, {2, nullptr, false}, {30, yes(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.securityType);
    Values values = withType(c.securityType, kAllCredentials);
    if (c.flag) values.emplace_back("needStoreAuth", c.flag);
    ZSmartPtr<RFBSettings> record = vncRecord(values);
    ASSERT_TRUE(record);
    record->dropUnsavedCredentials();
    if (c.dropped) {
      EXPECT_EQ(stored(record.get(), "securityType"), "(null)");
      EXPECT_EQ(credentialsOf(record.get()), (Entries{{"apple.username", "apple-user"},
                                                      {"ultra.username", "ultra-user"},
                                                      {"plain.username", "plain-user"}}));
      ZSmartPtr<ZMutableDictionary> item = ZMutableDictionary::create();
      record->storeSecrets(item.get());
      EXPECT_EQ(entriesOf(item.get()), Entries());
    } else {
      EXPECT_EQ(stored(record.get(), "securityType"), "n:" + std::to_string(c.securityType));
      EXPECT_EQ(credentialsOf(record.get()).size(), kAllCredentials.size());
    }
  }
}

TEST(RFBSettingsTest, CredentialSettersMarkTheSecretsChangedAndNullRemoves) {
  const struct {
    const char* what;
    void (*set)(RFBSettings*, const ZString*, const ZString*);
    Entries credentials;
  } cases[] = {
      {"vnc", [](RFBSettings* r, const ZString*, const ZString* p) { r->setVncPassword(p); }, {{"vncPassword", "p"}}},
      {"apple",
       [](RFBSettings* r, const ZString* u, const ZString* p) { r->setAppleCredentials(u, p); },
       {{"apple.username", "u"}, {"apple.password", "p"}}},
      {"ultra",
       [](RFBSettings* r, const ZString* u, const ZString* p) { r->setUltraCredentials(u, p); },
       {{"ultra.username", "u"}, {"ultra.password", "p"}}},
      {"plain",
       [](RFBSettings* r, const ZString* u, const ZString* p) { r->setPlainCredentials(u, p); },
       {{"plain.username", "u"}, {"plain.password", "p"}}},
      {"apple password",
       [](RFBSettings* r, const ZString*, const ZString* p) { r->setApplePassword(p); },
       {{"apple.password", "p"}}},
      {"ultra password",
       [](RFBSettings* r, const ZString*, const ZString* p) { r->setUltraPassword(p); },
       {{"ultra.password", "p"}}},
      {"plain password",
       [](RFBSettings* r, const ZString*, const ZString* p) { r->setPlainPassword(p); },
       {{"plain.password", "p"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RFBSettings> record = vncRecord();
    ASSERT_TRUE(record);
    c.set(record.get(), str("u").get(), str("p").get());
    EXPECT_TRUE(record->secretsChanged());
    EXPECT_EQ(credentialsOf(record.get()), c.credentials);
    c.set(record.get(), nullptr, nullptr);
    EXPECT_EQ(credentialsOf(record.get()), Entries());
  }
}

// --- Port

TEST(RFBSettingsTest, ThePortIsTheStoredNumberOr5900) {
  const struct {
    ZSmartPtr<ZObject> stored;
    int32_t port;
  } cases[] = {
      {nullptr, 5900}, {num(5901), 5901}, {num(0), 0}, {ZNumber::numberWithLongLong(5902), 5902}, {text("5901"), 5900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.stored));
    ZSmartPtr<RFBSettings> record = vncRecord(c.stored ? Values{{"port", c.stored}} : Values{});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->port(), c.port);
  }
  ZSmartPtr<RFBSettings> record = vncRecord();
  ASSERT_TRUE(record);
  record->setPort(5905);
  EXPECT_EQ(stored(record.get(), "port"), "n:5905");
  EXPECT_EQ(record->port(), 5905);
}

TEST(RFBSettingsTest, ThePortAndTheDirectSettersDoNotRunTheChangeStep) {
  // An Apple server whose dictionary still holds a depth of 8: the change
  // step would raise it to 16.
  const struct {
    const char* what;
    void (*set)(RFBSettings*);
  } setters[] = {
      {"port", [](RFBSettings* r) { r->setPort(5901); }},
      {"security type", [](RFBSettings* r) { r->setSecurityType(2); }},
      {"host OS", [](RFBSettings* r) { r->setHostOS(str("macosx").get()); }},
      {"vnc password", [](RFBSettings* r) { r->setVncPassword(str("p").get()); }},
      {"apple credentials", [](RFBSettings* r) { r->setAppleCredentials(str("u").get(), str("p").get()); }},
      {"display list", [](RFBSettings* r) { r->setDisplayList(ZArray::create().get()); }},
      {"active display", [](RFBSettings* r) { r->setActiveDisplayID(5); }},
      {"auto update", [](RFBSettings* r) { r->setAppleAutoUpdateFramebuffer(false); }},
      {"server scaling", [](RFBSettings* r) { r->setAppleServerScalingEnabled(false); }},
      {"display type supported", [](RFBSettings* r) { r->setAppleDisplayTypeSupported(true); }},
      {"10.4", [](RFBSettings* r) { r->setAppleServer10_4(true); }},
      {"display type", [](RFBSettings* r) { r->setAppleDisplayType(str("apple.virtualDisplay").get()); }},
      {"send clipboard", [](RFBSettings* r) { r->setAppleKeyboardModeSendClipboard(true); }},
      {"security types", [](RFBSettings* r) { r->setSupportedSecurityTypes(ZArray::create().get()); }},
      {"encodings found", [](RFBSettings* r) { r->setSupportedEncodings(ZArray::create().get()); }},
      {"file transfer", [](RFBSettings* r) { r->setFileTransferAvailable(true); }},
      {"dragging", [](RFBSettings* r) { r->setDraggingAvailable(true); }},
      {"no encodings", [](RFBSettings* r) { r->setPreferredEncodings(nullptr); }},
  };
  for (const auto& setter : setters) {
    SCOPED_TRACE(setter.what);
    ZSmartPtr<RFBSettings> record = vncRecord({{"serverType", text("apple")}, {"generic.preferredBpp", num(8)}});
    ASSERT_TRUE(record);
    setter.set(record.get());
    EXPECT_EQ(stored(record.get(), "generic.preferredBpp"), "n:8");
    record->setObjectForKey(str("Mac").get(), str("name").get());
    EXPECT_EQ(stored(record.get(), "generic.preferredBpp"), "n:16");
  }
}

// --- Displays

ZSmartPtr<ZObject> display(ZSmartPtr<ZObject> displayID, ZSmartPtr<ZObject> width, ZSmartPtr<ZObject> height) {
  ZSmartPtr<ZMutableDictionary> entry = ZMutableDictionary::create();
  if (displayID) entry->setObjectForKey(displayID.get(), str("displayId").get());
  if (width) entry->setObjectForKey(width.get(), str("width").get());
  if (height) entry->setObjectForKey(height.get(), str("height").get());
  return entry;
}

TEST(RFBSettingsTest, DisplaysAreShownWhenThereAreAtLeastTwo) {
  ZSmartPtr<ZObject> all = display(ZNumber::numberWithUnsignedInt(4294967295u), num(2560), num(1440));
  const struct {
    const char* what;
    ZSmartPtr<ZObject> displays;
    bool has;
    const char* names;
  } cases[] = {
      {"none", nullptr, false, "(null)"},
      {"not a list", text("displays"), false, "(null)"},
      {"empty", list({}), false, "[]"},
      {"combined only", list({all}), false, "[Combined: 2560x1440]"},
      {"one display", list({all, display(num(1), num(1280), num(800))}), false,
       "[Combined: 2560x1440, Display 1: 1280x800]"},
      {"two displays", list({all, display(num(1), num(1280), num(800)), display(num(2), num(1280), num(640))}), true,
       "[Combined: 2560x1440, Display 1: 1280x800, Display 2: 1280x640]"},
      // Missing sizes, sizes of another class and entries that are no
      // dictionaries read as 0.
      {"incomplete entries",
       list({display(nullptr, nullptr, num(900)), display(num(1), text("1280"), num(800)), text("display")}), true,
       "[Combined: 0x900, Display 1: 0x800, Display 2: 0x0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZSmartPtr<RFBSettings> record = vncRecord(c.displays ? Values{{"apple.display.list", c.displays}} : Values{});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hasDisplays(), c.has);
    EXPECT_EQ(show(record->displayNames()), c.names);
    EXPECT_EQ(show(record->displayList()), c.displays && zCast<ZArray>(c.displays) ? show(c.displays) : "(null)");
  }
}

TEST(RFBSettingsTest, TheDisplayListAndActiveDisplayAreStoredDirect) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->activeDisplayID(), RFBSettings::kAllDisplays);
  record->setActiveDisplayID(69734272u);
  EXPECT_EQ(stored(record.get(), "apple.activeDisplayID"), "n:69734272");
  EXPECT_EQ(record->activeDisplayID(), 69734272u);
  // All bits set stays an unsigned 32-bit number.
  record->setActiveDisplayID(4294967295u);
  ZSmartPtr<ZNumber> storedID =
      zCast<ZNumber>(record->rawDictionary()->objectForKey(str("apple.activeDisplayID").get()));
  ASSERT_TRUE(storedID);
  EXPECT_EQ(storedID->type(), kZNumberUInt32);
  EXPECT_EQ(record->activeDisplayID(), 4294967295u);

  ZSmartPtr<ZArray> displays = zCast<ZArray>(list({display(num(-1), num(10), num(20))}));
  record->setDisplayList(displays.get());
  EXPECT_EQ(show(record->displayList()), show(displays.get()));
  record->setDisplayList(nullptr);
  EXPECT_EQ(stored(record.get(), "apple.display.list"), "(null)");
  EXPECT_FALSE(record->displayNames());
}

// --- The other accessors

TEST(RFBSettingsTest, DirectSettersWriteTheDictionaryAndGettersReadThroughTheLookup) {
  const struct {
    const char* key;
    void (*set)(RFBSettings*);
    const char* stored;
    bool (*get)(RFBSettings*);
  } cases[] = {
      {"apple.autoUpdateFramebuffer", [](RFBSettings* r) { r->setAppleAutoUpdateFramebuffer(false); }, "b:false",
       [](RFBSettings* r) { return !r->appleAutoUpdateFramebuffer(); }},
      {"apple.serverScalingEnabled", [](RFBSettings* r) { r->setAppleServerScalingEnabled(false); }, "b:false",
       [](RFBSettings* r) { return !r->appleServerScalingEnabled(); }},
      {"apple.displayTypeSupported", [](RFBSettings* r) { r->setAppleDisplayTypeSupported(true); }, "b:true",
       [](RFBSettings* r) { return r->isAppleDisplayTypeSupported(); }},
      {"apple.appleServer10_4", [](RFBSettings* r) { r->setAppleServer10_4(true); }, "b:true",
       [](RFBSettings* r) { return r->isAppleServer10_4(); }},
      {"apple.keyboardModeSendClipboard", [](RFBSettings* r) { r->setAppleKeyboardModeSendClipboard(true); }, "b:true",
       [](RFBSettings* r) { return r->appleKeyboardModeSendClipboard(); }},
      {"fileTransfer.isFileTransferAvailable", [](RFBSettings* r) { r->setFileTransferAvailable(true); }, "b:true",
       [](RFBSettings* r) { return r->boolForKey(str("fileTransfer.isFileTransferAvailable").get()); }},
      {"isDraggingAvailable", [](RFBSettings* r) { r->setDraggingAvailable(true); }, "b:true",
       [](RFBSettings* r) { return r->isDraggingAvailable(); }},
      {"apple.displayType", [](RFBSettings* r) { r->setAppleDisplayType(str("apple.virtualDisplay").get()); },
       "apple.virtualDisplay", [](RFBSettings* r) { return textOf(r->appleDisplayType()) == "apple.virtualDisplay"; }},
      {"hostOS", [](RFBSettings* r) { r->setHostOS(str("linux").get()); }, "linux",
       [](RFBSettings* r) { return textOf(r->stringForKey(str("hostOS").get())) == "linux"; }},
      {"hostOS", [](RFBSettings* r) { r->setHostOS(nullptr); }, "(null)",
       [](RFBSettings* r) { return !r->stringForKey(str("hostOS").get()); }},
      {"securityType", [](RFBSettings* r) { r->setSecurityType(30); }, "n:30",
       [](RFBSettings* r) { return r->securityType() == 30; }},
      {"securityType", [](RFBSettings* r) { r->setSecurityType(0); }, "n:0",
       [](RFBSettings* r) { return r->securityType() == 0; }},
      {"securityType", [](RFBSettings* r) { r->setSecurityType(-5); }, "(null)",
       [](RFBSettings* r) { return r->securityType() == -1 && r->hasSecurityType(); }},
      {"supportedSecurityTypes",
       [](RFBSettings* r) {
         r->setSupportedSecurityTypes(zCast<ZArray>(list({num(2), num(30)})).get());
       },
       "[n:2, n:30]", [](RFBSettings* r) { return show(r->supportedSecurityTypes()) == "[n:2, n:30]"; }},
      {"supportedSecurityTypes", [](RFBSettings* r) { r->setSupportedSecurityTypes(nullptr); }, "(null)",
       [](RFBSettings* r) { return !r->supportedSecurityTypes(); }},
      {"supportedEncodings", [](RFBSettings* r) { r->setSupportedEncodings(zCast<ZArray>(list({num(16)})).get()); },
       "[n:16]", [](RFBSettings* r) { return true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ZSmartPtr<RFBSettings> record =
        vncRecord({{"securityType", num(2)}, {"supportedSecurityTypes", list({num(1)})}, {"hostOS", text("other")}});
    ASSERT_TRUE(record);
    c.set(record.get());
    EXPECT_EQ(stored(record.get(), c.key), c.stored);
    EXPECT_TRUE(c.get(record.get()));
  }
}

TEST(RFBSettingsTest, SettersThroughTheLookupRunTheConversions) {
  ZSmartPtr<RFBSettings> record = vncRecord();
  ASSERT_TRUE(record);
  record->setAppleQualityLevel(str("apple.qualityLevelGrayscale").get());
  EXPECT_EQ(stored(record.get(), "apple.qualityLevel"), "apple.qualityLevelGrayscale");
  EXPECT_EQ(textOf(record->appleQualityLevel()), "apple.qualityLevelGrayscale");
  record->setServerType(str("x11vnc").get());
  EXPECT_EQ(textOf(record->serverType()), "x11vnc");
  EXPECT_EQ(stored(record.get(), "hostOS"), "linux");
  record->setPreferredBpp(ZNumber::numberWithInt(24).get());
  EXPECT_EQ(stored(record.get(), "generic.preferredBpp"), "(null)");
  // The list handed in is copied, not kept.
  ZSmartPtr<ZMutableArray> encodings = zCast<ZMutableArray>(list({encoding(text("Hextile"), yes())}));
  record->setPreferredEncodings(encodings.get());
  encodings->addObject(encoding(text("RRE"), yes()));
  EXPECT_EQ(show(record->preferredEncodings()), "[[Hextile, b:true]]");
}

TEST(RFBSettingsTest, OnlyANonZeroIntegerOrBoolMarksA10_4Server) {
  const struct {
    ZSmartPtr<ZObject> value;
    bool is10_4;
  } cases[] = {
      {yes(), true},
      {no(), false},
      {num(1), true},
      {num(2), true},
      {num(0), false},
      {text("1"), false},
      {ZNumber::numberWithDouble(1.0), false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(show(c.value));
    Values values = {{"serverType", text("apple")}};
    if (c.value) values.emplace_back("apple.appleServer10_4", c.value);
    ZSmartPtr<RFBSettings> record = vncRecord(values);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->isAppleServer10_4(), c.is10_4);
    EXPECT_EQ(record->isModernAppleServer(), !c.is10_4);
  }
}

TEST(RFBSettingsTest, ANullDisplayTypeLeavesTheStoredOne) {
  ZSmartPtr<RFBSettings> record = vncRecord({{"apple.displayType", text("apple.virtualDisplay")}});
  ASSERT_TRUE(record);
  record->setAppleDisplayType(nullptr);
  EXPECT_EQ(stored(record.get(), "apple.displayType"), "apple.virtualDisplay");
}

// --- Storage of the VNC keys

using settings_test::decodedDictionary;
using test_doubles::FakeKeychain;
using settings_test::readComputer;
using settings_test::saveComputer;

enum class Place { kSynced, kLocal, kKeychain, kTransient };

struct StorageRow {
  const char* key;
  ZSmartPtr<ZObject> (*value)();
  Place place;
};

// Every VNC key with a value other than its default, and where it is kept.
const StorageRow kStorageRows[] = {
    {"port", [] { return num(5901); }, Place::kSynced},
    {"ard.port", [] { return num(3283); }, Place::kSynced},
    {"securityType", [] { return num(30); }, Place::kSynced},
    {"serverType", [] { return text("realvnc"); }, Place::kSynced},
    {"hostOS", [] { return text("linux"); }, Place::kSynced},
    {"vnc.keyboardMode", [] { return text("vnc.keyboardModeKeysyms"); }, Place::kSynced},
    {"apple.keyboardModeSendClipboard", yes, Place::kSynced},
    {"apple.autoUpdateFramebuffer", no, Place::kSynced},
    {"droid.keyboardType", [] { return text("droid.keyboardType.hardware"); }, Place::kSynced},
    {"serverKeyboardLayout", [] { return text("de-DE"); }, Place::kSynced},
    {"wantsCursorBitmap", no, Place::kSynced},
    {"wantsCursorPosition", no, Place::kSynced},
    {"generic.preferredEncodings",
     [] {
       return list({encoding(num(16), yes()), encoding(num(7), no())});
     },
     Place::kLocal},
    {"generic.preferredBpp", [] { return num(32); }, Place::kLocal},
    {"apple.qualityLevel", [] { return text("apple.qualityLevelGrayscale"); }, Place::kLocal},
    {"apple.serverScalingEnabled", no, Place::kLocal},
    {"apple.encryptionMode", [] { return text("apple.encryptionMode.allData"); }, Place::kLocal},
    {"vnc.keyboardType", [] { return text("vnc.keyboardTypeISO"); }, Place::kLocal},
    {"apple.activeDisplayID", [] { return ZSmartPtr<ZObject>(ZNumber::numberWithUnsignedInt(69734272u)); },
     Place::kLocal},
    {"vncPassword", [] { return text("v-pass"); }, Place::kKeychain},
    {"apple.username", [] { return text("apple-user"); }, Place::kKeychain},
    {"apple.password", [] { return text("apple-pass"); }, Place::kKeychain},
    {"ultra.username", [] { return text("ultra-user"); }, Place::kKeychain},
    {"ultra.password", [] { return text("ultra-pass"); }, Place::kKeychain},
    {"plain.username", [] { return text("plain-user"); }, Place::kKeychain},
    {"plain.password", [] { return text("plain-pass"); }, Place::kKeychain},
    {"needStoreAuth", yes, Place::kTransient},
    {"clipboard.isAutoSyncEnabled", no, Place::kTransient},
    {"apple.displayType", [] { return text("apple.virtualDisplay"); }, Place::kTransient},
    {"apple.display.list", [] { return list({display(num(-1), num(2560), num(1440))}); }, Place::kTransient},
    {"apple.displayTypeSupported", yes, Place::kTransient},
    {"apple.appleServer10_4", yes, Place::kTransient},
    {"supportedSecurityTypes",
     [] {
       return list({num(2), num(30)});
     },
     Place::kTransient},
    {"supportedEncodings",
     [] {
       return list({num(16), num(7)});
     },
     Place::kTransient},
    {"fileTransfer.isFileTransferAvailable", yes, Place::kTransient},
    {"isDraggingAvailable", yes, Place::kTransient},
};

constexpr char kUid[] = "11111111-2222-3333-4444-555555555555";
constexpr char kAddress[] = "mac.example.test";

// A VNC record holding every VNC key, as an editor and a session leave it,
// with the secrets in hand and a keychain of its own.
ZSmartPtr<RFBSettings> recordWithEveryVNCKey(FakeKeychain* keychain) {
  Values values = {{"serverUid", text(kUid)}, {"address", text(kAddress)}, {"name", text("Studio Mac")}};
  for (const StorageRow& row : kStorageRows) values.emplace_back(row.key, row.value());
  ZSmartPtr<ZMutableDictionary> settings = ZMutableDictionary::create();
  settings->setObjectForKey(str("connectionTypeVNC"), str("connectionType"));
  for (const auto& [key, value] : values) settings->setObjectForKey(value.get(), str(key).get());
  ZSmartPtr<RFBSettings> record =
      zCast<RFBSettings>(RFBServerSettings::createWithDictionary(settings.get(), nullptr, true));
  if (record) record->setOwner(keychain);
  return record;
}

std::string attributeOf(const FakeKeychain::Item& item, const char* key) {
  return show(item.attributes->objectForKey(str(key).get()).get());
}

TEST(RFBSettingsTest, EachVNCKeyIsKeptInItsOwnPlace) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<RFBSettings> record = recordWithEveryVNCKey(keychain.get());
  ASSERT_TRUE(record);
  ZSmartPtr<ZMutableArray> syncedKeys = record->syncedKeys();
  ZSmartPtr<ZMutableArray> localKeys = record->localKeys();
  ZSmartPtr<ZMutableArray> secretKeys = record->secretKeys();
  settings_test::StoredComputer files = saveComputer(record.get());
  ZSmartPtr<ZDictionary> synced = decodedDictionary(files.synced.get());
  ZSmartPtr<ZDictionary> local = decodedDictionary(files.local.get());
  ASSERT_TRUE(synced && local);
  ZSmartPtr<RFBServerSettings> read = readComputer(files, keychain.get());
  ASSERT_TRUE(read);
  for (const StorageRow& row : kStorageRows) {
    SCOPED_TRACE(row.key);
    ZSmartPtr<ZString> key = str(row.key);
    EXPECT_EQ(syncedKeys->containsObject(key.get()), row.place == Place::kSynced);
    EXPECT_EQ(localKeys->containsObject(key.get()), row.place == Place::kLocal);
    EXPECT_EQ(secretKeys->containsObject(key.get()), row.place == Place::kKeychain);
    EXPECT_EQ(show(synced->objectForKey(key.get())), row.place == Place::kSynced ? show(row.value()) : "(null)");
    EXPECT_EQ(show(local->objectForKey(key.get())), row.place == Place::kLocal ? show(row.value()) : "(null)");
    // What no part keeps is gone once the computer is read back.
    if (row.place == Place::kTransient) {
      EXPECT_EQ(stored(read.get(), row.key), "(null)");
    } else if (row.place != Place::kKeychain) {
      EXPECT_EQ(stored(read.get(), row.key), show(row.value()));
    }
  }
}

TEST(RFBSettingsTest, TheKeychainItemHoldsTheCurrentTypesPairWithItsUserAsAccount) {
  for (const SecretRow& row : kSecretRows) {
    SCOPED_TRACE(row.securityType);
    ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
    ZSmartPtr<RFBSettings> record = vncRecord(withType(row.securityType, [] {
      Values values = kAllCredentials;
      values.emplace_back("serverUid", text(kUid));
      values.emplace_back("address", text(kAddress));
      return values;
    }()));
    ASSERT_TRUE(record);
    record->setOwner(keychain.get());
    saveComputer(record.get());
    std::vector<FakeKeychain::Item> items = keychain->items();
    if (row.item.empty()) {
      EXPECT_TRUE(items.empty());
      continue;
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(attributeOf(items[0], "service"), kUid);
    EXPECT_EQ(attributeOf(items[0], "account"), row.loginUser);
    EXPECT_EQ(attributeOf(items[0], "label"), std::string("Calyra Computer: ") + kAddress);
    EXPECT_EQ(entriesOf(decodedDictionary(items[0].secret.get()).get()), row.item);
  }
}

TEST(RFBSettingsTest, AFullyPopulatedRecordComesBackFromTheServerListEqual) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<RFBSettings> record = recordWithEveryVNCKey(keychain.get());
  ASSERT_TRUE(record);
  settings_test::StoredComputer files = saveComputer(record.get());
  std::vector<FakeKeychain::Item> items = keychain->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(attributeOf(items[0], "service"), kUid);
  EXPECT_EQ(attributeOf(items[0], "account"), "apple-user");
  EXPECT_EQ(attributeOf(items[0], "label"), std::string("Calyra Computer: ") + kAddress);
  EXPECT_EQ(entriesOf(decodedDictionary(items[0].secret.get()).get()),
            (Entries{{"appleUsername", "apple-user"}, {"applePassword", "apple-pass"}}));

  ZSmartPtr<RFBSettings> read = zCast<RFBSettings>(readComputer(files, keychain.get()));
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->secretsLoaded());
  EXPECT_TRUE(read->isEqual(record.get()));
  EXPECT_TRUE(record->isEqual(read.get()));
  // The secrets of the type in use come back from the item on first use.
  EXPECT_EQ(textOf(read->appleUsername()), "apple-user");
  EXPECT_EQ(textOf(read->applePassword()), "apple-pass");
  EXPECT_TRUE(read->secretsLoaded());
  EXPECT_EQ(textOf(read->loginUser()), "apple-user");
  EXPECT_FALSE(read->vncPassword());
  EXPECT_FALSE(read->plainPassword());
  EXPECT_EQ(read->port(), 5901);
  EXPECT_EQ(read->activeDisplayID(), 69734272u);
  EXPECT_EQ(show(read->preferredEncodings()), "[[ZRLE, b:true], [Tight, b:false]]");
  EXPECT_EQ(textOf(read->displayName()), "VNC");
}

TEST(RFBSettingsTest, CredentialsOfATypeThatIsNeverStoredNeverReachTheKeychain) {
  for (int32_t securityType : {31, 32}) {
    SCOPED_TRACE(securityType);
    ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
    ZSmartPtr<RFBSettings> record = recordWithEveryVNCKey(keychain.get());
    ASSERT_TRUE(record);
    record->setSecurityType(securityType);
    settings_test::StoredComputer files = saveComputer(record.get());
    EXPECT_TRUE(keychain->items().empty());
    EXPECT_EQ(show(decodedDictionary(files.synced.get())->objectForKey(str("securityType").get())), "(null)");
  }
}

TEST(RFBSettingsTest, APasswordGetterLoadsTheItemOnce) {
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  ZSmartPtr<RFBSettings> record = vncRecord({{"serverUid", text(kUid)}, {"securityType", num(2)}});
  ASSERT_TRUE(record);
  record->setOwner(keychain.get());
  record->setVncPassword(str("secret").get());
  settings_test::StoredComputer files = saveComputer(record.get());
  ZSmartPtr<RFBSettings> read = zCast<RFBSettings>(readComputer(files, keychain.get()));
  ASSERT_TRUE(read);
  EXPECT_EQ(stored(read.get(), "vncPassword"), "(null)");
  EXPECT_EQ(textOf(read->vncPassword()), "secret");
  const int calls = keychain->calls();
  EXPECT_EQ(textOf(read->vncPassword()), "secret");
  EXPECT_EQ(keychain->calls(), calls);
}

}  // namespace
