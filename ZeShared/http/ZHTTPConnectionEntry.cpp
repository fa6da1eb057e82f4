#include "http/ZHTTPConnectionEntry.h"

#include "network/ZSocket.h"

namespace {

bool sameText(const ZString* a, const ZString* b) {
  if (!a || !b) return a == b;
  return a->compare(b) == 0;
}

bool sameProxy(const ZProxyInfo* a, const ZProxyInfo* b) {
  if (!a || !b) return a == b;
  return sameText(a->type(), b->type()) && sameText(a->host(), b->host()) && a->port() == b->port() &&
         sameText(a->user(), b->user()) && sameText(a->password(), b->password());
}

}  // namespace

ZSmartPtr<ZHTTPConnectionKey> ZHTTPConnectionKey::create(ZString* scheme, ZHostEndpoint* endpoint, ZProxyInfo* proxy,
                                                         bool validatesCertificate) {
  if (!scheme || !endpoint) return nullptr;
  return ZSmartPtr<ZHTTPConnectionKey>(new ZHTTPConnectionKey(scheme, endpoint, proxy, validatesCertificate));
}

bool ZHTTPConnectionKey::viaHTTPProxy() const {
  return m_proxy && m_proxy->type() && m_proxy->type()->compare(ZString::createWithUTF8String("http").get()) == 0;
}

bool ZHTTPConnectionKey::isEqual(const ZObject* other) const {
  auto* key = zCastBorrowed<ZHTTPConnectionKey>(const_cast<ZObject*>(other));
  if (!key) return false;
  if (key == this) return true;
  return sameText(m_scheme.get(), key->m_scheme.get()) && sameText(m_endpoint->host(), key->m_endpoint->host()) &&
         m_endpoint->port() == key->m_endpoint->port() && sameProxy(m_proxy.get(), key->m_proxy.get()) &&
         m_validatesCertificate == key->m_validatesCertificate;
}

ZSmartPtr<ZHTTPConnectionEntry> ZHTTPConnectionEntry::create(ZHTTPConnectionKey* key, ZInputStream* input,
                                                             ZOutputStream* output) {
  if (!key || !output) return nullptr;
  ZSmartPtr<ZBufferedInputStream> buffered = ZBufferedInputStream::create(input);
  if (!buffered) return nullptr;
  return ZSmartPtr<ZHTTPConnectionEntry>(new ZHTTPConnectionEntry(key, buffered.get(), output));
}

ZSmartPtr<ZSocket> ZHTTPConnectionEntry::socket() const {
  auto* info = zCastBorrowed<MStreamSocketInfo>(m_input.get());
  return info ? info->socket() : nullptr;
}
