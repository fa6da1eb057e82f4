#include "app/settings/CYRecordDomains.h"

#include <mutex>

#include "foundation/ZMutexInline.h"
#include "foundation/ZStringUTF8.h"

namespace {

static_assert(CYRecordDomains::kDefaultCloudDomainSuffix[0] == '.' &&
                  CYRecordDomains::kDefaultCloudDomainSuffix[1] != '\0',
              "the cloud domain suffix begins with a dot and names a domain");

struct Domains {
  ZMutexInline mutex;
  ZSmartPtr<ZString> cloud = zString(CYRecordDomains::kDefaultCloudDomainSuffix);
  ZSmartPtr<ZString> relay = zString("");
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

ZSmartPtr<ZString> CYRecordDomains::relayDomainSuffix() {
  Domains& state = domains();
  std::lock_guard lock(state.mutex);
  return state.relay;
}

bool CYRecordDomains::isCloudDomainSuffix(const ZString* suffix) {
  return suffix && suffix->length() > 1 && suffix->characterAtIndex(0) == u'.';
}

CYRecordDomains::ScopedOverride::ScopedOverride(const char* cloudSuffix, const char* relaySuffix) {
  ZSmartPtr<ZString> cloud = zString(cloudSuffix);
  Domains& state = domains();
  std::lock_guard lock(state.mutex);
  m_previousCloud = state.cloud;
  m_previousRelay = state.relay;
  if (isCloudDomainSuffix(cloud.get())) state.cloud = cloud;
  state.relay = zString(relaySuffix ? relaySuffix : "");
}

CYRecordDomains::ScopedOverride::~ScopedOverride() {
  Domains& state = domains();
  std::lock_guard lock(state.mutex);
  state.cloud = m_previousCloud;
  state.relay = m_previousRelay;
}
