#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZData.h"
#include "foundation/ZNumber.h"
#include "network/ZProxySettings.h"
#include "platform/Security/ZKeychainLinux.h"
#include "platform/SystemConfiguration/ZProxySettingsEnvironment.h"
#include "tests/foundation/TemporaryFolder.h"
#include "tests/network/TextTestSupport.h"

namespace {

using Variables = ZProxySettingsEnvironment::Variables;

// One entry of the proxy dictionary as the keys of its prefix hold it.
struct Entry {
  std::string host;
  int64_t port;
  std::string user;  // "" for none

  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const std::optional<Entry>& entry) {
  if (!entry) return out << "(no entry)";
  return out << entry->host << ":" << entry->port << " user " << entry->user;
}

std::optional<Entry> entryOf(const ZDictionary* settings, const std::string& prefix) {
  ZSmartPtr<ZNumber> enabled = settings->objectForKeyAs<ZNumber>(text((prefix + "Enable").c_str()).get());
  ZSmartPtr<ZString> host = settings->objectForKeyAs<ZString>(text((prefix + "Proxy").c_str()).get());
  ZSmartPtr<ZNumber> port = settings->objectForKeyAs<ZNumber>(text((prefix + "Port").c_str()).get());
  ZSmartPtr<ZString> user = settings->objectForKeyAs<ZString>(text((prefix + "User").c_str()).get());
  if (!enabled || !enabled->boolValue() || !host || !port) return std::nullopt;
  return Entry{utf8(host), port->longLongValue(), user ? utf8(user) : ""};
}

// Clears the proxy variables for the test and puts them back afterwards.
class EnvironmentTest : public testing::Test {
 protected:
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    ASSERT_TRUE(m_folder.valid());
    m_keychain = ZKeychainLinux::createWithLocations(text(m_folder.path("Keychain").c_str()).get(),
                                                     text(m_folder.path("Keychain.key").c_str()).get());
    ASSERT_TRUE(m_keychain);
    m_settings = ZProxySettingsEnvironment::createWithKeychain(m_keychain.get());
  }
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

  std::string chosen(const char* scheme) {
    ZSmartPtr<ZProxyInfo> info = m_settings->proxyForScheme(text(scheme).get());
    return info ? utf8(info->type()) + " " + utf8(info->host()) + ":" + std::to_string(info->port()) : "direct";
  }

  void storeSocksPassword(const char* host, int64_t port, const char* user, const std::string& secret) {
    ZSmartPtr<ZMutableDictionary> query =
        ZProxySettingsEnvironment::socksPasswordQuery(text(host).get(), port, text(user).get());
    ZSmartPtr<ZMutableDictionary> item = zMutableCopyAs<ZMutableDictionary>(query.get());
    item->setObjectForKey(ZData::createWithBytes(secret.data(), secret.size()), kZKeychainData);
    ASSERT_EQ(m_keychain->setItem(query.get(), item.get()), 0);
  }

  file_test::TemporaryFolder m_folder;
  ZSmartPtr<ZKeychainLinux> m_keychain;
  ZSmartPtr<ZProxySettingsEnvironment> m_settings;
  std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

}  // namespace

TEST(ZProxySettingsEnvironment, ReadsEachVariableAsAProxyURL) {
  struct Case {
    const char* value;
    std::optional<Entry> http;   // as http_proxy
    std::optional<Entry> socks;  // as all_proxy
  };
  const Case cases[] = {
      {"http://proxy.example:3128", Entry{"proxy.example", 3128, ""}, std::nullopt},
      {"proxy.example:3128", Entry{"proxy.example", 3128, ""}, std::nullopt},
      {"HTTP://proxy.example:3128/", Entry{"proxy.example", 3128, ""}, std::nullopt},
      {"  http://proxy.example:8080\n", Entry{"proxy.example", 8080, ""}, std::nullopt},
      {"http://proxy.example", Entry{"proxy.example", 80, ""}, std::nullopt},
      {"http://al%40ice:secret@proxy.example:8080", Entry{"proxy.example", 8080, "al@ice"}, std::nullopt},
      {"http://[::1]:3128", Entry{"[::1]", 3128, ""}, std::nullopt},
      {"socks5://bob@socks.example:1081", std::nullopt, Entry{"socks.example", 1081, "bob"}},
      {"socks5h://socks.example", std::nullopt, Entry{"socks.example", 1080, ""}},
      {"SOCKS://socks.example:9050", std::nullopt, Entry{"socks.example", 9050, ""}},
      // SOCKS 4 and TLS to the proxy are not spoken here; neither are ports
      // out of range, missing hosts or text that is no URL.
      {"socks4://socks.example:1080", std::nullopt, std::nullopt},
      {"https://proxy.example:443", std::nullopt, std::nullopt},
      {"http://proxy.example:0", std::nullopt, std::nullopt},
      {"http://proxy.example:65536", std::nullopt, std::nullopt},
      {"http://proxy.example:port", std::nullopt, std::nullopt},
      {"http://:3128", std::nullopt, std::nullopt},
      {"http://[::1:3128", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("value \"") + c.value + "\"");
    Variables asHTTP;
    asHTTP.httpProxy = c.value;
    asHTTP.httpsProxy = c.value;
    const ZSmartPtr<ZDictionary> http = ZProxySettingsEnvironment::proxySettingsFromVariables(asHTTP);
    EXPECT_EQ(entryOf(http.get(), "HTTP"), c.http);
    EXPECT_EQ(entryOf(http.get(), "HTTPS"), c.http);
    EXPECT_EQ(entryOf(http.get(), "SOCKS"), std::nullopt);

    Variables asSocks;
    asSocks.allProxy = c.value;
    const ZSmartPtr<ZDictionary> socks = ZProxySettingsEnvironment::proxySettingsFromVariables(asSocks);
    EXPECT_EQ(entryOf(socks.get(), "SOCKS"), c.socks);
    EXPECT_EQ(entryOf(socks.get(), "HTTP"), std::nullopt);
  }
}

TEST(ZProxySettingsEnvironment, APasswordInTheURLIsNotKept) {
  Variables variables;
  variables.allProxy = "socks5://bob:hunter2@socks.example:1080";
  const ZSmartPtr<ZDictionary> settings = ZProxySettingsEnvironment::proxySettingsFromVariables(variables);
  const ZSmartPtr<ZString> description = settings->description();
  EXPECT_EQ(utf8(description).find("hunter2"), std::string::npos) << utf8(description);
}

TEST(ZProxySettingsEnvironment, NoProxyStarTurnsEveryProxyOffAndAHostListChangesNothing) {
  Variables variables;
  variables.httpProxy = "http://proxy:3128";
  variables.allProxy = "socks5://socks:1080";
  variables.noProxy = " * ";
  ZSmartPtr<ZDictionary> settings = ZProxySettingsEnvironment::proxySettingsFromVariables(variables);
  EXPECT_EQ(entryOf(settings.get(), "HTTP"), std::nullopt);
  EXPECT_EQ(entryOf(settings.get(), "SOCKS"), std::nullopt);

  variables.noProxy = "localhost,.example.com";
  settings = ZProxySettingsEnvironment::proxySettingsFromVariables(variables);
  EXPECT_EQ(entryOf(settings.get(), "HTTP"), (Entry{"proxy", 3128, ""}));
  EXPECT_EQ(entryOf(settings.get(), "SOCKS"), (Entry{"socks", 1080, ""}));
}

TEST_F(EnvironmentTest, ChoosesTheProxyByScheme) {
  EXPECT_TRUE(m_settings->isSystem());
  for (const char* scheme : {"tcp", "http", "https"}) EXPECT_EQ(chosen(scheme), "direct") << scheme;

  setenv("all_proxy", "socks5://socks.example:1080", 1);
  setenv("http_proxy", "http://web.example:3128", 1);
  const std::pair<const char*, const char*> withoutHTTPS[] = {
      {"http", "http web.example:3128"},   {"ws", "http web.example:3128"},     {"https", "socks socks.example:1080"},
      {"wss", "socks socks.example:1080"}, {"tcp", "socks socks.example:1080"}, {"rdp", "socks socks.example:1080"},
  };
  for (const auto& [scheme, expected] : withoutHTTPS) EXPECT_EQ(chosen(scheme), expected) << scheme;

  setenv("https_proxy", "secure.example:8443", 1);
  EXPECT_EQ(chosen("https"), "https secure.example:8443") << "every query reads the environment again";
  EXPECT_EQ(chosen("wss"), "https secure.example:8443");
  EXPECT_EQ(chosen("tcp"), "socks socks.example:1080");
}

TEST_F(EnvironmentTest, UpperCaseNamesCountExceptHTTP_PROXY) {
  // HTTP_PROXY is what a CGI program sees for a request's "Proxy" header.
  setenv("HTTP_PROXY", "http://injected.example:3128", 1);
  setenv("HTTPS_PROXY", "http://secure.example:3128", 1);
  setenv("ALL_PROXY", "socks5://socks.example:1080", 1);
  EXPECT_EQ(chosen("http"), "socks socks.example:1080");
  EXPECT_EQ(chosen("https"), "https secure.example:3128");

  setenv("all_proxy", "socks5://lower.example:1080", 1);
  EXPECT_EQ(chosen("tcp"), "socks lower.example:1080") << "the lower-case name comes first";
  setenv("NO_PROXY", "*", 1);
  EXPECT_EQ(chosen("tcp"), "direct");
}

TEST_F(EnvironmentTest, TheSocksPasswordComesFromTheKeychain) {
  setenv("all_proxy", "socks5://bob:from-the-url@socks.example:1080", 1);
  ZSmartPtr<ZProxyInfo> info = m_settings->proxyForScheme(text("tcp").get());
  ASSERT_TRUE(info);
  EXPECT_EQ(utf8(info->user()), "bob");
  EXPECT_FALSE(info->password()) << "no keychain item: no password";

  storeSocksPassword("socks.example", 1080, "bob", "from-the-keychain");
  storeSocksPassword("socks.example", 1081, "bob", "another port");
  storeSocksPassword("other.example", 1080, "bob", "another host");
  info = m_settings->proxyForScheme(text("tcp").get());
  ASSERT_TRUE(info);
  EXPECT_EQ(utf8(info->password()), "from-the-keychain");
  EXPECT_NE(utf8(info->description()).find("has pass"), std::string::npos);

  setenv("all_proxy", "socks5://socks.example:1080", 1);
  info = m_settings->proxyForScheme(text("tcp").get());
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->user());
  EXPECT_FALSE(info->password()) << "without a user there is no lookup";
}

TEST_F(EnvironmentTest, ASecretThatIsNotUTF8GivesNoPassword) {
  setenv("all_proxy", "socks5://bob@socks.example:1080", 1);
  storeSocksPassword("socks.example", 1080, "bob", std::string("\xff\xfe", 2));
  const ZSmartPtr<ZProxyInfo> info = m_settings->proxyForScheme(text("tcp").get());
  ASSERT_TRUE(info);
  EXPECT_EQ(utf8(info->user()), "bob");
  EXPECT_FALSE(info->password());
}

TEST_F(EnvironmentTest, HTTPProxiesGetNoPassword) {
  setenv("http_proxy", "http://carol:secret@web.example:3128", 1);
  const ZSmartPtr<ZProxyInfo> info = m_settings->proxyForScheme(text("http").get());
  ASSERT_TRUE(info);
  EXPECT_EQ(utf8(info->user()), "carol");
  EXPECT_FALSE(info->password());
}
