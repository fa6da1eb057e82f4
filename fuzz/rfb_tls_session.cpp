// The VNC session's TLS security on a hostile server's bytes, over a real
// loopback connection: the server's plain bytes (version, security types,
// VeNCrypt version, acknowledgement, subtypes and the subtype's answer, or
// anonymous TLS) and then, once the session starts its TLS layer, a real
// TLS server (anonymous Diffie-Hellman) that carries the rest inside: the
// inner security types, VNC authentication, plain credentials' result,
// security result, ServerInit and the first messages. Whatever arrives, the
// session thread ends on its own once the server has closed, with at most
// one error and nothing read or written out of bounds (the sanitizers
// watch).
//
// Input: byte 0 sets the size of the pieces the server sends; bytes 1-2 the
// length of the plain part (BE16); the plain part; the rest is sent inside
// TLS, should the session start it.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSession.h"
#include "tests/fakerfb/FakeTLS.h"

namespace {

// How long the session may stay silent before the server takes it that no
// TLS layer is coming. The session writes its TLS hello as soon as it has
// read the bytes that ask for it.
constexpr int kSilenceMilliseconds = 50;

void sendInPieces(int peer, const std::string& bytes, size_t piece) {
  for (size_t at = 0; at < bytes.size(); at += piece) {
    if (send(peer, bytes.data() + at, std::min(piece, bytes.size() - at), MSG_NOSIGNAL) < 0) return;
  }
}

// Reads the session's plain bytes up to the start of a TLS handshake record
// (0x16, then 0x03 for the version), which stays unread; false when the
// session closes or stays silent first.
bool awaitTLSHello(int peer) {
  for (;;) {
    pollfd wait{peer, POLLIN, 0};
    if (poll(&wait, 1, kSilenceMilliseconds) <= 0) return false;
    uint8_t buffer[256];
    const ssize_t peeked = recv(peer, buffer, sizeof buffer, MSG_PEEK);
    if (peeked <= 0) return false;
    const auto count = static_cast<size_t>(peeked);
    size_t plain = 0;
    while (plain < count && !(buffer[plain] == 0x16 && (plain + 1 == count || buffer[plain + 1] == 0x03))) ++plain;
    if (plain > 0 && recv(peer, buffer, plain, 0) != static_cast<ssize_t>(plain)) return false;
    if (plain < count) return true;
  }
}

void serveTLS(int peer, const std::string& inside, size_t piece) {
  fakerfb::Peer link(dup(peer));
  fakerfb::ServerTLS tls(link, "", "");
  if (!tls.accept()) return;
  for (size_t at = 0; at < inside.size(); at += piece) {
    const std::string part = inside.substr(at, piece);
    if (!tls.write(fakerfb::Bytes(part.begin(), part.end()))) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 3) return 0;
  const size_t piece = 1 + input[0] % 64;
  const size_t plainLength = std::min<size_t>(size_t{input[1]} << 8 | input[2], size - 3);
  const std::string plain(reinterpret_cast<const char*>(input) + 3, plainLength);
  const std::string inside(reinterpret_cast<const char*>(input) + 3 + plainLength, size - 3 - plainLength);
  fuzz_session::runSession([&](int peer) {
    sendInPieces(peer, plain, piece);
    if (awaitTLSHello(peer)) serveTLS(peer, inside, piece);
    shutdown(peer, SHUT_WR);
  });
  return 0;
}
