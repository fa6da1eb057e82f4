#include "http/ZHTTPAuthentication.h"

#include <cstdio>
#include <initializer_list>

#include "foundation/ZData.h"
#include "foundation/ZGUID.h"
#include "foundation/ZRandom.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZBase64.h"
#include "security/ZMD5.h"

namespace {

// A private copy, so a mutable string handed in cannot change what was kept.
ZSmartPtr<ZString> keep(const ZString* text) {
  if (!text) return nullptr;
  return ZMutableString::createWithString(text);
}

bool sameText(const ZString* a, const ZString* b) {
  if (!a || !b) return a == b;
  return a->isEqual(b);
}

uint64_t hashOf(const ZString* text) { return text ? text->hash() : 0; }

bool isBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// RFC 7230's tchar.
bool isTokenCharacter(char16_t unit) {
  if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')) return true;
  for (const char16_t* other = u"!#$%&'*+-.^_`|~"; *other; ++other) {
    if (unit == *other) return true;
  }
  return false;
}

// Reads the units of one WWW-Authenticate value from left to right.
class ParameterReader {
 public:
  explicit ParameterReader(const ZString* value) : m_units(value->characters()), m_length(value->length()) {}

  // One challenge from the current position: its scheme (to *scheme) and its
  // parameters. The position is then at the scheme of the next challenge, or
  // at the end, also after a malformed piece, which ends the reading.
  ZSmartPtr<ZMutableDictionary> read(ZSmartPtr<ZMutableString>* scheme = nullptr) {
    ZSmartPtr<ZMutableDictionary> parameters = ZMutableDictionary::create();
    skipBlanks();
    ZSmartPtr<ZMutableString> name = readToken();
    if (scheme) *scheme = name;
    while (true) {
      while (m_index < m_length && (isBlank(m_units[m_index]) || m_units[m_index] == u',')) ++m_index;
      if (m_index >= m_length) break;
      const int64_t start = m_index;
      name = readToken();
      if (name->length() == 0) break;
      skipBlanks();
      // A token without "=" is the scheme of the next challenge.
      if (m_index >= m_length || m_units[m_index] != u'=') {
        m_index = start;
        return parameters;
      }
      ++m_index;
      skipBlanks();
      ZSmartPtr<ZMutableString> value = m_index < m_length && m_units[m_index] == u'"' ? readQuoted() : readToken(true);
      if (!value) break;
      skipBlanks();
      if (m_index < m_length && m_units[m_index] != u',') break;
      name->lowercase();
      parameters->setObjectForKey(value.get(), name.get());
    }
    m_index = m_length;
    return parameters;
  }

  bool atEnd() const { return m_index >= m_length; }

 private:
  void skipBlanks() {
    while (m_index < m_length && isBlank(m_units[m_index])) ++m_index;
  }

  // Unquoted values may end in "=", as servers send base64 nonces bare.
  ZSmartPtr<ZMutableString> readToken(bool isValue = false) {
    const int64_t start = m_index;
    while (m_index < m_length && (isTokenCharacter(m_units[m_index]) || (isValue && m_units[m_index] == u'='))) {
      ++m_index;
    }
    ZSmartPtr<ZMutableString> token = ZMutableString::create();
    token->appendCharacters(m_units + start, m_index - start);
    return token;
  }

  // Null when the closing quote is missing.
  ZSmartPtr<ZMutableString> readQuoted() {
    ZSmartPtr<ZMutableString> value = ZMutableString::create();
    ++m_index;
    while (m_index < m_length) {
      char16_t unit = m_units[m_index++];
      if (unit == u'"') return value;
      if (unit == u'\\') {
        if (m_index >= m_length) break;
        unit = m_units[m_index++];
      }
      value->appendCharacter(unit);
    }
    return nullptr;
  }

  const char16_t* m_units;
  int64_t m_length;
  int64_t m_index = 0;
};

// Values with a control character cannot be sent inside a header line.
bool hasControlCharacter(const ZString* value) {
  for (int64_t i = 0; i < value->length(); ++i) {
    const char16_t unit = value->characterAtIndex(i);
    if (unit < 0x20 || unit == 0x7f) return true;
  }
  return false;
}

// MD5 in lower-case hex of the parts joined by ":".
ZSmartPtr<ZString> md5OfJoined(std::initializer_list<const ZString*> parts) {
  ZSmartPtr<ZMutableString> joined = ZMutableString::create();
  bool first = true;
  for (const ZString* part : parts) {
    if (!first) joined->appendCharacter(u':');
    joined->appendString(part);
    first = false;
  }
  return md5HexString(joined.get(), false);
}

// Whether the comma-separated qop options include "auth".
bool offersAuth(const ZString* qop) {
  ZSmartPtr<ZMutableArray> options = qop->componentsSeparatedByString(zString(",").get());
  for (uint64_t i = 0; i < options->count(); ++i) {
    const ZString* option = zCastBorrowed<ZString>(options->objectAtIndexNoRetain(i));
    if (option && option->stringByTrimmingWhitespace()->isEqual(zString("auth").get())) return true;
  }
  return false;
}

// The separator, then name="value" with the quoted-string escapes.
void appendQuoted(ZMutableString* header, const char* separator, const char* name, const ZString* value) {
  header->appendUTF8String(separator);
  header->appendUTF8String(name);
  header->appendUTF8String("=\"");
  for (int64_t i = 0; i < value->length(); ++i) {
    const char16_t unit = value->characterAtIndex(i);
    if (unit == u'"' || unit == u'\\') header->appendCharacter(u'\\');
    header->appendCharacter(unit);
  }
  header->appendCharacter(u'"');
}

ZSmartPtr<ZString> newClientNonce() {
  uint64_t halves[2];
  if (zRandomBytes(halves, sizeof halves) != 0) return nullptr;
  return ZGUID::createWithBytes(halves[0], halves[1])->string();
}

}  // namespace

// --- ZHTTPProtectionSpace

ZSmartPtr<ZHTTPProtectionSpace> ZHTTPProtectionSpace::create(const ZString* host, int32_t port, const ZString* protocol,
                                                             const ZString* realm,
                                                             const ZString* authenticationMethod) {
  ZSmartPtr<ZHTTPProtectionSpace> space(new ZHTTPProtectionSpace());
  space->m_host = keep(host);
  space->m_port = port;
  space->m_protocol = keep(protocol);
  space->m_realm = keep(realm);
  space->m_authenticationMethod = keep(authenticationMethod);
  return space;
}

bool ZHTTPProtectionSpace::isEqual(const ZObject* other) const {
  const ZHTTPProtectionSpace* space = zCastBorrowed<ZHTTPProtectionSpace>(other);
  return space && sameText(m_host.get(), space->m_host.get()) && m_port == space->m_port &&
         sameText(m_protocol.get(), space->m_protocol.get()) && sameText(m_realm.get(), space->m_realm.get()) &&
         sameText(m_authenticationMethod.get(), space->m_authenticationMethod.get());
}

uint64_t ZHTTPProtectionSpace::hash() const {
  return hashOf(m_host.get()) ^ static_cast<uint64_t>(static_cast<int64_t>(m_port)) ^ hashOf(m_protocol.get()) ^
         hashOf(m_realm.get()) ^ hashOf(m_authenticationMethod.get());
}

ZSmartPtr<ZString> ZHTTPProtectionSpace::description() const {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendUTF8String("<ZHTTPProtectionSpace host: ");
  text->appendDescription(m_host.get());
  text->appendUTF8String(" port: ");
  text->appendInteger(m_port);
  text->appendUTF8String(" proto: ");
  text->appendDescription(m_protocol.get());
  text->appendUTF8String(" realm: ");
  text->appendDescription(m_realm.get());
  text->appendUTF8String(" auth: ");
  text->appendDescription(m_authenticationMethod.get());
  text->appendUTF8String(">");
  return text;
}

// --- ZHTTPCredential

ZSmartPtr<ZHTTPCredential> ZHTTPCredential::create(const ZString* user, const ZString* password) {
  ZSmartPtr<ZHTTPCredential> credential(new ZHTTPCredential());
  credential->m_user = keep(user);
  credential->m_password = keep(password);
  return credential;
}

ZSmartPtr<ZString> ZHTTPCredential::description() const { return zString("<ZHTTPCredential>"); }

// --- ZHTTPAuthChallenge

ZHTTPAuthChallenge::ZHTTPAuthChallenge(const ZHTTPProtectionSpace* space)
    : m_protectionSpace(const_cast<ZHTTPProtectionSpace*>(space)) {}

ZSmartPtr<ZMutableDictionary> ZHTTPAuthChallenge::parseParameters(const ZString* value) {
  if (!value) return ZMutableDictionary::create();
  return ParameterReader(value).read();
}

std::vector<ZHTTPAuthChallenge::ParsedChallenge> ZHTTPAuthChallenge::parseChallenges(const ZString* value) {
  std::vector<ParsedChallenge> challenges;
  if (!value) return challenges;
  ParameterReader reader(value);
  while (!reader.atEnd()) {
    ZSmartPtr<ZMutableString> scheme;
    ZSmartPtr<ZMutableDictionary> parameters = reader.read(&scheme);
    if (scheme->length() == 0) break;
    challenges.push_back({scheme, parameters});
  }
  return challenges;
}

// --- ZHTTPDigestAuthChallenge

ZSmartPtr<ZHTTPDigestAuthChallenge> ZHTTPDigestAuthChallenge::create(const ZHTTPProtectionSpace* space,
                                                                     const ZString* realm, const ZString* qop,
                                                                     const ZString* nonce, const ZString* algorithm,
                                                                     const ZString* opaque) {
  ZSmartPtr<ZHTTPDigestAuthChallenge> challenge(new ZHTTPDigestAuthChallenge(space));
  challenge->m_realm = keep(realm);
  challenge->m_qop = keep(qop);
  challenge->m_nonce = keep(nonce);
  challenge->m_algorithm = keep(algorithm);
  challenge->m_opaque = keep(opaque);
  return challenge;
}

int32_t ZHTTPDigestAuthChallenge::authorizationHeader(const ZString* method, const ZString* uri,
                                                      const ZHTTPCredential* credential, ZSmartPtr<ZString>* value) {
  ZSmartPtr<ZString> clientNonce;
  if (m_qop) {
    clientNonce = newClientNonce();
    if (!clientNonce) return kZResultFail;
  }
  return authorizationHeaderWithClientNonce(method, uri, credential, clientNonce.get(), value);
}

int32_t ZHTTPDigestAuthChallenge::authorizationHeaderWithClientNonce(const ZString* method, const ZString* uri,
                                                                     const ZHTTPCredential* credential,
                                                                     const ZString* clientNonce,
                                                                     ZSmartPtr<ZString>* value) {
  if (!m_realm || !m_nonce || !method || !uri || !credential || !value) return kZResultFail;
  ZSmartPtr<ZString> user = credential->user();
  ZSmartPtr<ZString> password = credential->password();
  if (!user || !password) return kZResultFail;
  const std::initializer_list<const ZString*> sent = {user.get(), m_realm.get(), m_nonce.get(),
                                                      uri,        method,        m_opaque.get()};
  for (const ZString* part : sent) {
    if (part && hasControlCharacter(part)) return kZResultFail;
  }

  bool session = false;
  if (m_algorithm) {
    ZSmartPtr<ZMutableString> algorithm = m_algorithm->lowercaseString();
    if (algorithm->isEqual(zString("md5-sess").get())) {
      session = true;
    } else if (!algorithm->isEqual(zString("md5").get())) {
      return kZResultFail;
    }
  }
  if (m_qop && !offersAuth(m_qop.get())) return kZResultFail;
  if (session && !m_qop) return kZResultFail;

  if (m_qop && (!clientNonce || hasControlCharacter(clientNonce))) return kZResultFail;
  char count[16];
  std::snprintf(count, sizeof count, "%08x", static_cast<uint32_t>(m_nonceCount));
  ZSmartPtr<ZString> countText = zString(count);
  ZSmartPtr<ZString> auth = zString("auth");

  ZSmartPtr<ZString> ha1 = md5OfJoined({user.get(), m_realm.get(), password.get()});
  if (ha1 && session) ha1 = md5OfJoined({ha1.get(), m_nonce.get(), clientNonce});
  ZSmartPtr<ZString> ha2 = md5OfJoined({method, uri});
  if (!ha1 || !ha2) return kZResultFail;
  ZSmartPtr<ZString> response =
      m_qop ? md5OfJoined({ha1.get(), m_nonce.get(), countText.get(), clientNonce, auth.get(), ha2.get()})
            : md5OfJoined({ha1.get(), m_nonce.get(), ha2.get()});
  if (!response) return kZResultFail;

  ZSmartPtr<ZMutableString> header = ZMutableString::create();
  appendQuoted(header.get(), "Digest ", "username", user.get());
  appendQuoted(header.get(), ", ", "realm", m_realm.get());
  appendQuoted(header.get(), ", ", "nonce", m_nonce.get());
  appendQuoted(header.get(), ", ", "uri", uri);
  if (m_qop) {
    appendQuoted(header.get(), ", ", "cnonce", clientNonce);
    header->appendUTF8String(", nc=");
    header->appendString(countText.get());
    appendQuoted(header.get(), ", ", "qop", auth.get());
  }
  appendQuoted(header.get(), ", ", "response", response.get());
  if (m_algorithm) {
    header->appendUTF8String(", algorithm=");
    header->appendString(m_algorithm.get());
  }
  if (m_opaque) appendQuoted(header.get(), ", ", "opaque", m_opaque.get());

  *value = header;
  ++m_nonceCount;
  return 0;
}

// --- ZHTTPBasicAuthChallenge

ZSmartPtr<ZHTTPBasicAuthChallenge> ZHTTPBasicAuthChallenge::create(const ZHTTPProtectionSpace* space) {
  return ZSmartPtr<ZHTTPBasicAuthChallenge>(new ZHTTPBasicAuthChallenge(space));
}

int32_t ZHTTPBasicAuthChallenge::authorizationHeader(const ZHTTPCredential* credential, ZSmartPtr<ZString>* value) {
  if (!credential || !value) return kZResultFail;
  ZSmartPtr<ZString> user = credential->user();
  ZSmartPtr<ZString> password = credential->password();
  if (!user || !password) return kZResultFail;
  ZSmartPtr<ZMutableString> pair = ZMutableString::createWithString(user.get());
  pair->appendCharacter(u':');
  pair->appendString(password.get());
  ZSmartPtr<ZData> bytes = pair->dataUsingEncoding(kZStringEncodingUTF8);
  if (!bytes) return kZResultFail;
  ZSmartPtr<ZMutableString> header = ZMutableString::create();
  header->appendUTF8String("Basic ");
  header->appendString(encodeBase64(bytes.get()).get());
  *value = header;
  return 0;
}
