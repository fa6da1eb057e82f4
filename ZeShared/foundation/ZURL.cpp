#include "foundation/ZURL.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZUnicode.h"

namespace {

using Text = std::u16string_view;
constexpr size_t kNone = Text::npos;

Text textOf(const ZString* string) {
  if (!string) return {};
  return {string->characters(), static_cast<size_t>(string->length())};
}

ZSmartPtr<ZString> stringOf(Text text) {
  ZSmartPtr<ZMutableString> string = ZMutableString::create();
  string->appendCharacters(text.data(), static_cast<int64_t>(text.size()));
  return string;
}

ZSmartPtr<ZString> substring(const ZString* source, size_t start, size_t end) {
  return source->substringWithRange(static_cast<int64_t>(start), static_cast<int64_t>(end - start));
}

// The caller's string may be mutable; the URL keeps its own.
ZSmartPtr<ZString> copyOf(const ZString* string) { return zCopyAs<ZString>(string); }

int32_t defaultPortOf(Text scheme) {
  if (scheme == u"http" || scheme == u"ws") return 80;
  if (scheme == u"https" || scheme == u"wss") return 443;
  if (scheme == u"vnc") return 5900;
  if (scheme == u"ssh") return 22;
  if (scheme == u"rdp") return 3389;
  return 0;
}

void appendEscapedByte(std::u16string& out, uint8_t byte) {
  char16_t hex[2];
  zHexByteToUTF16(byte, hex, true);
  out.push_back(u'%');
  out.append(hex, 2);
}

// What may never stand unescaped in a request target: a control character
// (CR and LF among them) or a space would end or split the request line.
bool isControlOrSpace(char16_t unit) { return unit <= 0x20 || unit == 0x7F; }

bool isQueryBreaker(char16_t unit) { return isControlOrSpace(unit) || unit == u'#'; }

// A part of a URL text kept raw, except that the units the predicate names
// are escaped (each is ASCII, so one byte).
template <class Predicate>
ZSmartPtr<ZString> rawPart(const ZString* source, size_t start, size_t end, Predicate mustEscape) {
  const Text part = textOf(source).substr(start, end - start);
  if (std::none_of(part.begin(), part.end(), mustEscape)) return substring(source, start, end);
  std::u16string escaped;
  escaped.reserve(part.size() + 16);
  for (char16_t unit : part) {
    if (mustEscape(unit)) {
      appendEscapedByte(escaped, static_cast<uint8_t>(unit));
    } else {
      escaped.push_back(unit);
    }
  }
  return stringOf(escaped);
}

// RFC 3986 pchar without the escapes, and "/".
bool isPathCharacter(char16_t unit) {
  if (zIsASCIIAlphanumeric(unit)) return true;
  static constexpr Text kMarks = u"-._~!$&'()*+,;=:@/";
  return unit < 0x80 && kMarks.find(unit) != kNone;
}

// The raw form of a decoded path: everything else escaped as UTF-8 bytes, a
// literal "%" included; a lone surrogate has no UTF-8 form and is written as
// U+FFFD.
ZSmartPtr<ZString> escapedPath(Text path) {
  std::u16string raw;
  raw.reserve(path.size() + 16);
  for (size_t i = 0; i < path.size(); ++i) {
    const char16_t unit = path[i];
    if (isPathCharacter(unit)) {
      raw.push_back(unit);
      continue;
    }
    uint32_t codePoint = unit;
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      const bool paired = unit < 0xDC00 && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF;
      codePoint = paired ? 0x10000 + ((unit - 0xD800u) << 10) + (path[++i] - 0xDC00u) : 0xFFFD;
    }
    uint8_t bytes[6];
    const int count = zUTF8EncodeCodePoint(codePoint, bytes);
    for (int b = 0; b < count; ++b) appendEscapedByte(raw, bytes[b]);
  }
  return stringOf(raw);
}

// Decoded text, or the text as written when its escapes are malformed or not
// UTF-8: a path like "/100%" is meant literally, and dropping it loses it.
ZSmartPtr<ZString> decodedOrRaw(ZSmartPtr<ZString> raw) {
  if (textOf(raw.get()).find(u'%') == kNone) return raw;
  if (ZSmartPtr<ZString> decoded = raw->stringByReplacingPercentEscapes()) return decoded;
  return raw;
}

// A name or value of a query: "+" is a space, then escapes are decoded.
ZSmartPtr<ZString> decodedQueryText(Text text) {
  std::u16string spaced(text);
  std::replace(spaced.begin(), spaced.end(), u'+', u' ');
  return decodedOrRaw(stringOf(spaced));
}

// Percent escapes that also cover "&", "=" and "+", which the general escape
// leaves alone but which would split a pair or read back as a space. Null
// when the text has no UTF-8 form.
ZSmartPtr<ZString> escapedQueryText(const ZString* text) {
  ZSmartPtr<ZString> escaped = text->stringByAddingPercentEscapes();
  if (!escaped) return nullptr;
  const Text units = textOf(escaped.get());
  if (units.find_first_of(u"&=+") == kNone) return escaped;
  std::u16string result;
  result.reserve(units.size() + 8);
  for (char16_t unit : units) {
    if (unit == u'&' || unit == u'=' || unit == u'+') {
      appendEscapedByte(result, static_cast<uint8_t>(unit));
    } else {
      result.push_back(unit);
    }
  }
  return stringOf(result);
}

// A port as RFC 3986 writes it: decimal digits only, no sign or white space,
// and within the 16 bits a TCP port has. Anything else would connect to
// another port than the one written, or to none. -1 when it is no port.
int32_t parsedPort(Text text) {
  if (text.empty()) return -1;
  int32_t port = 0;
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') return -1;
    port = port * 10 + (unit - u'0');
    if (port > 65535) return -1;
  }
  return port;
}

}  // namespace

ZSmartPtr<ZURL> ZURL::createWithString(const ZString* text) {
  if (!text) return nullptr;
  const Text s = textOf(text);

  const size_t colon = s.find(u':');
  if (colon == kNone) return nullptr;
  size_t end = s.size();
  size_t fragmentStart = kNone;
  if (const size_t hash = s.find(u'#', colon + 1); hash != kNone) {
    fragmentStart = hash + 1;
    end = hash;
  }
  size_t queryStart = kNone;
  const size_t queryEnd = end;
  if (const size_t question = s.substr(0, end).find(u'?', colon + 1); question != kNone) {
    queryStart = question + 1;
    end = question;
  }
  if (end - (colon + 1) < 2 || s[colon + 1] != u'/' || s[colon + 2] != u'/') return nullptr;

  const size_t authorityStart = colon + 3;
  size_t authorityEnd = s.substr(0, end).find(u'/', authorityStart);
  if (authorityEnd == kNone) authorityEnd = end;
  const Text authority = s.substr(authorityStart, authorityEnd - authorityStart);

  const size_t at = authority.rfind(u'@');
  const size_t hostStart = at == kNone ? authorityStart : authorityStart + at + 1;
  size_t hostEnd = authorityEnd;
  size_t portStart = kNone;
  const Text hostPort = s.substr(hostStart, authorityEnd - hostStart);
  if (hostPort.size() > 2 && hostPort.front() == u'[') {
    const size_t close = hostPort.find(u']');
    if (close == kNone) return nullptr;
    hostEnd = hostStart + close + 1;
    if (hostEnd < authorityEnd) {
      // Only a port may follow the brackets.
      if (s[hostEnd] != u':') return nullptr;
      portStart = hostEnd + 1;
    }
  } else if (const size_t firstColon = hostPort.find(u':'); firstColon != kNone) {
    // A host name holds no ":", so everything after the first one is the
    // port: "h:80:90" is refused rather than read as host "h:80".
    hostEnd = hostStart + firstColon;
    portStart = hostEnd + 1;
  }

  // Scheme and host go onto a proxy's request line, the host into the "Host"
  // field too: a control character or a space would split either.
  const Text scheme = s.substr(0, colon);
  const Text host = s.substr(hostStart, hostEnd - hostStart);
  if (std::any_of(scheme.begin(), scheme.end(), isControlOrSpace) ||
      std::any_of(host.begin(), host.end(), isControlOrSpace))
    return nullptr;

  ZSmartPtr<ZURL> url(new ZURL());
  url->m_scheme = substring(text, 0, colon);
  if (portStart != kNone) {
    const int32_t port = parsedPort(s.substr(portStart, authorityEnd - portStart));
    if (port < 0) return nullptr;
    url->m_port = ZNumber::numberWithLongLong(port);
  } else if (const int32_t port = defaultPortOf(s.substr(0, colon)); port != 0) {
    url->m_port = ZNumber::numberWithInt(port);
  }
  url->m_host = substring(text, hostStart, hostEnd);
  if (at != kNone) {
    const size_t userEnd = authorityStart + at;
    const size_t separator = authority.substr(0, at).find(u':');
    if (separator == kNone) {
      url->m_user = substring(text, authorityStart, userEnd);
    } else {
      url->m_user = substring(text, authorityStart, authorityStart + separator);
      url->m_password = substring(text, authorityStart + separator + 1, userEnd);
    }
  }
  url->m_rawPath = rawPart(text, authorityEnd, end, isControlOrSpace);
  url->m_path = decodedOrRaw(url->m_rawPath);
  if (queryStart != kNone) url->m_query = rawPart(text, queryStart, queryEnd, isControlOrSpace);
  if (fragmentStart != kNone) url->m_fragment = rawPart(text, fragmentStart, s.size(), isControlOrSpace);
  return url;
}

ZSmartPtr<ZURL> ZURL::create(const ZString* scheme, const ZString* host, const ZNumber* port, const ZString* path,
                             const ZString* query, const ZString* user, const ZString* password) {
  ZSmartPtr<ZURL> url(new ZURL());
  url->m_scheme = copyOf(scheme);
  url->m_host = copyOf(host);
  url->m_port.reset(const_cast<ZNumber*>(port));
  url->m_user = copyOf(user);
  url->m_password = copyOf(password);
  // Without its leading "/" a path would run into the host in the URL text.
  const Text decoded = textOf(path);
  if (decoded.empty() || decoded.front() == u'/') {
    url->m_path = decoded.empty() ? stringOf(u"") : copyOf(path);
  } else {
    url->m_path = stringOf(std::u16string(u"/").append(decoded));
  }
  url->m_rawPath = escapedPath(textOf(url->m_path.get()));
  if (query) url->m_query = rawPart(query, 0, static_cast<size_t>(query->length()), isQueryBreaker);
  return url;
}

ZSmartPtr<ZMutableDictionary> ZURL::queryParameters() const {
  if (!m_query) return m_fragment ? parseQueryString(m_fragment.get()) : nullptr;
  ZSmartPtr<ZMutableDictionary> parameters = parseQueryString(m_query.get());
  if (m_fragment) parameters->addEntriesFromDictionary(parseQueryString(m_fragment.get()).get());
  return parameters;
}

ZSmartPtr<ZMutableDictionary> ZURL::parseQueryString(const ZString* query) {
  ZSmartPtr<ZMutableDictionary> pairs = ZMutableDictionary::create();
  const Text text = textOf(query);
  for (size_t start = 0; start < text.size();) {
    const size_t ampersand = std::min(text.find(u'&', start), text.size());
    const Text piece = text.substr(start, ampersand - start);
    if (const size_t equals = piece.find(u'='); equals != kNone)
      pairs->setObjectForKey(decodedQueryText(piece.substr(equals + 1)), decodedQueryText(piece.substr(0, equals)));
    start = ampersand + 1;
  }
  return pairs;
}

ZSmartPtr<ZMutableString> ZURL::queryStringFromDictionary(const ZDictionary* dictionary) {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  if (!dictionary) return text;
  // Keys and values are walked in the same table order.
  ZDictionaryIterator keys(dictionary, true);
  ZDictionaryIterator values(dictionary, false);
  while (ZSmartPtr<ZObject> key = keys.next()) {
    const ZSmartPtr<ZObject> value = values.next();
    const ZSmartPtr<ZString> keyText = zCast<ZString>(key);
    const ZSmartPtr<ZString> name = escapedQueryText(keyText ? keyText.get() : key->description().get());
    if (!name) continue;
    if (text->length() > 0) text->appendCharacter(u'&');
    text->appendString(name.get());
    const ZString* valueText = zCastBorrowed<ZString>(value.get());
    const ZSmartPtr<ZString> escapedValue = valueText ? escapedQueryText(valueText) : nullptr;
    if (escapedValue && escapedValue->length() > 0) {
      text->appendCharacter(u'=');
      text->appendString(escapedValue.get());
    }
  }
  return text;
}

void ZURL::appendAuthority(ZMutableString* text, Password password) const {
  if (m_user && password != Password::kLeftOut) {
    text->appendString(m_user.get());
    if (m_password) {
      text->appendCharacter(u':');
      if (password == Password::kShown) {
        text->appendString(m_password.get());
      } else {
        text->appendUTF8String("***");
      }
    }
    text->appendCharacter(u'@');
  }
  text->appendString(m_host.get());
  if (!m_port) return;
  const int32_t defaultPort = defaultPortOf(textOf(m_scheme.get()));
  if (defaultPort != 0 && m_port->isEqual(ZNumber::numberWithInt(defaultPort).get())) return;
  text->appendCharacter(u':');
  // The whole value: a port that does not fit 32 bits must not be written as
  // another port.
  if (m_port->type() == kZNumberUInt64) {
    text->appendUInt64(m_port->unsignedLongLongValue());
  } else {
    text->appendInt64(m_port->longLongValue());
  }
}

void ZURL::appendTarget(ZMutableString* text, bool rootWhenEmpty, bool withFragment) const {
  if (m_rawPath->length() > 0) {
    text->appendString(m_rawPath.get());
  } else if (rootWhenEmpty) {
    text->appendCharacter(u'/');
  }
  if (m_query && m_query->length() > 0) {
    text->appendCharacter(u'?');
    text->appendString(m_query.get());
  }
  if (withFragment && m_fragment && m_fragment->length() > 0) {
    text->appendCharacter(u'#');
    text->appendString(m_fragment.get());
  }
}

ZSmartPtr<ZMutableString> ZURL::buildString(Password password) const {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendString(m_scheme.get());
  text->appendUTF8String("://");
  appendAuthority(text.get(), password);
  appendTarget(text.get(), false, true);
  return text;
}

ZSmartPtr<ZMutableString> ZURL::absoluteString() const { return buildString(Password::kShown); }

ZSmartPtr<ZMutableString> ZURL::stringWithoutScheme() const {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  appendTarget(text.get(), true, true);
  return text;
}

ZSmartPtr<ZMutableString> ZURL::requestTarget(bool absolute) const {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  if (absolute) {
    text->appendString(m_scheme.get());
    text->appendUTF8String("://");
    appendAuthority(text.get(), Password::kLeftOut);
  }
  appendTarget(text.get(), !absolute, false);
  return text;
}

bool ZURL::isEqual(const ZObject* other) const {
  const ZURL* url = zCastBorrowed<ZURL>(other);
  if (!url) return false;
  return url == this || absoluteString()->isEqual(url->absoluteString().get());
}

uint64_t ZURL::hash() const { return absoluteString()->hash(); }

ZSmartPtr<ZString> ZURL::description() const {
  // Queries and fragments carry tokens and, in links, passwords, so like the
  // password they are shown only as being there.
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendString(m_scheme.get());
  text->appendUTF8String("://");
  appendAuthority(text.get(), Password::kHidden);
  text->appendString(m_rawPath.get());
  if (m_query && m_query->length() > 0) text->appendUTF8String("?***");
  if (m_fragment && m_fragment->length() > 0) text->appendUTF8String("#***");
  return ZString::createWithCFormat("<url: %Z>", text.get());
}

ZSmartPtr<ZObject> ZURL::copy() const {
  if (ZSmartPtr<ZURL> parsed = createWithString(absoluteString().get())) return parsed;
  return ZSmartPtr<ZObject>(const_cast<ZURL*>(this));
}
