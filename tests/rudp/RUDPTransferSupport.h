#pragma once
// Connected pairs of reliable UDP sockets and a checked bulk transfer for the
// socket tests: a writer thread sends a position-dependent byte pattern on
// channel 0 with numbered messages mixed in; the reader checks every byte in
// order and every message that arrives.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZClock.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZThread.h"
#include "rudp/ZSocketZUDP.h"
#include "tests/network/SocketTestSupport.h"
#include "tests/rudp/RUDPRelaySupport.h"

namespace rudp_test {

struct ConnectedUDPPair {
  ZSmartPtr<ZSocket> serverUDP;
  ZSmartPtr<ZSocketZUDP> listener;
  ZSmartPtr<ZSocketZUDP> client;
  ZSmartPtr<ZSocketZUDP> server;
};

// A listener on loopback and a client connected to it, directly or through
// whatever address route gives for the listener's.
inline ConnectedUDPPair connectedUDPPair(const std::function<ZSmartPtr<ZSocketEndpoint>(ZSocketEndpoint*)>& route = {},
                                         const char* address = "127.0.0.1") {
  ConnectedUDPPair pair;
  pair.serverUDP = ZSocketEndpoint::createWithString(zString(address).get(), 0)->createBoundUDPSocket();
  if (!pair.serverUDP) return pair;
  pair.listener = ZSocketZUDP::create(pair.serverUDP.get());
  if (pair.listener->listen(10) != 0) return pair;
  ZSmartPtr<ZSocketEndpoint> target = pair.listener->localEndpoint();
  if (route) target = route(target.get());
  ZSmartPtr<ZSocketZUDP> client =
      ZSocketZUDP::createBound(ZSocketEndpoint::createWithString(zString(address).get(), 0).get());
  if (!client || client->connectWithTimeout(target.get(), 10) != 0) return pair;
  ZSmartPtr<ZSocket> accepted;
  if (pair.listener->acceptWithTimeout(10, &accepted) != 0) return pair;
  pair.client = client;
  pair.server = zCast<ZSocketZUDP>(accepted);
  return pair;
}

inline int32_t sendAll(ZSocket* socket, const std::string& text) { return sendAll(socket, text.data(), text.size()); }

// Up to length bytes of channel 0 within the time.
inline std::string readString(ZSocket* socket, uint64_t length, double seconds = 10) {
  std::string out;
  const double deadline = ZClock::monotonic()->now() + seconds;
  std::vector<char> buffer(length);
  while (out.size() < length && ZClock::monotonic()->now() < deadline) {
    const int32_t waited = socket->waitReadable(0.2);
    if (waited != 0 && waited != -102) break;
    uint64_t got = 0;
    if (socket->receive(buffer.data(), length - out.size(), &got, nullptr) == 0) out.append(buffer.data(), got);
  }
  return out;
}

// The next message of the stream id within the time, or "".
inline std::string readMessage(ZSocketZUDP* socket, uint16_t streamID, double seconds = 10) {
  const double deadline = ZClock::monotonic()->now() + seconds;
  while (ZClock::monotonic()->now() < deadline) {
    uint16_t id = 0;
    uint32_t reserved = 0;
    ZSmartPtr<ZMutableData> message;
    if (socket->readMessage(&id, &reserved, &message) == 0 && id == streamID)
      return std::string(reinterpret_cast<const char*>(message->bytes()), message->length());
    ZThread::sleep(0.01);
  }
  return "";
}

inline uint8_t patternByte(uint64_t offset) {
  return static_cast<uint8_t>(offset * 7 + (offset >> 10) * 13 + (offset >> 18));
}

// Message number n: its number in 4 bytes, then bytes derived from it.
inline std::vector<uint8_t> numberedMessage(uint32_t number) {
  std::vector<uint8_t> message(4 + 100 + (number * 997) % 4000);
  std::memcpy(message.data(), &number, 4);
  for (uint64_t index = 4; index < message.size(); ++index) message[index] = static_cast<uint8_t>(number + index * 3);
  return message;
}

struct TransferResult {
  bool streamIntact = false;
  uint64_t streamBytes = 0;
  uint64_t messages = 0;
  uint64_t corruptMessages = 0;
  std::string failure;
};

// Sends total bytes from `from` to `to` with `messages` messages spread over
// them, and reads on `to` until everything arrived or the time ran out.
inline TransferResult transfer(ZSocketZUDP* from, ZSocketZUDP* to, uint64_t total, uint32_t messages, double seconds) {
  TransferResult result;
  std::atomic<int32_t> writeFailure{0};
  std::thread writer([&] {
    constexpr uint64_t kChunk = 32768;
    std::vector<uint8_t> chunk(kChunk);
    const uint64_t spacing = messages ? total / messages : total + 1;
    uint32_t nextMessage = 0;
    for (uint64_t offset = 0; offset < total;) {
      const uint64_t length = total - offset < kChunk ? total - offset : kChunk;
      for (uint64_t index = 0; index < length; ++index) chunk[index] = patternByte(offset + index);
      if (const int32_t failed = sendAll(from, chunk.data(), length)) {
        writeFailure = failed;
        return;
      }
      offset += length;
      while (nextMessage < messages && offset >= (nextMessage + 1) * spacing) {
        const std::vector<uint8_t> message = numberedMessage(nextMessage++);
        from->sendMessage(7, message.data(), message.size(), 0);
      }
    }
  });

  std::set<uint32_t> seen;
  std::vector<uint8_t> buffer(65536);
  const double deadline = ZClock::monotonic()->now() + seconds;
  result.streamIntact = true;
  while (result.streamBytes < total && ZClock::monotonic()->now() < deadline) {
    const int32_t waited = to->waitReadable(0.5);
    if (waited != 0 && waited != -102) {
      result.failure = "wait: " + std::to_string(waited);
      break;
    }
    for (;;) {
      uint16_t id = 0;
      uint32_t reserved = 0;
      ZSmartPtr<ZMutableData> message;
      if (to->readMessage(&id, &reserved, &message) != 0) break;
      uint32_t number = 0;
      if (message->length() >= 4) std::memcpy(&number, message->bytes(), 4);
      const std::vector<uint8_t> expected = numberedMessage(number);
      const bool intact = id == 7 && message->length() == expected.size() &&
                          std::memcmp(message->bytes(), expected.data(), expected.size()) == 0 &&
                          seen.insert(number).second;
      ++(intact ? result.messages : result.corruptMessages);
    }
    uint64_t got = 0;
    const int32_t read = to->receive(buffer.data(), buffer.size(), &got, nullptr);
    if (read == -102) continue;
    if (read != 0) {
      result.failure = "read: " + std::to_string(read);
      break;
    }
    for (uint64_t index = 0; index < got && result.streamIntact; ++index) {
      if (buffer[index] != patternByte(result.streamBytes + index)) {
        result.streamIntact = false;
        result.failure = "byte " + std::to_string(result.streamBytes + index) + " differs";
      }
    }
    result.streamBytes += got;
    if (!result.streamIntact) break;
  }
  if (result.streamBytes < total && result.failure.empty())
    result.failure = "only " + std::to_string(result.streamBytes) + " bytes in time";
  from->cancel();
  writer.join();
  if (writeFailure != 0 && result.failure.empty()) result.failure = "write: " + std::to_string(writeFailure.load());
  if (result.streamBytes < total) result.streamIntact = false;
  return result;
}

}  // namespace rudp_test
