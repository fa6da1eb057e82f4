#pragma once
// A policy that refuses agent connections, for the tests of what a refusing
// policy changes.

#include "app/settings/CYGlobalPolicy.h"

namespace settings_test {

class DenyingPolicy : public CYGlobalPolicy {
 public:
  static constexpr char kClassName[] = "DenyingPolicy";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<DenyingPolicy, CYGlobalPolicy>(this, name); }

 protected:
  bool agentConnectionsAllowed() const override { return false; }
};

}  // namespace settings_test
