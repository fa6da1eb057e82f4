#include "http/ZHTTPCookie.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/ZStringUTF8.h"
#include "network/ZPublicSuffix.h"

namespace {

constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Blanks (space and tab) are what RFC 6265 trims around names and values.
std::string trimmed(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// A control character in a name or value would end up in the "Cookie" field
// of later requests and could break that request's head.
bool hasControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  return false;
}

bool isDateDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Reads minDigits to maxDigits digits at the start of token, which must
// then end or go on with a non-digit; -1 when it does not.
int32_t leadingNumber(const std::string& token, size_t& position, size_t minDigits, size_t maxDigits) {
  size_t start = position;
  int32_t value = 0;
  while (position < token.size() && std::isdigit(static_cast<unsigned char>(token[position])) &&
         position - start < maxDigits)
    value = value * 10 + (token[position++] - '0');
  size_t digits = position - start;
  if (digits < minDigits) return -1;
  if (position < token.size() && std::isdigit(static_cast<unsigned char>(token[position]))) return -1;
  return value;
}

bool readTime(const std::string& token, int32_t& hour, int32_t& minute, int32_t& second) {
  size_t position = 0;
  int32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    parts[i] = leadingNumber(token, position, 1, 2);
    if (parts[i] < 0) return false;
    if (i < 2) {
      if (position >= token.size() || token[position] != ':') return false;
      ++position;
    }
  }
  hour = parts[0];
  minute = parts[1];
  second = parts[2];
  return true;
}

bool isIPAddress(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;
  if (host.empty()) return false;
  for (unsigned char c : host)
    if (!std::isdigit(c) && c != '.') return false;
  return true;
}

}  // namespace

ZHTTPCookie::ZHTTPCookie() : m_values(ZMutableDictionary::create()) {}

ZSmartPtr<ZHTTPCookie> ZHTTPCookie::createWithSetCookie(const ZString* value, const ZString* requestHost,
                                                        const ZString* requestPath) {
  if (!value) return nullptr;
  ZSmartPtr<ZHTTPCookie> cookie(new ZHTTPCookie());
  if (!cookie->parse(zUTF8(value), requestHost, requestPath)) return nullptr;
  return cookie;
}

ZSmartPtr<ZHTTPCookie> ZHTTPCookie::createWithValues(const ZDictionary* values) {
  ZSmartPtr<ZHTTPCookie> cookie(new ZHTTPCookie());
  if (values) {
    ZDictionaryIterator keys(values, true);
    while (ZSmartPtr<ZObject> key = keys.next())
      cookie->m_values->setObjectForKey(values->objectForKey(key.get()), key);
  }
  return cookie;
}

bool ZHTTPCookie::parse(const std::string& field, const ZString* requestHost, const ZString* requestPath) {
  size_t semicolon = field.find(';');
  std::string pair = field.substr(0, semicolon);
  size_t equals = pair.find('=');
  if (equals == std::string::npos) return false;
  std::string name = trimmed(pair.substr(0, equals));
  std::string value = trimmed(pair.substr(equals + 1));
  if (name.empty() || hasControlCharacter(name) || hasControlCharacter(value)) return false;
  m_values->setObjectForKey(zString(value), zString(name));

  std::string domain;
  bool hasDomain = false;
  std::string path;
  while (semicolon != std::string::npos) {
    size_t start = semicolon + 1;
    semicolon = field.find(';', start);
    std::string attribute = field.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
    size_t split = attribute.find('=');
    std::string attributeName = lowered(trimmed(attribute.substr(0, split)));
    std::string attributeValue = split == std::string::npos ? std::string() : trimmed(attribute.substr(split + 1));
    if (attributeName == "secure") {
      m_secure = true;
    } else if (attributeName == "httponly") {
      m_httpOnly = true;
    } else if (attributeName == "path") {
      // A relative or empty path means the default one.
      path = !attributeValue.empty() && attributeValue[0] == '/' ? attributeValue : std::string();
    } else if (attributeName == "domain") {
      if (attributeValue.empty()) continue;
      if (attributeValue[0] == '.') attributeValue.erase(0, 1);
      domain = lowered(attributeValue);
      hasDomain = !domain.empty();
    } else if (attributeName == "expires") {
      if (ZSmartPtr<ZDate> date = parseExpiryDate(zString(attributeValue).get())) m_expires = date;
    } else if (attributeName == "max-age") {
      if (attributeValue.empty()) continue;
      size_t position = attributeValue[0] == '-' ? 1 : 0;
      if (position == attributeValue.size()) continue;
      bool digits = true;
      int64_t seconds = 0;
      for (size_t i = position; i < attributeValue.size() && digits; ++i) {
        digits = std::isdigit(static_cast<unsigned char>(attributeValue[i])) != 0;
        if (digits && seconds < std::numeric_limits<int32_t>::max()) seconds = seconds * 10 + (attributeValue[i] - '0');
      }
      if (!digits) continue;
      if (seconds > std::numeric_limits<int32_t>::max()) seconds = std::numeric_limits<int32_t>::max();
      m_maxAge = static_cast<int32_t>(position ? -seconds : seconds);
      m_hasMaxAge = true;
    }
  }

  std::string host = lowered(zUTF8(requestHost));
  if (hasDomain) {
    // A server may set a cookie for itself or a parent domain, never for a
    // sibling or for a name that merely ends with the same letters.
    if (!domainMatches(host, domain)) return false;
    // Nor for a public suffix ("com", "co.uk", "github.io"), which would send
    // it to every site under that name; a host that is itself one may still
    // set a cookie for itself alone. Without any list every name counts as a
    // suffix, so only cookies for the setting host itself are kept.
    if (zIsPublicSuffix(domain.c_str())) {
      if (domain != host) return false;
    } else {
      m_hostOnly = false;
    }
    m_domain = zString(domain);
  } else if (!host.empty()) {
    m_domain = zString(host);
  }
  m_path = zString(path.empty() ? defaultPath(zUTF8(requestPath)) : path);
  return true;
}

ZSmartPtr<ZDate> ZHTTPCookie::parseExpiryDate(const ZString* text) {
  if (!text) return nullptr;
  std::string date = zUTF8(text);
  int32_t day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
  size_t position = 0;
  while (position < date.size()) {
    while (position < date.size() && isDateDelimiter(static_cast<unsigned char>(date[position]))) ++position;
    size_t start = position;
    while (position < date.size() && !isDateDelimiter(static_cast<unsigned char>(date[position]))) ++position;
    if (start == position) break;
    std::string token = date.substr(start, position - start);
    size_t cursor = 0;
    if (hour < 0 && readTime(token, hour, minute, second)) continue;
    if (day < 0) {
      int32_t value = leadingNumber(token, cursor, 1, 2);
      if (value >= 0) {
        day = value;
        continue;
      }
    }
    if (month < 0 && token.size() >= 3) {
      std::string prefix = lowered(token.substr(0, 3));
      bool found = false;
      for (int32_t i = 0; i < 12 && !found; ++i)
        if (prefix == kMonths[i]) {
          month = i + 1;
          found = true;
        }
      if (found) continue;
    }
    if (year < 0) {
      cursor = 0;
      int32_t value = leadingNumber(token, cursor, 2, 4);
      if (value >= 0) year = value;
    }
  }
  if (day < 0 || month < 0 || year < 0 || hour < 0) return nullptr;
  if (year >= 70 && year <= 99)
    year += 1900;
  else if (year >= 0 && year <= 69)
    year += 2000;
  if (day < 1 || day > 31 || year < 1601 || hour > 23 || minute > 59 || second > 59) return nullptr;
  double seconds = zTimeFromComponents(day, month, year, hour, minute, second, true);
  // A day past the end of its month (31 April) would carry over; such a date
  // does not exist.
  int32_t checkDay = 0;
  if (zTimeComponents(true, &checkDay, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, seconds) != 0 ||
      checkDay != day)
    return nullptr;
  return ZDate::createWithSecondsSinceReferenceDate(seconds);
}

bool ZHTTPCookie::domainMatches(const std::string& host, const std::string& domain) {
  if (host.empty() || domain.empty()) return false;
  if (host == domain) return true;
  if (host.size() <= domain.size() || isIPAddress(host)) return false;
  return host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

bool ZHTTPCookie::pathMatches(const std::string& requestPath, const std::string& cookiePath) {
  if (cookiePath.empty()) return false;
  if (requestPath == cookiePath) return true;
  if (requestPath.compare(0, cookiePath.size(), cookiePath) != 0 || requestPath.size() <= cookiePath.size())
    return false;
  return cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/';
}

std::string ZHTTPCookie::defaultPath(const std::string& requestPath) {
  if (requestPath.empty() || requestPath[0] != '/') return "/";
  size_t last = requestPath.rfind('/');
  return last == 0 ? std::string("/") : requestPath.substr(0, last);
}

double ZHTTPCookie::expiryTime(double receivedAt) const {
  if (m_hasMaxAge) return m_maxAge <= 0 ? -std::numeric_limits<double>::infinity() : receivedAt + m_maxAge;
  if (m_expires) return m_expires->secondsSince1970();
  return std::numeric_limits<double>::infinity();
}

ZSmartPtr<ZString> ZHTTPCookie::cookieHeaderValue() const {
  std::string text;
  ZDictionaryIterator keys(m_values.get(), true);
  while (ZSmartPtr<ZString> name = keys.nextAs<ZString>()) {
    if (!text.empty()) text += "; ";
    text += zUTF8(name.get()) + "=" + zUTF8(m_values->objectForKeyAs<ZString>(name.get()).get());
  }
  return zString(text);
}

ZSmartPtr<ZString> ZHTTPCookie::description() const {
  std::string text = "<ZHTTPCookie:";
  if (m_domain) text += std::string(" domain: ") + m_domain->utf8String();
  if (m_path) text += std::string(" path: ") + m_path->utf8String();
  if (m_hasMaxAge) text += " maxage: " + std::to_string(m_maxAge);
  if (m_expires) text += std::string(" expire: ") + m_expires->description()->utf8String();
  text += " cookies:";
  ZDictionaryIterator keys(m_values.get(), true);
  while (ZSmartPtr<ZString> name = keys.nextAs<ZString>()) text += std::string(" ") + name->utf8String() + "=***";
  if (m_secure) text += " secure";
  if (m_httpOnly) text += " httpOnly";
  text += ">";
  return zString(text);
}
