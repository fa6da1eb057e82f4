#pragma once
// How a redirect is followed, the same for every HTTP connection: where its
// "Location" points, and what the next request may carry there.
//
// Credentials stay with their origin: "Authorization" and "Cookie" fields are
// dropped when the scheme, host or port change. A redirect from https to
// http, or to any scheme other than http and https, is refused, and so is the
// one after the maximum. A 303 turns the request into a GET without body; every
// other status keeps the method, fields and body.

#include <cstdint>

#include "foundation/ZString.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResults.h"

class ZHTTPRedirect {
 public:
  ZHTTPRedirect() = delete;

  static constexpr int32_t kMaximumRedirects = 20;

  // The URL a "Location" value names from the URL that was redirected: an
  // absolute URL as it is, otherwise the reference resolved against the base
  // (RFC 3986: the empty reference, which is the base itself, a network
  // path, an absolute path, a query alone, or a path relative to the base's
  // directory, with "." and ".." segments removed).
  // Null when no URL results.
  static ZSmartPtr<ZURL> resolveLocation(const ZURL* base, const ZString* location);

  // The request that follows `current` to target after a redirect with this
  // status, when `followed` redirects of the same exchange were followed
  // already: 0 and *next, or kZResultHTTPTooManyRedirects, or kZResultFail for
  // a target the rules refuse, and no request.
  static int32_t follow(const ZHTTPRequest* current, const ZURL* target, int32_t status, int32_t followed,
                        ZSmartPtr<ZHTTPRequest>* next);
};
