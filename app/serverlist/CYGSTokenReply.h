#pragma once
// The token service's answer to a refresh: HTTP 200 with UTF-8 JSON text
// whose root object holds "status" (0 when the tokens were renewed) and the
// new "access_token" and "refresh_token".

#include <cstdint>

#include "foundation/ZSmartPtr.h"
#include "foundation/ZString.h"

class ZData;

namespace cy_gs_requests {

enum class TokenReplyKind {
  // No usable answer: no body, not UTF-8, not JSON, or a root that is no
  // object. The refresh failed like a network failure.
  kUnreadable,
  // "status" missing or not 0: the refresh token was refused.
  kRefused,
  // "status" 0; each token null when the reply lacks it or it is no string.
  kRenewed,
};

struct TokenReply {
  TokenReplyKind kind = TokenReplyKind::kUnreadable;
  ZSmartPtr<ZString> accessToken;
  ZSmartPtr<ZString> refreshToken;
};

TokenReply readTokenReply(const ZData* body);

}  // namespace cy_gs_requests
