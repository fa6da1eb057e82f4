#pragma once
// The rules every request to the cloud service follows, apart from the
// request object so that each can be checked on its own: where a request
// goes, which base URLs may carry the account's secrets, where a redirect may
// lead, and which kind of failure a result code is for the session.

#include <cstdint>

#include "foundation/ZSmartPtr.h"

class ZString;
class ZURL;

namespace cy_gs_requests {

// The base URL's scheme, host and port, and as path the base URL's path with
// the name appended as it is (no separator added: "/api/" + "register" is
// "/api/register", "/api" + "register" is "/apiregister"), or "/" and the
// name when the base path is empty; no query, user or password. Null for a
// null base or name.
ZSmartPtr<ZURL> requestURL(const ZURL* base, const ZString* name);

// Whether requests may go to the base URL: https to any host, http only to a
// loopback host ("localhost", 127.0.0.0/8, ::1), since over http the
// tokens, the password hash and the session cookie travel in the clear.
bool isAllowedBaseURL(const ZURL* url);

// Whether both URLs name the same scheme (case-insensitive), host
// (case-insensitive) and port.
bool isSameOrigin(const ZURL* first, const ZURL* second);

// The session's failure kind (MCYGSSession::kFailure...) of an HTTP-layer
// or reply result: TLS for the negotiation and every certificate error, a
// host name that the certificate does not name and an expired certificate
// included (the user then sees a certificate problem, not a network that
// never comes back); proxy for the proxy errors; server for an unusable
// reply (-601); network for everything else.
int32_t failureKindForResult(int32_t result);

}  // namespace cy_gs_requests
