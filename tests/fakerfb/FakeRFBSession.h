#pragma once
// A plain RFB 3.8 session as a server runs it after the handshake: it reads
// every client message, notes each update request, and answers the first
// complete-picture request with a raw picture of the whole screen.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tests/fakerfb/FakeRFBServer.h"

namespace fakerfb {

// One update request as the server read it.
struct UpdateRequest {
  bool incremental;
  std::chrono::steady_clock::time_point when;
};

class SessionLog {
 public:
  void add(bool incremental) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back({incremental, std::chrono::steady_clock::now()});
  }
  std::vector<UpdateRequest> requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

 private:
  std::mutex m_mutex;
  std::vector<UpdateRequest> m_requests;
};

// Reads whatever the client sends until it goes.
void readUntilClosed(Peer& peer);

// Greets (3.8, None, a ServerInit of the size), then serves client messages
// until the link ends or, with closeAfterPicture, right after the first
// picture was sent. False when the client sent something unknown.
bool servePlainSession(Peer& peer, uint16_t width, uint16_t height, SessionLog* log, bool closeAfterPicture);

}  // namespace fakerfb
