// The server list's share of the cloud account: the login it keeps for the
// session across restarts, and the cloud keychain's switch and password.

#include "app/serverlist/CYServerList.h"
#include "app/serverlist/MCYGSSession.h"
#include "cloudkeychain/ZKeychainCloud.h"
#include "foundation/ZData.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "http/ZAppSettings.h"
#include "http/ZCloudAccountSession.h"
#include "security/ZKeychain.h"

namespace {

constexpr char kAccessTokenKey[] = "gsAccessToken";
constexpr char kRefreshTokenKey[] = "gsRefreshToken";
constexpr char kLoginKey[] = "gsLogin";
constexpr char kPasswordMD5Key[] = "gsPasswordMD5";
constexpr char kLoginExtraKey[] = "kh";

ZSmartPtr<ZString> nonEmpty(ZSmartPtr<ZString> text) { return text && text->length() > 0 ? text : nullptr; }

ZSmartPtr<ZString> stringFor(const ZDictionary* dictionary, const char* key) {
  return nonEmpty(zCast<ZString>(dictionary->objectForKey(zString(key).get())));
}

// One form of the stored login: its first value, and its second only beside
// the first; both null otherwise.
void readPair(const ZDictionary* login, const char* firstKey, const char* secondKey, ZSmartPtr<ZString>* first,
              ZSmartPtr<ZString>* second) {
  first->reset();
  second->reset();
  if (!login) return;
  *first = stringFor(login, firstKey);
  if (*first) *second = stringFor(login, secondKey);
}

ZSmartPtr<ZMutableDictionary> cloudKeychainQuery() {
  ZSmartPtr<ZMutableDictionary> query = ZMutableDictionary::create();
  query->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  query->setObjectForKey(zString(CYServerList::kCloudKeychainPasswordService).get(), kZKeychainService);
  return query;
}

}  // namespace

ZSmartPtr<ZDictionary> CYServerList::readCloudLogin() {
  if (!m_keychain) return nullptr;
  ZSmartPtr<ZData> data = m_keychain->passwordForAccount(zString(kCloudLoginItem).get());
  return data ? zCast<ZDictionary>(ZPropertyList::readBinaryData(data.get())) : nullptr;
}

void CYServerList::saveCloudLogin() {
  if (!m_cloudSession || !m_keychain) return;
  ZSmartPtr<ZMutableDictionary> login = ZMutableDictionary::create();
  if (ZSmartPtr<ZString> access = nonEmpty(m_cloudSession->accessToken())) {
    login->setObjectForKey(access.get(), zString(kAccessTokenKey).get());
    if (ZSmartPtr<ZString> refresh = nonEmpty(m_cloudSession->refreshToken())) {
      login->setObjectForKey(refresh.get(), zString(kRefreshTokenKey).get());
    }
  } else if (ZSmartPtr<ZString> name = nonEmpty(m_cloudSession->userEmail())) {
    login->setObjectForKey(name.get(), zString(kLoginKey).get());
    if (ZSmartPtr<ZString> hash = nonEmpty(m_cloudSession->passwordMD5())) {
      login->setObjectForKey(hash.get(), zString(kPasswordMD5Key).get());
    }
  }
  if (login->count() > 0) {
    if (ZSmartPtr<ZMutableData> data = ZPropertyListWriter::dataWithObject(login.get())) {
      // A failed write is repeated by the next call.
      m_keychain->setPasswordForAccount(data.get(), zString(kCloudLoginItem).get());
    }
  }
  if (m_storage && m_storage->kind() == ZCloudFileStorage::kKindCloudService && !m_storage->isSyncEnabled()) {
    m_storage->setSyncEnabled(true, nullptr);
  }
}

void CYServerList::readCloudTokens(ZSmartPtr<ZString>* accessToken, ZSmartPtr<ZString>* refreshToken) {
  readPair(readCloudLogin().get(), kAccessTokenKey, kRefreshTokenKey, accessToken, refreshToken);
}

void CYServerList::readCloudCredentials(ZSmartPtr<ZString>* login, ZSmartPtr<ZString>* passwordMD5) {
  readPair(readCloudLogin().get(), kLoginKey, kPasswordMD5Key, login, passwordMD5);
}

bool CYServerList::hasCloudLogin() {
  ZSmartPtr<ZString> access;
  ZSmartPtr<ZString> refresh;
  readCloudTokens(&access, &refresh);
  return access != nullptr;
}

void CYServerList::restartCloudSession() {
  if (!m_cloudSession) return;
  m_cloudSession->stop();
  ZSmartPtr<ZDictionary> extra =
      m_loginExtra ? ZDictionary::createWithObjectForKey(m_loginExtra.get(), zString(kLoginExtraKey).get()) : nullptr;
  ZSmartPtr<ZURL> url = m_cloudURL ? ZURL::createWithString(m_cloudURL.get()) : nullptr;
  m_cloudSession->setServer(url.get(), m_bundleID.get(), m_productName.get(), m_appVersion.get(), 0, extra.get());
  ZSmartPtr<ZString> access;
  ZSmartPtr<ZString> refresh;
  readCloudTokens(&access, &refresh);
  if (access) {
    m_cloudSession->loginWithTokens(access.get(), refresh.get());
  } else {
    ZSmartPtr<ZString> login;
    ZSmartPtr<ZString> hash;
    readCloudCredentials(&login, &hash);
    m_cloudSession->setLoginCredentials(login.get(), hash.get());
  }
  m_cloudSession->start();
}

void CYServerList::deleteCloudLogin() {
  if (m_keychain) m_keychain->removePasswordForAccount(zString(kCloudLoginItem).get());
}

void CYServerList::forgetCloudLogin() {
  deleteCloudLogin();
  if (m_cloudScanner) m_cloudScanner->logout();
  if (ZSmartPtr<ZAppSettings> settings = ZAppSettings::shared()) {
    settings->removeObjectForKey(zString(kLastCloudGroupsTSKey).get());
    settings->synchronize();
  }
  if (m_storage) m_storage->setSyncEnabled(false, nullptr);
  setCloudKeychainPassword(nullptr, false);
}

bool CYServerList::isCloudSyncActive() {
  return m_storage && m_storage->kind() == ZCloudFileStorage::kKindCloudService && m_cloudSession &&
         m_cloudSession->loginState() == ZCloudAccountSession::kLoginStateLoggedIn;
}

int32_t CYServerList::cloudKeychainState() {
  if (!m_storage || m_storage->kind() != ZCloudFileStorage::kKindCloudService || !m_cloudKeychain) return 0;
  return m_cloudKeychain->hasPassword() ? 1 : 0;
}

ZSmartPtr<ZString> CYServerList::cloudKeychainPassword() {
  if (!m_keychain) return nullptr;
  ZSmartPtr<ZData> data;
  if (m_keychain->copyItemData(cloudKeychainQuery().get(), &data) < 0 || !data) return nullptr;
  return ZString::createWithData(data.get(), kZStringEncodingUTF8);
}

int32_t CYServerList::setCloudKeychainPassword(const ZString* password, bool isChange) {
  if (!m_keychain || !m_cloudKeychain) return kZResultFail;
  ZSmartPtr<ZMutableDictionary> query = cloudKeychainQuery();
  if (!password) {
    const int32_t removed = m_keychain->deleteItems(query.get());
    m_cloudKeychain->setPassword(nullptr, 0);
    return removed;
  }
  if (password->length() == 0) return kZResultInvalidArguments;
  int32_t result = isChange ? m_cloudKeychain->changePassword(password) : m_cloudKeychain->setPassword(password, 1);
  if (result < 0) return result;
  ZSmartPtr<ZMutableDictionary> attributes = zMutableCopyAs<ZMutableDictionary>(query.get());
  attributes->setObjectForKey(password->dataUsingEncoding(kZStringEncodingUTF8).get(), kZKeychainData);
  result = m_keychain->setItem(query.get(), attributes.get());
  return result;
}
