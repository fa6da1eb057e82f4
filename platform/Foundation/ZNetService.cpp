#include "platform/Foundation/ZNetServiceBrowser.h"

ZNetService::ZNetService(const ZString* name, const ZString* type, const ZString* domain)
    : m_name(const_cast<ZString*>(name)), m_type(const_cast<ZString*>(type)), m_domain(const_cast<ZString*>(domain)) {}

bool ZNetService::isEqual(const ZObject* other) const {
  const auto* service = zCastBorrowed<ZNetService>(other);
  return service && ZObject::isEqualObjects(m_name.get(), service->m_name.get()) &&
         ZObject::isEqualObjects(m_type.get(), service->m_type.get()) &&
         ZObject::isEqualObjects(m_domain.get(), service->m_domain.get());
}

uint64_t ZNetService::hash() const { return m_name ? m_name->hash() : 0; }
