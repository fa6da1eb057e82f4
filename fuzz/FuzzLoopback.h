#pragma once
// For fuzz targets that play a server: a listener on a free loopback port,
// opened once. It holds no state between inputs, as each exchange has a
// connection of its own.

#include <cstdlib>

#include "foundation/ZStringUTF8.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"

inline ZServerSocket* fuzzLoopbackListener() {
  static ZServerSocket* s_listener = [] {
    ZSmartPtr<ZSocketEndpoint> endpoint = ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), 0);
    ZSmartPtr<ZServerSocket> server = endpoint ? endpoint->createServerSocket(true) : nullptr;
    if (!server || server->listen(16) != 0) std::abort();
    return server.detach();
  }();
  return s_listener;
}
