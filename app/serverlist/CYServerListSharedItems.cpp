// Deleting SSH servers, RD gateways and shared credentials, with the
// references computers hold to them, and handing out credential copies.

#include "app/serverlist/CYCloudComputer.h"
#include "app/serverlist/CYItemFileName.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYCommonCredential.h"
#include "app/settings/CYGatewaySettings.h"
#include "app/settings/RFBServerSettings.h"
#include "foundation/ZDate.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorage.h"
#include "http/ZFileStorage.h"

namespace files = cy_item_files;

namespace {

constexpr char kTunnelUID[] = "ssh.tunnelUID";
constexpr char kGatewayUID[] = "rdpTsg.UID";
constexpr char kCredentialUID[] = "commonCredentialUID";

// A copy of the record without the key when the key holds the uid, else null.
ZSmartPtr<RFBServerSettings> copyWithoutReference(RFBServerSettings* record, const ZString* key, const ZString* uid) {
  ZSmartPtr<ZString> referred = zCast<ZString>(record->objectForKey(key));
  if (!referred || !referred->isEqual(uid)) return nullptr;
  ZSmartPtr<RFBServerSettings> copy = zCast<RFBServerSettings>(record->copy());
  copy->setObjectForKey(nullptr, key);
  return copy;
}

}  // namespace

void CYServerList::dropReferences(const char* key, const ZString* uid, bool subsettingsToo) {
  ZSmartPtr<ZString> referringKey = zString(key);
  ZSmartPtr<ZMutableArray> changed = ZMutableArray::create();
  for (uint64_t index = 0; index < m_servers->count(); ++index) {
    ZObject* element = m_servers->objectAtIndexNoRetain(index);
    if (auto* stored = zCastBorrowed<RFBServerSettings>(element)) {
      if (ZSmartPtr<RFBServerSettings> copy = copyWithoutReference(stored, referringKey.get(), uid))
        changed->addObject(copy);
      continue;
    }
    auto* cloud = zCastBorrowed<CYCloudComputer>(element);
    if (!cloud || !subsettingsToo) continue;
    ZSmartPtr<ZMutableArray> subsettings = cloud->allConnectionSettings();
    for (uint64_t at = 0; at < subsettings->count(); ++at) {
      ZSmartPtr<RFBServerSettings> record = subsettings->objectAtIndexAs<RFBServerSettings>(at);
      if (ZSmartPtr<RFBServerSettings> copy = copyWithoutReference(record.get(), referringKey.get(), uid))
        changed->addObject(copy);
    }
  }
  // Saved after the walk: a save replaces elements of the array walked.
  for (uint64_t index = 0; index < changed->count(); ++index)
    saveServerSettings(changed->objectAtIndexAs<RFBServerSettings>(index).get());
}

int32_t CYServerList::deleteGateway(ZMutableArray* gateways, const ZString* uid, const char* referringKey,
                                    const char* extension) {
  const uint64_t index = indexOfGateway(gateways, uid);
  const bool found = index != ZArray::kNotFound;
  if (found) {
    zCastBorrowed<CYGatewaySettings>(gateways->objectAtIndexNoRetain(index))->removeSecretsFromKeychain();
    gateways->removeObjectAtIndex(index);
    // Subsettings of cloud computers keep the stale uid; a connection finds
    // no item for it and goes without.
    dropReferences(referringKey, uid, false);
  }
  // Whether held or not, so a leftover file of the uid goes too.
  ZSmartPtr<ZString> name = fileNameForUID(uid, extension);
  if (name && m_storage) m_storage->removeItem(name.get());
  // The private key older versions kept beside the SSH server, under its uid.
  const bool sshServer = gateways == m_sshServers.get();
  if (sshServer && m_sshKeyStorage && files::isSafeItemUID(uid) && m_sshKeyStorage->modificationDate(uid))
    m_sshKeyStorage->removeItem(uid);
  if (!found) return kZResultNotFound;
  if (sshServer) {
    m_sshServersChanged.fire(this);
  } else {
    m_rdGatewaysChanged.fire(this);
  }
  return kZResultOK;
}

int32_t CYServerList::deleteSSHServer(const ZString* uid) {
  return deleteGateway(m_sshServers.get(), uid, kTunnelUID, files::kSSHServer);
}

int32_t CYServerList::deleteRDGateway(const ZString* uid) {
  return deleteGateway(m_rdGateways.get(), uid, kGatewayUID, files::kRDGateway);
}

int32_t CYServerList::deleteCommonCredential(const ZString* uid) {
  const uint64_t index = indexOfCommonCredential(m_commonCredentials.get(), uid);
  const bool found = index != ZArray::kNotFound;
  if (found) {
    zCastBorrowed<CYCommonCredential>(m_commonCredentials->objectAtIndexNoRetain(index))->removeSecretsFromKeychain();
    m_commonCredentials->removeObjectAtIndex(index);
    dropReferences(kCredentialUID, uid, true);
  }
  ZSmartPtr<ZString> name = fileNameForUID(uid, files::kCommonCredential);
  if (name && m_storage) m_storage->removeItem(name.get());
  if (!found) return kZResultNotFound;
  m_commonCredentialsChanged.fire(this);
  return kZResultOK;
}

ZSmartPtr<CYCommonCredential> CYServerList::commonCredentialWithUID(const ZString* uid) {
  if (!uid) return nullptr;
  const uint64_t index = indexOfCommonCredential(m_commonCredentials.get(), uid);
  if (index == ZArray::kNotFound) return nullptr;
  return zCast<CYCommonCredential>(m_commonCredentials->objectAtIndexNoRetain(index)->copy());
}
