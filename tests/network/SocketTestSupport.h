#pragma once
// What the network tests share: loopback endpoints of either family, listening
// sockets, connected pairs, and a port nobody listens on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "foundation/ZStringUTF8.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "tests/support/PeerProcess.h"
// Tests of other folders take text() and utf8() from here.
#include "tests/network/TextTestSupport.h"

inline const char* familyName(int32_t family) { return family == kZSocketFamilyIPv4 ? "IPv4" : "IPv6"; }

inline ZSmartPtr<ZSocketEndpoint> loopbackEndpoint(int32_t family, int64_t port) {
  return ZSocketEndpoint::createWithString(zString(family == kZSocketFamilyIPv4 ? "127.0.0.1" : "::1").get(), port);
}

// A socket listening on a free loopback port; the endpoint to connect to.
inline ZSmartPtr<ZServerSocket> listenOnLoopback(int32_t family, ZSmartPtr<ZSocketEndpoint>* endpoint,
                                                 int32_t backlog = 16) {
  ZSmartPtr<ZServerSocket> server = loopbackEndpoint(family, 0)->createServerSocket(true);
  if (!server || server->listen(backlog) != 0) return nullptr;
  if (endpoint) *endpoint = server->localEndpoint();
  return server;
}

// A loopback port that refuses connections: bound once, then let go.
inline int64_t closedPort(int32_t family) {
  ZSmartPtr<ZServerSocket> probe = loopbackEndpoint(family, 0)->createServerSocket(false);
  const int64_t port = probe->localEndpoint()->port();
  probe->cancel();
  return port;
}

struct ConnectedPair {
  ZSmartPtr<ZSocket> client;
  ZSmartPtr<ZSocket> server;
};

inline ConnectedPair connectedPair(int32_t family) {
  ConnectedPair pair;
  ZSmartPtr<ZSocketEndpoint> endpoint;
  ZSmartPtr<ZServerSocket> listener = listenOnLoopback(family, &endpoint);
  EXPECT_TRUE(listener);
  if (!listener) return pair;
  pair.client = ZSocket::createTCP(family);
  EXPECT_EQ(pair.client->connectWithTimeout(endpoint.get(), 5), 0);
  EXPECT_EQ(listener->acceptWithTimeout(5, &pair.server), 0);
  return pair;
}

// Both families, for tables of cases that hold for each.
class EachFamily : public ::testing::TestWithParam<int32_t> {};

inline std::string familyTestName(const ::testing::TestParamInfo<int32_t>& info) { return familyName(info.param); }
