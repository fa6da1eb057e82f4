#pragma once
// The result codes of the network layer beyond the foundation's (which the
// sockets and streams return too: -2, -3, -100 ... -120). Their log texts are
// in ZNetworkResults.cpp, or in the foundation's table for those it has long
// held.

#include <cstdint>

#include "foundation/ZResultCodes.h"

// zlib failed: set-up, bad data, or a stream used after its end.
inline constexpr int32_t kZResultZLibError = -130;
// zlib could make no progress: it needs more input or more output space.
inline constexpr int32_t kZResultZLibNoProgress = -131;

// WebSocket reads: the bytes delivered belong to a control frame or to a text
// message (the count is set); a frame that cannot be followed, or a source
// that ended inside a frame (both final).
inline constexpr int32_t kZWebSocketReadControl = -150;
inline constexpr int32_t kZWebSocketReadText = -151;
inline constexpr int32_t kZWebSocketBadFrame = -152;
inline constexpr int32_t kZWebSocketTruncated = -153;

// Reliable UDP: a data, ack or fragment datagram too short for its header or
// with more payload than a record holds.
inline constexpr int32_t kZResultUDPPacketLength = -12;

// Proxies: the proxy could not be reached, refused, or answered nonsense; it
// refused the credentials; it accepts none of the authentication methods
// offered.
inline constexpr int32_t kZResultProxyInvalidResponse = -700;
inline constexpr int32_t kZResultProxyAuthenticationFailed = -701;
inline constexpr int32_t kZResultProxyNoAcceptableMethod = -702;

// Connecting: the host name has no usable address; a reliable-UDP peer
// stopped answering.
inline constexpr int32_t kZResultNoAddress = -1500;
inline constexpr int32_t kZResultConnectionTimeout = -1501;
