#pragma once
// The result codes of the HTTP layer and of the connections built on it. HTTP
// code returns the general ones (a malformed message is kZResultFail, a stream
// cut short kZResultEndOfStream, a cancel kZResultCancelled) by their names in
// foundation/ZResultCodes.h; these are the HTTP band's own. Their log texts are
// registered in ZHTTPResults.cpp, or, for kZResultHTTPNoInternet, in the
// foundation's table.

#include <cstdint>

#include "foundation/ZResultCodes.h"

// An answer that cannot be used: no complete head, a body that does not
// decode, a status the service does not take.
inline constexpr int32_t kZResultHTTPBadServerResponse = -601;
// A received line over the parser's line limit, or a head or trailer over
// its head limit.
inline constexpr int32_t kZResultHTTPLineTooLong = -602;
// A "Content-Length" or chunk size below 0 or above what a body may hold.
inline constexpr int32_t kZResultHTTPLengthOutOfRange = -603;
// The system reports no network path at all.
inline constexpr int32_t kZResultHTTPNoInternet = -605;
// A redirect that cannot be followed: no usable "Location", a target the
// redirect rules refuse, one redirect too many, or a handler that answered
// null.
inline constexpr int32_t kZResultHTTPRedirectFailed = -606;
// One redirect more than an exchange may follow.
inline constexpr int32_t kZResultHTTPTooManyRedirects = -607;
// A body, after decoding, over the most its receiver was set to keep in
// memory.
inline constexpr int32_t kZResultHTTPBodyTooLarge = -608;
