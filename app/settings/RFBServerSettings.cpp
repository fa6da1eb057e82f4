#include "app/settings/RFBServerSettings.h"

RFBServerSettings::RFBServerSettings(const ZDictionary* settings) : CYCommonSettings(settings) {}

ZSmartPtr<RFBServerSettings> RFBServerSettings::createWithDictionary(const ZDictionary* settings) {
  ZSmartPtr<RFBServerSettings> record(new RFBServerSettings(settings));
  record->applyDefaults();
  return record;
}

void RFBServerSettings::applyDefaults() {
  ZSmartPtr<ZString> key = ZString::createWithUTF8String(kAgentKindKey);
  if (!m_settings->objectForKey(key.get())) m_settings->setObjectForKey(ZString::createWithUTF8String(kAgentNone), key);
}

ZSmartPtr<ZString> RFBServerSettings::agentKind() {
  return stringForKey(ZString::createWithUTF8String(kAgentKindKey).get());
}

bool RFBServerSettings::isCloudAgent() {
  ZSmartPtr<ZString> kind = agentKind();
  return kind && kind->compareWithCString(kAgentCloud, kZStringEncodingUTF8) == 0;
}
