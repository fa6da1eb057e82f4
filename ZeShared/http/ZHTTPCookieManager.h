#pragma once
// The process-wide, in-memory cookie jar that every HTTP connection shares.
//
// Cookies are kept one per name, domain and path (RFC 6265): a later cookie
// with the same three replaces the earlier one in place, and one that has
// already expired (Max-Age=0, a past Expires) removes it. A lookup answers
// the unexpired cookies whose domain and path match the request, Secure ones
// only over a secure channel, with the longest matching path winning when two
// share a name. The jar is never written anywhere. Every operation holds the
// jar's mutex, so connections on worker threads and the main thread may use
// it together.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPCookie.h"

class ZHTTPCookieManager : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPCookieManager";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPCookieManager, ZObject>(this, name); }

  // The jar the connections use, made on first use.
  static ZSmartPtr<ZHTTPCookieManager> shared();
  // A separate jar reading the time (seconds since 1970) from now; the wall
  // clock when none is given.
  static ZSmartPtr<ZHTTPCookieManager> create(std::function<double()> now = {});

  // The cookies to send with a request to host and path, gathered into one
  // cookie whose values() and cookieHeaderValue() hold them; null when none
  // applies. A path that is not absolute is looked up as "/". Secure cookies
  // are only answered for a secure channel.
  ZSmartPtr<ZHTTPCookie> cookieForHost(const ZString* host, const ZString* path, bool secureChannel);
  // The same for a request URL; "https" and "wss" are secure channels.
  ZSmartPtr<ZHTTPCookie> cookieForURL(const ZURL* url);

  // Stores a cookie received now; one without a domain or path is dropped.
  void setCookie(ZHTTPCookie* cookie);
  // Stores the cookie of each "Set-Cookie" field value (one field each, as
  // ZHTTPMessage::setCookieValues keeps them) received in answer to the URL;
  // a value that does not parse is ignored.
  void setCookiesFromFields(const std::vector<std::string>& values, const ZURL* url);

 private:
  friend class ZClassRegistration<ZHTTPCookieManager>;
  explicit ZHTTPCookieManager(std::function<double()> now = {});

  struct Entry {
    ZSmartPtr<ZHTTPCookie> cookie;
    double expiresAt;
  };

  ZMutexInline m_mutex;
  std::function<double()> m_now;
  std::vector<Entry> m_cookies;  // in order of first storing
};
