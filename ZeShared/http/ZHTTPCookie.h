#pragma once
// One cookie as a server sets it in one "Set-Cookie" field, or the cookies a
// request carries, gathered from the jar.
//
// Parsing follows RFC 6265: the field is read on its own (a combined header
// joins fields with ", " and an Expires date holds a comma, so fields are
// never split at commas), name and value are trimmed and kept as sent, and
// attribute names ignore case. A Domain attribute that does not cover the
// request host, or names a public suffix other than the host, drops the
// cookie; without one the cookie is host-only. A
// cookie is made on one thread and only read once handed on. Descriptions
// name cookies but never show their values.

#include <cstdint>
#include <string>

#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class ZHTTPCookie : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPCookie";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPCookie, ZObject>(this, name); }

  // The cookie of one "Set-Cookie" field value received in answer to a
  // request for requestHost and requestPath; null when the field names no
  // cookie, holds control characters in its name or value, or its Domain
  // does not cover the request host or is a public suffix other than it. Without a request host the cookie has
  // no domain and never matches a request.
  static ZSmartPtr<ZHTTPCookie> createWithSetCookie(const ZString* value, const ZString* requestHost,
                                                    const ZString* requestPath);
  // A cookie to send, holding the given pairs; used by the jar.
  static ZSmartPtr<ZHTTPCookie> createWithValues(const ZDictionary* values);

  // An Expires date in any form that RFC 6265's date reading accepts
  // ("Wed, 09 Jun 2021 10:18:14 GMT", "Wed, 09-Jun-21 10:18:14 GMT", the
  // asctime form ...), always taken as UTC; null when it names no real date.
  static ZSmartPtr<ZDate> parseExpiryDate(const ZString* text);

  // Whether host equals domain, or ends with "." and domain and is not an IP
  // address. Both are compared as given: callers lower-case them.
  static bool domainMatches(const std::string& host, const std::string& domain);
  // Whether a cookie for cookiePath is sent with a request for requestPath.
  static bool pathMatches(const std::string& requestPath, const std::string& cookiePath);
  // The path a cookie without a Path attribute gets: the request path up to
  // its last "/", and "/" when that leaves nothing or the path is not absolute.
  static std::string defaultPath(const std::string& requestPath);

  // Cookie names to values, exactly as the server sent them.
  ZSmartPtr<ZDictionary> values() const { return m_values; }
  // The lower-cased domain without a leading "."; null when unknown.
  ZSmartPtr<ZString> domain() const { return m_domain; }
  ZSmartPtr<ZString> path() const { return m_path; }
  // True when no Domain attribute was given: sent to the setting host only.
  bool isHostOnly() const { return m_hostOnly; }
  bool isSecure() const { return m_secure; }
  bool isHttpOnly() const { return m_httpOnly; }
  bool hasMaxAge() const { return m_hasMaxAge; }
  int32_t maxAge() const { return m_maxAge; }
  ZSmartPtr<ZDate> expires() const { return m_expires; }

  // When the cookie stops being sent, as seconds since 1970, for a cookie
  // received at receivedAt: Max-Age wins over Expires (zero or less is
  // already past), and a cookie with neither lasts for ever (+infinity).
  double expiryTime(double receivedAt) const;

  // The pairs as a "Cookie" field value: "name=value" joined by "; ".
  ZSmartPtr<ZString> cookieHeaderValue() const;

  ZSmartPtr<ZString> description() const override;

 private:
  ZHTTPCookie();
  bool parse(const std::string& field, const ZString* requestHost, const ZString* requestPath);

  ZSmartPtr<ZMutableDictionary> m_values;
  ZSmartPtr<ZString> m_domain;
  ZSmartPtr<ZString> m_path;
  int32_t m_maxAge = -1;
  bool m_hasMaxAge = false;
  ZSmartPtr<ZDate> m_expires;
  bool m_hostOnly = true;
  bool m_httpOnly = false;
  bool m_secure = false;
};
