#pragma once
// The record of one remote computer. For now it carries what the gateway and
// credential records and the connection code ask of it: how the computer is
// reached (the agent kind), with its default. The protocol classes, stored
// parts, secrets and the rest of the defaults come with the computer screens.

#include "app/settings/CYCommonSettings.h"

class RFBServerSettings : public CYCommonSettings {
 public:
  static constexpr char kClassName[] = "RFBServerSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBServerSettings, CYCommonSettings>(this, name); }

  // The key and its values: reached directly at the address, through a local
  // agent, or through the cloud account by machine id.
  static constexpr char kAgentKindKey[] = "agent.useAgentKind";
  static constexpr char kAgentNone[] = "agent.useAgentNone";
  static constexpr char kAgentLocal[] = "agent.useLocal";
  static constexpr char kAgentCloud[] = "agent.useCloud";

  // A record over a copy of the dictionary (null: an empty one), with the
  // defaults written for the keys it lacks.
  static ZSmartPtr<RFBServerSettings> createWithDictionary(const ZDictionary* settings);

  // The string under the agent-kind key, through stringForKey.
  ZSmartPtr<ZString> agentKind();
  // Whether the computer is reached through the cloud account.
  bool isCloudAgent();

 protected:
  explicit RFBServerSettings(const ZDictionary* settings);

  // An absent agent kind is written back as "agent.useAgentNone", also right
  // after it was removed.
  void applyDefaults() override;
};
