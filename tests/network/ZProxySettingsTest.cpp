#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "network/ZProxyInfo.h"
#include "network/ZProxySettings.h"
#include "network/ZProxySettingsCustom.h"

namespace {

ZSmartPtr<ZProxyInfo> proxy(const char* type, const char* host = "proxy.example", int64_t port = 1080,
                            const char* user = nullptr, const char* password = nullptr) {
  return ZProxyInfo::create(type ? zString(type).get() : nullptr, host ? zString(host).get() : nullptr, port,
                            user ? zString(user).get() : nullptr, password ? zString(password).get() : nullptr);
}

// The installed settings are process-wide: each test starts and ends without.
class ProxySettingsTest : public testing::Test {
 protected:
  void SetUp() override { ZProxySettings::setCurrent(nullptr); }
  void TearDown() override { ZProxySettings::setCurrent(nullptr); }
};

}  // namespace

TEST(ZProxyInfo, DescriptionSaysWhetherThereAreCredentialsButNeverWhatTheyAre) {
  struct Case {
    ZSmartPtr<ZProxyInfo> info;
    const char* expected;
  };
  const Case cases[] = {
      {proxy("socks", "10.0.0.1", 1080, "alice", "s3cret"), "<ZProxyInfo: socks 10.0.0.1 1080 has user has pass>\n"},
      {proxy("http", "proxy", 3128), "<ZProxyInfo: http proxy 3128 (null) (null)>\n"},
      {proxy(nullptr, nullptr, 0), "<ZProxyInfo: (null) (null) 0 (null) (null)>\n"},
  };
  for (const Case& c : cases) {
    const std::string description = zUTF8(c.info->description().get());
    EXPECT_EQ(description, c.expected);
    EXPECT_EQ(description.find("alice"), std::string::npos);
    EXPECT_EQ(description.find("s3cret"), std::string::npos);
  }
}

TEST(ZProxyInfo, KeepsTheFieldsItWasMadeWith) {
  const ZSmartPtr<ZProxyInfo> info = proxy("socks5", "h", 9050, "u", "p");
  EXPECT_EQ(zUTF8(info->type()), "socks5");
  EXPECT_EQ(zUTF8(info->host()), "h");
  EXPECT_EQ(info->port(), 9050);
  EXPECT_EQ(zUTF8(info->user()), "u");
  EXPECT_EQ(zUTF8(info->password()), "p");
  EXPECT_TRUE(zCast<ZProxyInfo>(info.get()));
  EXPECT_FALSE(zCast<ZProxySettings>(info.get()));
}

TEST_F(ProxySettingsTest, NoSettingsUntilSomeAreInstalled) { EXPECT_FALSE(ZProxySettings::current()); }

TEST_F(ProxySettingsTest, InstallingReplacesTheSettingsAndHoldersKeepTheOldOnes) {
  const ZSmartPtr<ZProxySettingsCustom> first = ZProxySettingsCustom::create();
  first->addProxy(proxy("socks").get());
  ZProxySettings::setCurrent(first.get());
  const ZSmartPtr<ZProxySettings> held = ZProxySettings::current();
  EXPECT_EQ(held.get(), first.get());

  const ZSmartPtr<ZProxySettingsCustom> second = ZProxySettingsCustom::create();
  ZProxySettings::setCurrent(second.get());
  EXPECT_EQ(ZProxySettings::current().get(), second.get());
  EXPECT_TRUE(held->proxyForScheme(zString("tcp").get())) << "the replaced settings still answer their holder";

  ZProxySettings::setCurrent(nullptr);
  EXPECT_FALSE(ZProxySettings::current());
}

TEST_F(ProxySettingsTest, TheFirstImplementationIsTheSystemsOwn) {
  const ZSmartPtr<ZProxySettings> system = ZProxySettings::create(0);
  ASSERT_TRUE(system);
  EXPECT_TRUE(system->isSystem());
  EXPECT_FALSE(ZProxySettings::create(1000)) << "an index past the registered implementations";
}

TEST(ZProxySettingsCustom, ChoosesByScheme) {
  struct Case {
    const char* name;
    std::vector<const char*> types;                     // one record per type, in list order
    std::vector<std::pair<const char*, int>> expected;  // scheme, index of the record or -1 for none
  };
  const Case cases[] = {
      {"empty list", {}, {{"tcp", -1}, {"http", -1}, {"rdp", -1}}},
      {"one record serves every scheme", {"socks"}, {{"http", 0}, {"https", 0}, {"tcp", 0}, {"rdp", 0}}},
      {"one record of any type", {"https"}, {{"tcp", 0}, {"ws", 0}}},
      {"exact type, else the last fallback", {"http", "*", "socks"}, {{"http", 0}, {"tcp", 2}, {"https", 2}}},
      {"a later \"*\" replaces an earlier socks fallback", {"socks", "http", "*"}, {{"rdp", 2}, {"http", 1}}},
      {"no fallback", {"http", "https"}, {{"https", 1}, {"tcp", -1}, {"wss", -1}}},
      {"first exact match wins", {"http", "http"}, {{"http", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZSmartPtr<ZProxySettingsCustom> settings = ZProxySettingsCustom::create();
    std::vector<ZSmartPtr<ZProxyInfo>> records;
    for (const char* type : c.types) {
      records.push_back(proxy(type));
      settings->addProxy(records.back().get());
    }
    EXPECT_FALSE(settings->isSystem());
    for (const auto& [scheme, index] : c.expected) {
      SCOPED_TRACE(scheme);
      const ZSmartPtr<ZProxyInfo> chosen = settings->proxyForScheme(zString(scheme).get());
      EXPECT_EQ(chosen.get(), index < 0 ? nullptr : records[index].get());
    }
  }
}
