#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPConnectionManager.h"
#include "network/ZSocketStream.h"
#include "tests/network/SocketTestSupport.h"

namespace {

struct KeyParts {
  const char* scheme = "https";
  const char* host = "example.com";
  int64_t port = 443;
  const char* proxyType = nullptr;  // none: a direct connection
  const char* proxyHost = "proxy.local";
  int64_t proxyPort = 3128;
  const char* proxyUser = nullptr;
  bool validates = true;
};

ZSmartPtr<ZHTTPConnectionKey> keyFor(const KeyParts& parts) {
  ZSmartPtr<ZProxyInfo> proxy;
  if (parts.proxyType) {
    proxy = ZProxyInfo::create(zString(parts.proxyType).get(), zString(parts.proxyHost).get(), parts.proxyPort,
                               zString(parts.proxyUser).get(), nullptr);
  }
  return ZHTTPConnectionKey::create(zString(parts.scheme).get(),
                                    ZHostEndpoint::create(zString(parts.host).get(), parts.port).get(), proxy.get(),
                                    parts.validates);
}

class ConnectionPool : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pair = connectedPair(kZSocketFamilyIPv4);
    ASSERT_TRUE(m_pair.client);
    m_input = ZSocketInputStream::create(m_pair.client.get());
    m_output = ZSocketOutputStream::create(m_pair.client.get());
  }

  ZSmartPtr<ZHTTPConnectionEntry> entry(const KeyParts& parts = {}) {
    return ZHTTPConnectionEntry::create(keyFor(parts).get(), m_input.get(), m_output.get());
  }

  ZSmartPtr<ZManualClock> m_clock = ZManualClock::create();
  ZSmartPtr<ZHTTPConnectionManager> m_pool = ZHTTPConnectionManager::create(m_clock.get());
  ConnectedPair m_pair;
  ZSmartPtr<ZSocketInputStream> m_input;
  ZSmartPtr<ZSocketOutputStream> m_output;
};

TEST_F(ConnectionPool, ReturnedConnectionIsTakenOnceByAnEqualKey) {
  EXPECT_FALSE(m_pool->takeConnection(keyFor({}).get()));
  auto first = entry();
  m_pool->returnConnection(first.get());
  // A key made anew for the same request finds it; then it belongs to the taker.
  EXPECT_EQ(m_pool->takeConnection(keyFor({}).get()).get(), first.get());
  EXPECT_FALSE(m_pool->takeConnection(keyFor({}).get()));
}

TEST_F(ConnectionPool, OldestReturnedIsTakenFirst) {
  auto first = entry();
  auto second = entry();
  m_pool->returnConnection(first.get());
  m_pool->returnConnection(second.get());
  EXPECT_EQ(m_pool->takeConnection(keyFor({}).get()).get(), first.get());
  EXPECT_EQ(m_pool->takeConnection(keyFor({}).get()).get(), second.get());
}

// A connection may only carry a request that would have opened the same one.
struct KeyCase {
  const char* name;
  KeyParts other;
};

class ConnectionPoolKeys : public ConnectionPool, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ConnectionPoolKeys, DifferentKeyTakesNothingAndLeavesTheEntry) {
  auto pooled = entry();
  m_pool->returnConnection(pooled.get());
  EXPECT_FALSE(m_pool->takeConnection(keyFor(GetParam().other).get()));
  EXPECT_EQ(m_pool->takeConnection(keyFor({}).get()).get(), pooled.get());
}

KeyParts with(void (*change)(KeyParts&)) {
  KeyParts parts;
  change(parts);
  return parts;
}

INSTANTIATE_TEST_SUITE_P(Keys, ConnectionPoolKeys,
                         ::testing::Values(KeyCase{"Scheme", with([](KeyParts& s) { s.scheme = "http"; })},
                                           KeyCase{"Host", with([](KeyParts& s) { s.host = "example.org"; })},
                                           KeyCase{"HostTextExactly",
                                                   with([](KeyParts& s) { s.host = "Example.com"; })},
                                           KeyCase{"Port", with([](KeyParts& s) { s.port = 8443; })},
                                           KeyCase{"ThroughAProxy", with([](KeyParts& s) { s.proxyType = "http"; })},
                                           KeyCase{"NoVerification", with([](KeyParts& s) { s.validates = false; })}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

struct ProxyCase {
  const char* name;
  KeyParts other;
};

class ConnectionPoolProxies : public ConnectionPool, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ConnectionPoolProxies, DifferentProxyTakesNothing) {
  KeyParts proxied;
  proxied.proxyType = "http";
  auto pooled = entry(proxied);
  m_pool->returnConnection(pooled.get());
  EXPECT_FALSE(m_pool->takeConnection(keyFor(GetParam().other).get()));
  EXPECT_EQ(m_pool->takeConnection(keyFor(proxied).get()).get(), pooled.get());
}

INSTANTIATE_TEST_SUITE_P(Proxies, ConnectionPoolProxies,
                         ::testing::Values(ProxyCase{"Direct", KeyParts{}},
                                           ProxyCase{"Type", with([](KeyParts& s) { s.proxyType = "socks5"; })},
                                           ProxyCase{"Host", with([](KeyParts& s) {
                                                       s.proxyType = "http";
                                                       s.proxyHost = "other.local";
                                                     })},
                                           ProxyCase{"Port", with([](KeyParts& s) {
                                                       s.proxyType = "http";
                                                       s.proxyPort = 8080;
                                                     })},
                                           ProxyCase{"User", with([](KeyParts& s) {
                                                       s.proxyType = "http";
                                                       s.proxyUser = "alice";
                                                     })}),
                         [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

TEST_F(ConnectionPool, IdleConnectionExpiresAfterSixtySeconds) {
  auto pooled = entry();
  m_pool->returnConnection(pooled.get());
  m_clock->advance(59.5);
  EXPECT_EQ(m_pool->takeConnection(keyFor({}).get()).get(), pooled.get());

  // Returning resets the idle time; a full minute of idleness drops it.
  m_pool->returnConnection(pooled.get());
  m_clock->advance(60);
  EXPECT_FALSE(m_pool->takeConnection(keyFor({}).get()));
  m_clock->advance(-100);  // a clock never goes back
  EXPECT_FALSE(m_pool->takeConnection(keyFor({}).get()));
}

TEST_F(ConnectionPool, ExpiredEntryIsSkippedForAFresherOne) {
  auto stale = entry();
  auto fresh = entry();
  m_pool->returnConnection(stale.get());
  m_clock->advance(40);
  m_pool->returnConnection(fresh.get());
  m_clock->advance(30);
  EXPECT_EQ(m_pool->takeConnection(keyFor({}).get()).get(), fresh.get());
  EXPECT_FALSE(m_pool->takeConnection(keyFor({}).get()));
}

TEST_F(ConnectionPool, IdleEntriesOfOtherKeysStayUntilTheirOwnTake) {
  KeyParts other;
  other.port = 8443;
  auto otherEntry = entry(other);
  m_pool->returnConnection(otherEntry.get());
  m_clock->advance(120);
  EXPECT_FALSE(m_pool->takeConnection(keyFor({}).get()));
  // The pool never hands out an idle one, whoever asks.
  EXPECT_FALSE(m_pool->takeConnection(keyFor(other).get()));
}

TEST_F(ConnectionPool, EntryTellsItsSocketAndProxyKind) {
  EXPECT_EQ(entry()->socket().get(), m_pair.client.get());
  struct {
    const char* proxyType;
    bool viaHTTPProxy;
  } cases[] = {{nullptr, false}, {"http", true}, {"socks5", false}, {"HTTP", false}};
  for (const auto& c : cases) {
    KeyParts parts;
    parts.proxyType = c.proxyType;
    EXPECT_EQ(entry(parts)->viaHTTPProxy(), c.viaHTTPProxy) << (c.proxyType ? c.proxyType : "direct");
  }
}

TEST(ConnectionPoolShared, OnePoolPerProcess) {
  auto pool = ZHTTPConnectionManager::shared();
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool.get(), ZHTTPConnectionManager::shared().get());
}

}  // namespace
