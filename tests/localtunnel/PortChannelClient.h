#pragma once
// A VELA client that stands in for a cloud session: each port channel is a
// plain TCP connection to that port on 127.0.0.1, so whatever listens there
// (Xvnc) plays the remote computer. It records the channels asked for and
// can refuse them with a code.

#include <atomic>
#include <mutex>
#include <vector>

#include "app/connection/CYPClient.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "network/ZSocketStream.h"

namespace local_tunnel_test {

class PortChannelClient final : public CYPClient {
 public:
  static constexpr char kClassName[] = "PortChannelClient";
  ZClassName className() const override { return kClassName; }

  struct Request {
    int64_t port;
    uint32_t flags;
  };

  // Every later channel is refused with the code (0: none are).
  std::atomic<int32_t> refusal{0};

  int32_t openPortChannel(int64_t port, uint32_t flags, ZSmartPtr<ZInputStream>* input,
                          ZSmartPtr<ZOutputStream>* output) override {
    {
      std::lock_guard lock(m_mutex);
      m_requests.push_back({port, flags});
    }
    if (refusal != 0) return refusal;
    ZSmartPtr<ZSocket> socket = ZSocket::createTCP(kZSocketFamilyIPv4);
    ZSmartPtr<ZSocketEndpoint> remote = ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), port);
    const int32_t result = socket->connectWithTimeout(remote.get(), 10);
    if (result != 0) return result;
    *input = ZSocketInputStream::create(socket.get());
    *output = ZSocketOutputStream::create(socket.get());
    return 0;
  }

  std::vector<Request> requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

 private:
  std::mutex m_mutex;
  std::vector<Request> m_requests;
};

}  // namespace local_tunnel_test
