#include "app/settings/CYRecordDomains.h"

#include <mutex>

#include "foundation/ZMutexInline.h"
#include "foundation/ZStringUTF8.h"

namespace {

static_assert(CYRecordDomains::kDefaultCloudDomainSuffix[0] == '.' &&
                  CYRecordDomains::kDefaultCloudDomainSuffix[1] != '\0',
              "the cloud domain suffix begins with a dot and names a domain");
static_assert(CYRecordDomains::kDefaultProductDomainSuffix[0] == '.' &&
                  CYRecordDomains::kDefaultProductDomainSuffix[1] != '\0',
              "the product domain suffix begins with a dot and names a domain");

struct Domains {
  ZMutexInline mutex;
  ZSmartPtr<ZString> cloud = zString(CYRecordDomains::kDefaultCloudDomainSuffix);
  ZSmartPtr<ZString> relay = zString("");
  ZSmartPtr<ZString> product = zString(CYRecordDomains::kDefaultProductDomainSuffix);
};

// Never destroyed: a connection's worker thread may still read a suffix
// while the process exits.
Domains& domains() {
  static Domains* const shared = new Domains();
  return *shared;
}

}  // namespace

ZSmartPtr<ZString> CYRecordDomains::cloudDomainSuffix() {
  Domains& state = domains();
  std::lock_guard lock(state.mutex);
  return state.cloud;
}

ZSmartPtr<ZString> CYRecordDomains::productDomainSuffix() {
  Domains& state = domains();
  std::lock_guard lock(state.mutex);
  return state.product;
}

ZSmartPtr<ZString> CYRecordDomains::relayDomainSuffix() {
  Domains& state = domains();
  std::lock_guard lock(state.mutex);
  return state.relay;
}

bool CYRecordDomains::isCloudDomainSuffix(const ZString* suffix) {
  return suffix && suffix->length() > 1 && suffix->characterAtIndex(0) == u'.';
}

ZSmartPtr<ZString> CYRecordDomains::nameUnderSuffix(const ZString* address, const ZString* suffix) {
  if (!address || !suffix || suffix->length() == 0) return nullptr;
  const int64_t location = address->indexOfString(suffix);
  if (location == ZRange::kNotFound || location + suffix->length() != address->length()) return nullptr;
  ZSmartPtr<ZString> name = address->substringToIndex(location);
  const ZRange dot = name->rangeOfString(zString(".").get(), kZStringBackwards);
  return dot.found() ? name->substringToIndex(dot.location) : name;
}

CYRecordDomains::ScopedOverride::ScopedOverride(const char* cloudSuffix, const char* relaySuffix,
                                                const char* productSuffix) {
  ZSmartPtr<ZString> cloud = cloudSuffix ? zString(cloudSuffix) : nullptr;
  ZSmartPtr<ZString> product = productSuffix ? zString(productSuffix) : nullptr;
  Domains& state = domains();
  std::lock_guard lock(state.mutex);
  m_previousCloud = state.cloud;
  m_previousRelay = state.relay;
  m_previousProduct = state.product;
  if (isCloudDomainSuffix(cloud.get())) state.cloud = cloud;
  if (isCloudDomainSuffix(product.get())) state.product = product;
  state.relay = zString(relaySuffix ? relaySuffix : "");
}

CYRecordDomains::ScopedOverride::~ScopedOverride() {
  Domains& state = domains();
  std::lock_guard lock(state.mutex);
  state.cloud = m_previousCloud;
  state.relay = m_previousRelay;
  state.product = m_previousProduct;
}
