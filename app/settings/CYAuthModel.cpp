#include "app/settings/CYAuthModel.h"

#include "app/settings/CYAuthModelCYP.h"
#include "app/settings/CYAuthModelRDGateway.h"
#include "app/settings/CYAuthModelRDP.h"
#include "app/settings/CYAuthModelRFB.h"
#include "app/settings/CYAuthModelSSHTunnel.h"
#include "app/settings/CYPSettings.h"
#include "foundation/ZStringUTF8.h"

ZSmartPtr<CYAuthModel> CYAuthModel::create(RFBServerSettings* settings, SSHServerSettings* sshServer,
                                           RDGServerSettings* gateway, CYAppSettings* appSettings) {
  if (!settings) return nullptr;
  ZSmartPtr<CYAuthModel> form;
  ZSmartPtr<ZString> type = settings->connectionType();
  if (sshServer) {
    form = CYAuthModelSSHTunnel::create(settings, sshServer);
  } else if (gateway) {
    form = CYAuthModelRDGateway::create(settings, gateway);
  } else if (zIsText(type.get(), RFBServerSettings::kConnectionTypeVNC)) {
    form = CYAuthModelRFB::create(settings, appSettings);
  } else if (zIsText(type.get(), RFBServerSettings::kConnectionTypeRDP)) {
    form = CYAuthModelRDP::create(settings, appSettings);
  } else if (zIsText(type.get(), RFBServerSettings::kConnectionTypeCYP)) {
    form = CYAuthModelCYP::create(settings, appSettings);
  }
  // Kept by every form, so that its copy starts its switch from the same
  // place; the protocol forms have it from their start.
  if (form) form->setAppSettings(appSettings);
  return form;
}

bool CYAuthModel::hasOfferedTypes(RFBServerSettings* settings) {
  if (!settings) return false;
  ZSmartPtr<ZString> type = settings->connectionType();
  if (zIsText(type.get(), RFBServerSettings::kConnectionTypeVNC)) {
    return CYAuthModelRFB::offeredSecurityTypes(settings)->count() > 0;
  }
  if (zIsText(type.get(), RFBServerSettings::kConnectionTypeCYP)) {
    ZSmartPtr<ZArray> allowed = zCast<ZArray>(settings->objectForKey(zString(CYPSettings::kAllowedAuthTypesKey).get()));
    return CYAuthModelCYP::choiceValues(allowed.get())->count() > 0;
  }
  return true;
}

void CYAuthModel::setSettings(RFBServerSettings* settings) {
  m_settings = ZSmartPtr<RFBServerSettings>(settings);
  m_connectionType = settings ? settings->connectionType() : nullptr;
  m_values = ZMutableDictionary::create();
}

ZSmartPtr<ZObject> CYAuthModel::objectForKey(const ZString* key) { return key ? m_values->objectForKey(key) : nullptr; }

int32_t CYAuthModel::setObjectForKey(ZObject* value, const ZString* key) {
  if (key) m_values->setOrRemoveObjectForKey(value, const_cast<ZString*>(key));
  return 0;
}

int32_t CYAuthModel::applyToRecord(RFBServerSettings*) { return -1; }

ZSmartPtr<ZObject> CYAuthModel::copy() const {
  return create(m_settings.get(), copiedSSHServer(), copiedGateway(), m_appSettings.get());
}

void CYAuthModel::setAppSettings(CYAppSettings* appSettings) { m_appSettings = ZSmartPtr<CYAppSettings>(appSettings); }

bool CYAuthModel::offerSavingCredentialsByDefault() const {
  ZSmartPtr<CYAppSettings> appSettings = m_appSettings ? m_appSettings : CYAppSettings::appSettings();
  return !appSettings || appSettings->offerSavingCredentialsByDefault();
}

void CYAuthModel::setValue(const char* key, ZObject* value) {
  if (value) m_values->setObjectForKey(value, zString(key).get());
}

bool CYAuthModel::isMissingText(const char* key) {
  ZSmartPtr<ZString> text = stringForKey(zString(key).get());
  return !text || text->length() == 0;
}

void CYAuthModel::addRequiredError(ZMutableArray* errors, const char* key, const char* message, const char* comment) {
  addValidationError(errors, this, zString(key).get(), ZString::localized(message, comment).get());
}

void CYAuthModel::addWindowsLoginItems(ZMutableArray* items, const char* usernameKey, const char* passwordKey,
                                       const char* domainKey) {
  addStringItem(items, zString(usernameKey).get(), nullptr, ZString::localized("username", "username prompt").get(),
                true, false);
  addPasswordItem(items, zString(passwordKey).get(), nullptr, ZString::localized("password", "password prompt").get(),
                  false);
  addStringItem(items, zString(domainKey).get(), nullptr,
                ZString::localized("optional", "optional domain prompt").get(), false, false);
}

void CYAuthModel::addStoreCredentialsItem(ZMutableArray* items, const char* key) {
  addBoolItem(items, zString(key).get(), ZString::localized("Store Credentials", "store credentials").get(), false);
}

void CYAuthModel::copyValuesToRecord(CYSettingsModel* record, std::initializer_list<const char*> keys) {
  for (const char* name : keys) {
    ZSmartPtr<ZString> key = zString(name);
    record->setObjectForKey(objectForKey(key.get()).get(), key.get());
  }
}

void CYAuthModel::applyValuesToRecord(RFBServerSettings* record, std::initializer_list<const char*> keys,
                                      const char* needStoreAuthKey) {
  // Read later, the stored secrets would replace the ones typed here.
  record->ensureSecretsLoaded();
  copyValuesToRecord(record, keys);
  record->setNeedStoreAuth(boolForKey(zString(needStoreAuthKey).get()));
}
