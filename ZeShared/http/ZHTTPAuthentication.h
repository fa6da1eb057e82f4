#pragma once
// Answers to HTTP 401 challenges: the Basic scheme (RFC 7617) and Digest
// (RFC 2617: qop "auth" or no qop at all, MD5 or MD5-sess), plus the
// protection space under which credentials are remembered.
//
// None of these objects locks: they are built and used on the thread that runs
// the connection's handlers. Protection spaces and credentials are immutable.
// Descriptions never show a password; a credential shows neither of its parts.

#include <cstdint>
#include <vector>

#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

// Where credentials apply: a dictionary key (equality and hash cover all five
// fields).
class ZHTTPProtectionSpace : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPProtectionSpace";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPProtectionSpace, ZObject>(this, name); }

  static ZSmartPtr<ZHTTPProtectionSpace> create(const ZString* host, int32_t port, const ZString* protocol,
                                                const ZString* realm, const ZString* authenticationMethod);

  ZSmartPtr<ZString> host() const { return m_host; }
  int32_t port() const { return m_port; }
  ZSmartPtr<ZString> protocol() const { return m_protocol; }
  ZSmartPtr<ZString> realm() const { return m_realm; }
  ZSmartPtr<ZString> authenticationMethod() const { return m_authenticationMethod; }

  bool isEqual(const ZObject* other) const override;
  uint64_t hash() const override;
  // "<ZHTTPProtectionSpace host: h port: p proto: s realm: r auth: m>".
  ZSmartPtr<ZString> description() const override;

 private:
  ZHTTPProtectionSpace() = default;
  ZSmartPtr<ZString> m_host;
  int32_t m_port = 0;
  ZSmartPtr<ZString> m_protocol;
  ZSmartPtr<ZString> m_realm;
  ZSmartPtr<ZString> m_authenticationMethod;
};

// A user name and password. Either one null makes every answer fail; empty
// strings are valid.
class ZHTTPCredential : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPCredential";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPCredential, ZObject>(this, name); }

  static ZSmartPtr<ZHTTPCredential> create(const ZString* user, const ZString* password);

  ZSmartPtr<ZString> user() const { return m_user; }
  ZSmartPtr<ZString> password() const { return m_password; }

  // "<ZHTTPCredential>": a credential is never shown.
  ZSmartPtr<ZString> description() const override;

 private:
  ZHTTPCredential() = default;
  ZSmartPtr<ZString> m_user;
  ZSmartPtr<ZString> m_password;
};

// A challenge received with a 401, and the protection space it came for.
class ZHTTPAuthChallenge : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPAuthChallenge";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPAuthChallenge, ZObject>(this, name); }

  ZSmartPtr<ZHTTPProtectionSpace> protectionSpace() const { return m_protectionSpace; }

  // The parameters of the first challenge in a WWW-Authenticate value: the
  // leading scheme name is skipped, then every name=value pair up to the end
  // or up to the scheme of a following challenge. Values are tokens or quoted
  // strings (commas and blanks inside quotes belong to the value; a backslash
  // escapes the next character); names are lower-cased, since they are
  // case-insensitive. A later duplicate replaces an earlier one. Parsing stops
  // at the first malformed piece and keeps what came before it; a null value
  // gives an empty dictionary.
  static ZSmartPtr<ZMutableDictionary> parseParameters(const ZString* value);

  // Every challenge of a WWW-Authenticate value, in order (a server offering
  // several, in one field or in several joined by ", "): the scheme as sent
  // and the parameters as parseParameters reads them. Reading ends at the
  // first malformed piece.
  struct ParsedChallenge {
    ZSmartPtr<ZString> scheme;
    ZSmartPtr<ZMutableDictionary> parameters;
  };
  static std::vector<ParsedChallenge> parseChallenges(const ZString* value);

 protected:
  explicit ZHTTPAuthChallenge(const ZHTTPProtectionSpace* space);

 private:
  ZSmartPtr<ZHTTPProtectionSpace> m_protectionSpace;
};

// A Digest challenge. Every value computed from it uses the next nonce count,
// starting at 1, and a fresh client nonce from the secure generator.
class ZHTTPDigestAuthChallenge : public ZHTTPAuthChallenge {
 public:
  static constexpr char kClassName[] = "ZHTTPDigestAuthChallenge";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZHTTPDigestAuthChallenge, ZHTTPAuthChallenge>(this, name);
  }

  // qop, algorithm and opaque may be null; qop is the value as received (a
  // list such as "auth,auth-int" is allowed).
  static ZSmartPtr<ZHTTPDigestAuthChallenge> create(const ZHTTPProtectionSpace* space, const ZString* realm,
                                                    const ZString* qop, const ZString* nonce, const ZString* algorithm,
                                                    const ZString* opaque = nullptr);

  ZSmartPtr<ZString> realm() const { return m_realm; }
  ZSmartPtr<ZString> qop() const { return m_qop; }
  ZSmartPtr<ZString> nonce() const { return m_nonce; }
  ZSmartPtr<ZString> algorithm() const { return m_algorithm; }
  ZSmartPtr<ZString> opaque() const { return m_opaque; }
  int32_t nonceCount() const { return m_nonceCount; }

  // The Authorization value for a request with this method and request target
  // (path, query and fragment as sent). 0 and the value, with the nonce count
  // then increased; -1 and no value when realm, nonce, user or password is
  // null, the qop offers no "auth", the algorithm is neither MD5 nor MD5-sess
  // (letter case ignored), MD5-sess comes without a qop (it needs a client
  // nonce, which only a qop allows to send), a value holds a control
  // character, or the secure generator fails.
  //
  // With qop "auth": username, realm, nonce, uri, cnonce, nc (eight
  // lower-case hexadecimal digits), qop and response; without a qop the older
  // form with username, realm, nonce, uri and response only. Then algorithm
  // and opaque, each only when the challenge named it.
  int32_t authorizationHeader(const ZString* method, const ZString* uri, const ZHTTPCredential* credential,
                              ZSmartPtr<ZString>* value);
  // The same with a given client nonce instead of a fresh one, so a value can
  // be reproduced.
  int32_t authorizationHeaderWithClientNonce(const ZString* method, const ZString* uri,
                                             const ZHTTPCredential* credential, const ZString* clientNonce,
                                             ZSmartPtr<ZString>* value);

 private:
  explicit ZHTTPDigestAuthChallenge(const ZHTTPProtectionSpace* space) : ZHTTPAuthChallenge(space) {}
  ZSmartPtr<ZString> m_realm;
  ZSmartPtr<ZString> m_qop;
  ZSmartPtr<ZString> m_nonce;
  ZSmartPtr<ZString> m_algorithm;
  ZSmartPtr<ZString> m_opaque;
  int32_t m_nonceCount = 1;
};

// A Basic challenge.
class ZHTTPBasicAuthChallenge : public ZHTTPAuthChallenge {
 public:
  static constexpr char kClassName[] = "ZHTTPBasicAuthChallenge";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPBasicAuthChallenge, ZHTTPAuthChallenge>(this, name); }

  static ZSmartPtr<ZHTTPBasicAuthChallenge> create(const ZHTTPProtectionSpace* space);

  // "Basic " and the base64 of the UTF-8 text user ":" password; -1 and no
  // value when the user or the password is null.
  static int32_t authorizationHeader(const ZHTTPCredential* credential, ZSmartPtr<ZString>* value);

 private:
  explicit ZHTTPBasicAuthChallenge(const ZHTTPProtectionSpace* space) : ZHTTPAuthChallenge(space) {}
};
