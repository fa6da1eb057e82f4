#pragma once
// A parsed URL: scheme, user, password, host, port, path, query and fragment,
// taken apart from a URL text or made from parts, with its query parameters
// and the texts built back from it (the whole URL, and the request target an
// HTTP request line carries).
//
// The parser is strict where a mistake would send traffic elsewhere (a "//"
// authority is required, a port must be a TCP port) and lenient otherwise:
// characters are not validated. The query ends at the first "#" and starts at
// the first "?"; user information ends at the last "@" of the authority.
//
// The path is kept twice: decoded, for callers that read it, and as raw,
// still-escaped text, from which every URL text is built. A request target is
// therefore never made of decoded text, and since the raw path, query and
// fragment never hold a control character or a space (those are escaped when
// a URL is made), no request target can carry CR or LF.
//
// A URL never changes after it is created and may be shared between threads.

#include <cstdint>

#include "foundation/ZNumber.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class ZDictionary;
class ZMutableDictionary;

class ZURL : public ZObject {
 public:
  static constexpr char kClassName[] = "ZURL";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZURL, ZObject>(this, name); }

  // Null when the text is null, has no ":", has no "//" after the scheme, has
  // a "[" host without "]" or with anything but ":" port after it, has a
  // control character or a space in its scheme or host, or has a port that is not
  // decimal digits from 0 to 65535. A host without brackets ends at its first
  // ":", so a second ":" makes the port invalid. A text without a port gets its scheme's default
  // port: 80 for "http" and "ws", 443 for "https" and "wss", 5900 for "vnc", 22 for "ssh", 3389 for "rdp" (compared
  // case-sensitively), none for any other scheme.
  static ZSmartPtr<ZURL> createWithString(const ZString* text);
  // From parts; no default port is filled in and the fragment is null. The
  // path is decoded text (a leading "/" is added when it has none); its raw
  // form escapes everything that may not stand in a path. The query is raw
  // text, in which controls, spaces and "#" are escaped.
  static ZSmartPtr<ZURL> create(const ZString* scheme, const ZString* host, const ZNumber* port, const ZString* path,
                                const ZString* query, const ZString* user, const ZString* password);

  // The fields, retained; any of them may be null except the path, which is
  // empty when the URL has none.
  ZSmartPtr<ZString> scheme() const { return m_scheme; }
  ZSmartPtr<ZString> host() const { return m_host; }
  ZSmartPtr<ZNumber> port() const { return m_port; }
  // Percent-decoded; when the escapes do not decode as UTF-8, the raw text.
  ZSmartPtr<ZString> path() const { return m_path; }
  // The path as it stands in the URL text, still escaped.
  ZSmartPtr<ZString> rawPath() const { return m_rawPath; }
  ZSmartPtr<ZString> query() const { return m_query; }
  ZSmartPtr<ZString> fragment() const { return m_fragment; }
  ZSmartPtr<ZString> user() const { return m_user; }
  ZSmartPtr<ZString> password() const { return m_password; }

  // The pairs of the query and then of the fragment (a fragment pair replaces
  // a query pair of the same name); null when the URL has neither.
  ZSmartPtr<ZMutableDictionary> queryParameters() const;
  // The "name=value" pairs of a query text split at "&", with "+" read as a
  // space and percent escapes decoded; a later name replaces an earlier one,
  // a piece without "=" is skipped. A name or value whose escapes do not
  // decode as UTF-8 is kept as written. Empty for a null or empty text.
  static ZSmartPtr<ZMutableDictionary> parseQueryString(const ZString* query);
  // The dictionary's pairs in its own order, "name=value" joined by "&", both
  // percent-escaped so that "&", "=" and "+" in them read back as themselves.
  // A name whose value is not a string, or is empty, is written alone.
  static ZSmartPtr<ZMutableString> queryStringFromDictionary(const ZDictionary* dictionary);

  // scheme "://" [user [":" password] "@"] host [":" port] path ["?" query]
  // ["#" fragment]. The port is left out when it is the scheme's default.
  ZSmartPtr<ZMutableString> absoluteString() const;
  // Path (or "/"), query and fragment.
  ZSmartPtr<ZMutableString> stringWithoutScheme() const;
  // What an HTTP request line carries: the origin form (path or "/", then
  // "?" query) or, when absolute, scheme "://" host [":" port] before path
  // and query. The fragment is the client's own and never sent, and neither
  // is user information.
  ZSmartPtr<ZMutableString> requestTarget(bool absolute) const;

  // Equal when the other is a URL with the same absolute string; the hash is
  // that string's, so equal URLs hash equally.
  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  // "<url: " absolute string ">", with a password, the query and the
  // fragment each shown as "***".
  ZSmartPtr<ZString> description() const override;
  // The URL parsed again from its absolute string (which fills in a default
  // port); the URL itself when its text does not parse back.
  ZSmartPtr<ZObject> copy() const override;

 private:
  ZURL() = default;

  // kLeftOut writes neither user nor password.
  enum class Password { kShown, kHidden, kLeftOut };
  void appendAuthority(ZMutableString* text, Password password) const;
  void appendTarget(ZMutableString* text, bool rootWhenEmpty, bool withFragment) const;
  ZSmartPtr<ZMutableString> buildString(Password password) const;

  ZSmartPtr<ZString> m_scheme;
  ZSmartPtr<ZString> m_host;
  ZSmartPtr<ZNumber> m_port;
  ZSmartPtr<ZString> m_query;
  ZSmartPtr<ZString> m_path;
  ZSmartPtr<ZString> m_rawPath;
  ZSmartPtr<ZString> m_user;
  ZSmartPtr<ZString> m_password;
  ZSmartPtr<ZString> m_fragment;
};
