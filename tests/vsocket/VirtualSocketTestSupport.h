#pragma once
// What the virtual-socket tests, benchmark and fuzz target share: a connected
// pair of local stream sockets to carry the frames, frames written by hand, a
// peer that speaks raw bytes, and dispatchers on either end of a carrier.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "network/ZSocket.h"
#include "network/ZSocketDispatcherVirtual.h"
#include "network/ZSocketEndpoint.h"
#include "network/ZSocketStream.h"
#include "network/ZSocketVirtual.h"

namespace vsocket_test {

// Two connected local stream sockets (null on failure): the carrier.
inline std::pair<ZSmartPtr<ZSocket>, ZSmartPtr<ZSocket>> carrierPair() {
  std::string folder = (std::filesystem::temp_directory_path() / "calyra-vsocket-XXXXXX").string();
  if (!mkdtemp(folder.data())) return {};
  const std::string path = folder + "/carrier";
  sockaddr_un record{};
  record.sun_family = AF_UNIX;
  std::strncpy(record.sun_path, path.c_str(), sizeof record.sun_path - 1);
  ZSmartPtr<ZSocketEndpoint> endpoint =
      ZSocketEndpoint::createWithSockaddr(reinterpret_cast<const sockaddr*>(&record), sizeof record);
  ZSmartPtr<ZServerSocket> listener = endpoint ? endpoint->createServerSocket(false) : nullptr;
  std::pair<ZSmartPtr<ZSocket>, ZSmartPtr<ZSocket>> pair;
  if (listener && listener->listen(1) == 0) {
    pair.first = ZSocket::create(kZSocketFamilyLocal, kZSocketKindTCP, false);
    if (pair.first->connectWithTimeout(endpoint.get(), 10) != 0 || listener->acceptWithTimeout(10, &pair.second) != 0)
      pair = {};
  }
  if (listener) listener->cancel();
  std::filesystem::remove_all(folder);
  return pair;
}

// A dispatcher reading and writing the socket through socket streams.
inline ZSmartPtr<ZSocketDispatcherVirtual> dispatcherOn(ZSocket* carrier, double readTimeout = 60) {
  ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(carrier);
  input->setTimeout(readTimeout);
  return ZSocketDispatcherVirtual::create(input.get(), ZSocketOutputStream::create(carrier).get());
}

inline ZSmartPtr<ZSocketEndpoint> port(int64_t number) {
  return ZSocketEndpoint::create(ZSocketAddress::anyIPv4().get(), number);
}

// One frame as it goes over the carrier.
inline std::string frame(uint8_t type, uint16_t channel, const std::string& payload = {}) {
  std::string bytes;
  bytes += static_cast<char>(type);
  bytes += static_cast<char>(channel & 0xFF);
  bytes += static_cast<char>(channel >> 8);
  bytes += static_cast<char>(payload.size() & 0xFF);
  bytes += static_cast<char>((payload.size() >> 8) & 0xFF);
  return bytes + payload;
}

inline std::string portPayload(uint16_t number) {
  return std::string{static_cast<char>(number & 0xFF), static_cast<char>(number >> 8)};
}

// Sends every byte, waiting for room: 0 or the failure.
inline int32_t sendAll(ZSocket* socket, const std::string& bytes, double seconds = 30) {
  uint64_t done = 0;
  while (done < bytes.size()) {
    uint64_t sent = 0;
    const int32_t result = socket->send(bytes.data() + done, bytes.size() - done, &sent, nullptr);
    if (result == 0) {
      done += sent;
      continue;
    }
    if (result != -101) return result;
    const int32_t waited = socket->waitWritable(seconds);
    if (waited != 0) return waited;
  }
  return 0;
}

// Reads until `count` bytes came, the socket ends or fails, or a wait of
// `seconds` brings nothing; the bytes, and the last code in *result.
inline std::string receiveUpTo(ZSocket* socket, uint64_t count, double seconds = 30, int32_t* result = nullptr) {
  std::string bytes;
  int32_t last = 0;
  char buffer[65536];
  while (bytes.size() < count) {
    uint64_t length = 0;
    last = socket->receive(buffer, std::min<uint64_t>(sizeof buffer, count - bytes.size()), &length, nullptr);
    if (last == 0) {
      bytes.append(buffer, length);
      continue;
    }
    if (last != -102) break;
    last = socket->waitReadable(seconds);
    if (last != 0) break;
  }
  if (result) *result = last;
  return bytes;
}

}  // namespace vsocket_test
