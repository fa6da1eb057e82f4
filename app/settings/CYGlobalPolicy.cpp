#include "app/settings/CYGlobalPolicy.h"

#include <mutex>

#include "foundation/ZMutexInline.h"

namespace {

struct Override {
  ZMutexInline mutex;
  bool active = false;
  ZSmartPtr<CYGlobalPolicy> policy;
};

// Never destroyed, like the registry it stands in for.
Override& policyOverride() {
  static Override* const shared = new Override();
  return *shared;
}

}  // namespace

ZSmartPtr<CYGlobalPolicy> CYGlobalPolicy::sharedIn(ZClassFactory* registry) {
  if (!registry) return nullptr;
  return zCast<CYGlobalPolicy>(registry->sharedInstance(kZClassFactoryByPointer, kClassName));
}

ZSmartPtr<CYGlobalPolicy> CYGlobalPolicy::shared() {
  Override& replaced = policyOverride();
  {
    std::lock_guard lock(replaced.mutex);
    if (replaced.active) return replaced.policy;
  }
  return sharedIn(ZClassFactory::shared().get());
}

bool CYGlobalPolicy::allowsAgentConnections() {
  ZSmartPtr<CYGlobalPolicy> policy = shared();
  return !policy || policy->agentConnectionsAllowed();
}

CYGlobalPolicy::ScopedOverride::ScopedOverride(CYGlobalPolicy* policy) {
  Override& replaced = policyOverride();
  std::lock_guard lock(replaced.mutex);
  m_previousActive = replaced.active;
  m_previousPolicy = replaced.policy;
  replaced.active = true;
  replaced.policy.reset(policy);
}

CYGlobalPolicy::ScopedOverride::~ScopedOverride() {
  Override& replaced = policyOverride();
  std::lock_guard lock(replaced.mutex);
  replaced.active = m_previousActive;
  replaced.policy = m_previousPolicy;
}
