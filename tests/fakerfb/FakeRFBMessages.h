#pragma once
// Server messages as a server writes them, for scripts that drive the
// engine's message step: a plain 3.8 start without authentication, update
// and rectangle heads, and zlib streams from zlib itself.

#include <cstdint>
#include <string>

#include "tests/fakerfb/FakeRFBServer.h"

namespace fakerfb {

// Version 3.8, security type 1, result 0, the client's init byte, then
// ServerInit of the size with the name "fake". False (and noted) when the
// client answered something else.
bool plainStart(Peer& peer, uint16_t width, uint16_t height);
// Apple's 3.889 greeting with security type 1 and no result reason, then the
// client's init byte and the ServerInit bytes given. False (and noted) when
// the client chose another type.
bool appleStart(Peer& peer, const Bytes& serverInitBytes);

// FramebufferUpdate with its rectangle count.
Bytes updateHead(uint16_t rectangles);
// A rectangle header: x, y, width, height, the signed encoding.
Bytes rectHead(uint16_t x, uint16_t y, uint16_t width, uint16_t height, int32_t encoding);

// The bytes as one zlib stream: finished, or ending in a sync flush (as the
// Apple messages send it).
Bytes zlibStream(const Bytes& plain, bool finish);

// AES-128-ECB of whole blocks with the key, as the Apple session key is used.
Bytes ecbEncrypt(const uint8_t key[16], const Bytes& plain);

// Waits until the client closes its end (or the server's wait ends).
void drainUntilClosed(Peer& peer);

Bytes operator+(Bytes a, const Bytes& b);

}  // namespace fakerfb
