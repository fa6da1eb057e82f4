#include "http/ZHTTPCookieManager.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

#include "foundation/ZDate.h"
#include "foundation/ZStringUTF8.h"

namespace {

ZClassRegistration<ZHTTPCookieManager> s_registration;

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Each cookie of the jar holds exactly one pair.
ZSmartPtr<ZString> nameOf(const ZHTTPCookie* cookie) {
  ZDictionaryIterator keys(cookie->values().get(), true);
  return keys.nextAs<ZString>();
}

bool sameKey(const ZHTTPCookie* a, const ZHTTPCookie* b) {
  return ZObject::isEqualObjects(a->domain().get(), b->domain().get()) &&
         ZObject::isEqualObjects(a->path().get(), b->path().get()) &&
         ZObject::isEqualObjects(nameOf(a).get(), nameOf(b).get());
}

}  // namespace

ZHTTPCookieManager::ZHTTPCookieManager(std::function<double()> now)
    : m_now(now ? std::move(now) : std::function<double()>(zSecondsSince1970)) {}

ZSmartPtr<ZHTTPCookieManager> ZHTTPCookieManager::create(std::function<double()> now) {
  return ZSmartPtr<ZHTTPCookieManager>(new ZHTTPCookieManager(std::move(now)));
}

ZSmartPtr<ZHTTPCookieManager> ZHTTPCookieManager::shared() {
  return ZClassFactory::shared()->sharedInstanceOf<ZHTTPCookieManager>();
}

void ZHTTPCookieManager::setCookie(ZHTTPCookie* cookie) {
  // A parsed cookie holds one pair; a gathered request cookie is no cookie
  // a server set.
  if (!cookie || !cookie->domain() || !cookie->path() || cookie->values()->count() != 1) return;
  std::lock_guard<ZMutexInline> lock(m_mutex);
  double now = m_now();
  double expiresAt = cookie->expiryTime(now);
  auto existing = std::find_if(m_cookies.begin(), m_cookies.end(),
                               [&](const Entry& entry) { return sameKey(entry.cookie.get(), cookie); });
  if (expiresAt <= now) {
    if (existing != m_cookies.end()) m_cookies.erase(existing);
    return;
  }
  Entry entry{ZSmartPtr<ZHTTPCookie>(cookie), expiresAt};
  if (existing != m_cookies.end())
    *existing = std::move(entry);
  else
    m_cookies.push_back(std::move(entry));
}

ZSmartPtr<ZHTTPCookie> ZHTTPCookieManager::cookieForHost(const ZString* host, const ZString* path, bool secureChannel) {
  std::string requestHost = lowered(zUTF8(host));
  std::string requestPath = zUTF8(path);
  if (requestPath.empty() || requestPath[0] != '/') requestPath = '/';
  std::lock_guard<ZMutexInline> lock(m_mutex);
  double now = m_now();
  std::erase_if(m_cookies, [now](const Entry& entry) { return entry.expiresAt <= now; });

  std::vector<const ZHTTPCookie*> matches;
  for (const Entry& entry : m_cookies) {
    const ZHTTPCookie* cookie = entry.cookie.get();
    std::string domain = zUTF8(cookie->domain().get());
    bool domainOK = cookie->isHostOnly() ? requestHost == domain : ZHTTPCookie::domainMatches(requestHost, domain);
    if (!domainOK || !ZHTTPCookie::pathMatches(requestPath, zUTF8(cookie->path().get()))) continue;
    if (cookie->isSecure() && !secureChannel) continue;
    matches.push_back(cookie);
  }
  if (matches.empty()) return nullptr;
  // Longer paths first, then the order of storing, so the narrowest
  // cookie of a name is the one sent.
  std::stable_sort(matches.begin(), matches.end(), [](const ZHTTPCookie* a, const ZHTTPCookie* b) {
    return a->path()->length() > b->path()->length();
  });
  ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
  for (const ZHTTPCookie* cookie : matches) {
    ZSmartPtr<ZString> name = nameOf(cookie);
    if (!values->objectForKey(name.get())) values->setObjectForKey(cookie->values()->objectForKey(name.get()), name);
  }
  return ZHTTPCookie::createWithValues(values.get());
}

ZSmartPtr<ZHTTPCookie> ZHTTPCookieManager::cookieForURL(const ZURL* url) {
  if (!url) return nullptr;
  std::string scheme = lowered(zUTF8(url->scheme().get()));
  return cookieForHost(url->host().get(), url->path().get(), scheme == "https" || scheme == "wss");
}

void ZHTTPCookieManager::setCookiesFromFields(const std::vector<std::string>& values, const ZURL* url) {
  if (!url) return;
  for (const std::string& value : values) {
    ZSmartPtr<ZHTTPCookie> cookie = ZHTTPCookie::createWithSetCookie(ZString::createWithUTF8String(value.c_str()).get(),
                                                                     url->host().get(), url->path().get());
    if (cookie) setCookie(cookie.get());
  }
}
