#pragma once
// The engine's decode session against a real server, read message by
// message: the tests ask for what they want to see and read until it shows.

#include <cstdint>
#include <vector>

#include "tools/calyra-vnc-decode/CYVNCDecodeSession.h"

namespace vnc_test {

class PeerDecodeSession {
 public:
  int32_t open(int64_t port, const std::vector<int32_t>& encodings, int32_t bitsPerPixel = 32,
               MRFBClientDelegate* delegate = nullptr) {
    CYVNCDecodeSession::Options options;
    options.bitsPerPixel = bitsPerPixel;
    options.delegate = delegate;
    options.readTimeoutSeconds = 20;
    return session.open("127.0.0.1", port, encodings, options);
  }
  // Reads messages, asking for the next update after each, until the
  // condition holds or a read fails; whether it held.
  template <typename Condition>
  bool readUntil(Condition condition, int messages = 200) {
    for (int i = 0; i < messages && !condition(); ++i) {
      bool isUpdate = false;
      if (session.client()->readServerMessage(&isUpdate, nullptr) != 0) return false;
      if (isUpdate && !condition()) session.client()->requestUpdate(true, {});
    }
    return condition();
  }
  bool readFullFrame() { return readUntil([&] { return session.client()->hasFullFrame(); }); }
  std::vector<uint32_t> frame() {
    int64_t w = 0, h = 0;
    return session.frame(&w, &h);
  }

  CYVNCDecodeSession session;
};

}  // namespace vnc_test
