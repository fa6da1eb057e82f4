#pragma once
// Policy queries that a managed deployment may answer differently: the
// policy is an optional object, registered with the class registry under
// "CYGlobalPolicy" and kept there as a shared instance. This system registers
// none, and a missing policy allows everything.

#include "foundation/ZClassFactory.h"
#include "foundation/ZObject.h"

class CYGlobalPolicy : public ZObject {
 public:
  static constexpr char kClassName[] = "CYGlobalPolicy";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGlobalPolicy, ZObject>(this, name); }

  // The registered policy, or null.
  static ZSmartPtr<CYGlobalPolicy> shared();
  // The policy registered in that registry, or null.
  static ZSmartPtr<CYGlobalPolicy> sharedIn(ZClassFactory* registry);

  // Whether computers may be reached through a local agent or the cloud
  // account: YES when no policy is registered, else the policy's answer.
  static bool allowsAgentConnections();

  // Makes shared() answer the given policy (null: none) until it is
  // destroyed, then restores what it answered before; for tests, since a
  // registration stays in the process-wide registry for good.
  class ScopedOverride {
   public:
    explicit ScopedOverride(CYGlobalPolicy* policy);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

   private:
    bool m_previousActive;
    ZSmartPtr<CYGlobalPolicy> m_previousPolicy;
  };

 protected:
  CYGlobalPolicy() = default;

  // A policy's own answer to allowsAgentConnections.
  virtual bool agentConnectionsAllowed() const { return true; }
};
