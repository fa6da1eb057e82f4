#include "http/ZHTTPConnection.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZDictionary.h"
#include "network/ZProxySettings.h"

ZSmartPtr<ZHTTPConnection> ZHTTPConnection::create(ZHTTPRequest* request) {
  // Read once: a connection keeps the kind chosen here when the settings
  // change later.
  ZSmartPtr<ZProxySettings> settings = ZProxySettings::current();
  const bool wantSystem = !settings || settings->isSystem();

  ZSmartPtr<ZClassFactory> factory = ZClassFactory::shared();
  const uint64_t count = factory->implementationCount(kZClassFactoryByPointer, kClassName);
  ZSmartPtr<ZHTTPConnection> chosen;
  if (count == 1) {
    chosen = zCast<ZHTTPConnection>(factory->createInstance(kZClassFactoryByPointer, kClassName, 0));
  } else {
    for (uint64_t index = 0; index < count && !chosen; ++index) {
      ZSmartPtr<ZHTTPConnection> candidate =
          zCast<ZHTTPConnection>(factory->createInstance(kZClassFactoryByPointer, kClassName, index));
      if (candidate && candidate->usesSystemProxy() == wantSystem) chosen = candidate;
    }
  }
  if (!chosen) return nullptr;
  chosen->setRequest(request);
  chosen->setKeepAlive(true);
  chosen->setUseProxy(true);
  chosen->setValidatesCertificate(true);
  return chosen;
}

ZSmartPtr<ZHTTPCredentialStorage> ZHTTPCredentialStorage::create() {
  return ZSmartPtr<ZHTTPCredentialStorage>(new ZHTTPCredentialStorage());
}

ZSmartPtr<ZMutableDictionary> ZHTTPCredentialStorage::credentialsForProtectionSpace(
    const ZHTTPProtectionSpace* space) const {
  return m_credentials->objectForKeyAs<ZMutableDictionary>(space);
}

void ZHTTPCredentialStorage::setCredential(ZHTTPCredential* credential, ZHTTPProtectionSpace* space) {
  ZSmartPtr<ZMutableDictionary> users = credentialsForProtectionSpace(space);
  if (users) {
    users->setObjectForKey(credential, credential->user().get());
    return;
  }
  m_credentials->setObjectForKey(ZMutableDictionary::createWithObjectForKey(credential, credential->user().get()).get(),
                                 space);
}

void ZHTTPCredentialStorage::removeCredentials(const ZHTTPProtectionSpace* space) {
  m_credentials->removeObjectForKey(space);
}
