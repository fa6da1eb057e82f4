// The VNC session's set-up on a hostile server's bytes, over a real loopback
// connection: the version answered, the security choice with its prompts
// answered at once, anonymous TLS and VeNCrypt negotiation, ServerInit, the
// Apple session choice and the first updates. Whatever arrives, the session
// thread ends on its own once the server has closed, with at most one error
// and nothing read or written out of bounds (the sanitizers watch).
//
// Input: byte 0 sets the size of the pieces the server sends; the rest is
// what it sends.

#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + input[0] % 64;
  const std::string reply(reinterpret_cast<const char*>(input) + 1, size - 1);
  fuzz_session::runSession([&](int peer) {
    for (size_t at = 0; at < reply.size(); at += piece) {
      if (send(peer, reply.data() + at, std::min(piece, reply.size() - at), MSG_NOSIGNAL) < 0) break;
    }
    shutdown(peer, SHUT_WR);
  });
  return 0;
}
