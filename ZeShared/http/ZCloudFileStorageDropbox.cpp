#include "http/ZCloudFileStorageDropbox.h"

#include <mutex>
#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResult.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZTimer.h"
#include "foundation/ZURL.h"
#include "http/ZCloudAccountSession.h"
#include "http/ZCloudContentHash.h"
#include "http/ZCloudDropboxEntry.h"
#include "http/ZCloudSyncFolder.h"
#include "http/ZDropboxLocalState.h"
#include "http/ZHTTPJSONMessage.h"

namespace {

ZClassRegistration<ZCloudFileStorageDropbox> s_registration(ZCloudFileStorage::kClassName, 1);

constexpr char kLogTag[] = "CloudSync";

// Upload and delete tags: a pending local change (its name is in progress)
// or a first-pass upload.
constexpr int32_t kTagFirstPass = 0;
constexpr int32_t kTagPending = 1;

// Method names of the storage API, in the order of the endpoints.
constexpr const char* kMethods[] = {"list_folder", "list_folder/continue", "list_folder/longpoll", "upload", "download",
                                    "delete",      "create_folder"};
// Which Dropbox host (API 0, content 1, notification 2) serves each endpoint.
constexpr int kDropboxHostOfEndpoint[] = {0, 0, 2, 1, 1, 0, 0};

ZSmartPtr<ZString> withoutTrailingSlashes(ZSmartPtr<ZString> text) {
  while (text->length() > 0 && text->characterAtIndex(text->length() - 1) == u'/') {
    text = text->substringToIndex(text->length() - 1);
  }
  return text;
}

// The storage API's path of a name: "/" and the name in composed form.
ZSmartPtr<ZString> remotePath(const ZString* name) {
  return zString("/")->stringByAppendingString(name->precomposedString().get());
}

ZSmartPtr<ZMutableDictionary> pathArguments(const ZString* name) {
  ZSmartPtr<ZMutableDictionary> arguments = ZMutableDictionary::create();
  arguments->setObjectForKey(remotePath(name).get(), zString("path").get());
  return arguments;
}

// Removes every equal name, then puts it at the head.
void putFirst(ZMutableArray* names, ZString* name) {
  names->removeObject(name);
  names->insertObjectAtIndex(name, 0);
}

}  // namespace

ZCloudFileStorageDropbox::ZCloudFileStorageDropbox()
    : m_folder(ZCloudSyncFolder::create()),
      m_queue(ZMutableArray::create()),
      m_localState(ZDropboxLocalState::create()),
      m_hasher(ZCloudContentHasher::create()),
      m_session(ZCloudAccountSession::create()) {
  m_dropboxHosts[0] = zString(kDropboxAPIHost);
  m_dropboxHosts[1] = zString(kDropboxContentHost);
  m_dropboxHosts[2] = zString(kDropboxNotifyHost);
}

ZCloudFileStorageDropbox::~ZCloudFileStorageDropbox() {
  if (m_listening) m_session->m_stateListeners.removeTarget(this);
  stop();
}

void ZCloudFileStorageDropbox::setDropboxHosts(const ZString* api, const ZString* content, const ZString* notify) {
  const ZString* hosts[] = {api, content, notify};
  const char* defaults[] = {kDropboxAPIHost, kDropboxContentHost, kDropboxNotifyHost};
  for (int index = 0; index < 3; ++index) {
    m_dropboxHosts[index] = hosts[index]
                                ? withoutTrailingSlashes(ZSmartPtr<ZString>(const_cast<ZString*>(hosts[index])))
                                : zString(defaults[index]);
  }
  if (m_kind == kKindDropbox) setDropboxEndpoints();
}

void ZCloudFileStorageDropbox::setDropboxEndpoints() {
  for (int endpoint = 0; endpoint < kEndpointCount; ++endpoint) {
    m_endpoints[endpoint] = ZString::createWithCFormat(
        "%s/2/files/%s", m_dropboxHosts[kDropboxHostOfEndpoint[endpoint]]->utf8String(), kMethods[endpoint]);
  }
}

bool ZCloudFileStorageDropbox::setCloudEndpoints() {
  ZSmartPtr<ZURL> base = m_session ? m_session->baseURL() : nullptr;
  if (!base) return false;
  ZSmartPtr<ZString> prefix = withoutTrailingSlashes(base->absoluteString());
  for (int endpoint = 0; endpoint < kEndpointCount; ++endpoint) {
    m_endpoints[endpoint] = ZString::createWithCFormat("%s/storage/%s", prefix->utf8String(), kMethods[endpoint]);
  }
  return true;
}

bool ZCloudFileStorageDropbox::setKind(int32_t kind) {
  if (kind < kKindLocal || kind > kKindCloudService || kind == kKindUnsupported) return false;
  m_kind = kind;
  for (auto& endpoint : m_endpoints) endpoint = nullptr;
  if (kind == kKindDropbox) setDropboxEndpoints();
  return true;
}

void ZCloudFileStorageDropbox::setSyncEnabled(bool enabled, ZString* token) {
  // A local-only store has no remote side to mirror.
  if (enabled && m_kind == kKindLocal) return;
  const ZSmartPtr<ZCloudFileStorageDropbox> self(this);
  if (enabled) {
    if (m_kind == kKindCloudService && !m_listening && m_session) {
      m_session->m_stateListeners.addSelector(this, [this](ZCloudAccountSession*) { sessionStateChanged(); });
      m_listening = true;
    }
    m_token.reset(token);
    setEnabledFlag(true);
    // Switching on is the user's way to have skipped files tried again.
    while (!m_failedDownloads.empty()) forgetFailedDownload(m_failedDownloads.begin()->first);
    restart();
  } else {
    if (m_listening) {
      m_session->m_stateListeners.removeTarget(this);
      m_listening = false;
    }
    setEnabledFlag(false);
    stop();
  }
  notifyStateChanged();
}

void ZCloudFileStorageDropbox::setEnabledFlag(bool enabled) {
  std::lock_guard lock(m_mutex);
  m_enabled = enabled;
}

void ZCloudFileStorageDropbox::setIgnoredNames(ZArray* names) { m_ignoredNames.reset(names); }

int32_t ZCloudFileStorageDropbox::setRootFolder(const ZString* path) {
  m_folder->setRootFolder(path);
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  bool isFolder = false;
  if (manager->fileExistsAtPath(path, &isFolder)) {
    if (!isFolder) return kZResultFail;
    m_localState->loadStateFile(path);
    return 0;
  }
  return manager->createDirectoryAtPath(path, true, nullptr);
}

int32_t ZCloudFileStorageDropbox::writeData(const ZData* data, const ZString* name) {
  ZSmartPtr<ZString> path = m_folder->pathForName(name);
  if (!path || !data) return kZResultInvalidArguments;
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  ZSmartPtr<ZData> current = manager->contentsAtPath(path.get());
  if (current && current->isEqual(data)) return 0;
  const int32_t result = m_folder->writeFile(name, data);
  if (result >= 0 && m_enabled) return recordWrite(name);
  return result;
}

ZSmartPtr<ZData> ZCloudFileStorageDropbox::readData(const ZString* name) {
  ZSmartPtr<ZString> path = m_folder->pathForName(name);
  return path ? ZFileManager::defaultManager()->contentsAtPath(path.get()) : nullptr;
}

ZSmartPtr<ZArray> ZCloudFileStorageDropbox::contentsOfFolder(const ZString* name) {
  const bool root = name && name->compareWithCString(".", kZStringEncodingUTF8) == 0;
  ZSmartPtr<ZString> path = root ? ZSmartPtr<ZString>(m_folder->rootFolder()) : m_folder->pathForName(name);
  if (!path) return nullptr;
  return ZFileManager::defaultManager()->contentsOfDirectoryAtPath(path.get(), nullptr);
}

int32_t ZCloudFileStorageDropbox::removeItem(const ZString* name) {
  ZSmartPtr<ZString> path = m_folder->pathForName(name);
  if (!path) return kZResultInvalidArguments;
  const int32_t result = ZFileManager::defaultManager()->removeItemAtPath(path.get());
  if (result == 0 && m_enabled) return recordRemoval(name);
  return result;
}

int32_t ZCloudFileStorageDropbox::syncStatus() {
  std::lock_guard lock(m_mutex);
  if (!m_enabled) return kSyncStatusOff;
  if (!m_session || !m_session->isConnectedAndLoggedIn()) return kSyncStatusWaitingForAccount;
  return m_waiting && m_downloadsWaiting == 0 ? kSyncStatusUpToDate : kSyncStatusWorking;
}

ZSmartPtr<ZString> ZCloudFileStorageDropbox::localContentHash(const ZString* name) {
  ZSmartPtr<ZString> path = m_folder->pathForName(name);
  return m_hasher->hashOfFile(path.get());
}

int32_t ZCloudFileStorageDropbox::saveState() {
  const int32_t saved = m_localState->saveStateFile(m_folder->rootFolder());
  // The changes stay pending in memory and go up while the store runs; only
  // an end of the application before the next good save would lose them.
  if (saved != 0) {
    zLog(kLogTag, this, kZLogLevelError, "Cloud sync: state file not saved: %d (%s)", saved, zResultCodeMessage(saved));
  }
  return saved;
}

int32_t ZCloudFileStorageDropbox::recordWrite(const ZString* name) {
  ZSmartPtr<ZString> copy = zCast<ZString>(name->copy());
  dropQueuedRequestsFor(copy.get());
  m_localState->deleted()->removeObject(copy.get());
  if (!m_localState->modified()->containsObject(copy.get())) m_localState->modified()->addObject(copy);
  const int32_t saved = saveState();
  nextStep();
  return saved;
}

int32_t ZCloudFileStorageDropbox::recordRemoval(const ZString* name) {
  ZSmartPtr<ZString> copy = zCast<ZString>(name->copy());
  dropQueuedRequestsFor(copy.get());
  if (!m_localState->deleted()->containsObject(copy.get())) m_localState->deleted()->addObject(copy);
  m_localState->modified()->removeObject(copy.get());
  const int32_t saved = saveState();
  nextStep();
  return saved;
}

// Requests still waiting in the queue for the name (a first-pass upload, a
// folder creation, a download) carry the state from before a local change.
// The change goes first, so sent after it they would undo it: an upload of
// the old bytes over the new ones, or of a document just removed.
void ZCloudFileStorageDropbox::dropQueuedRequestsFor(const ZString* name) {
  ZSmartPtr<ZString> path = remotePath(name);
  for (uint64_t index = m_queue->count(); index-- > 0;) {
    ZHTTPJSONMessage* message = zCastBorrowed<ZHTTPJSONMessage>(m_queue->objectAtIndexNoRetain(index));
    ZDictionary* arguments = zCastBorrowed<ZDictionary>(message->arguments());
    ZSmartPtr<ZString> target = arguments ? arguments->objectForKeyAs<ZString>(zString("path").get()) : nullptr;
    if (!target || !target->isEqual(path.get())) continue;
    message->m_completionListeners.removeTarget(this);
    m_queue->removeObjectAtIndex(index);
  }
}

// --- Synchronisation steps

void ZCloudFileStorageDropbox::restart() {
  if (m_kind == kKindCloudService) {
    if (!m_session || !m_session->isConnectedAndLoggedIn() || !setCloudEndpoints()) return;
  }
  fullRestart();
}

void ZCloudFileStorageDropbox::fullRestart() {
  stop();
  // The listing asks again for every file not skipped yet.
  for (auto failed = m_failedDownloads.begin(); failed != m_failedDownloads.end();) {
    failed = failed->second.attempts < kDownloadAttempts ? m_failedDownloads.erase(failed) : std::next(failed);
  }
  updateDownloadsWaiting();
  m_unmatched = ZMutableDictionary::create();
  m_firstPass = true;
  m_cursor = nullptr;
  ZSmartPtr<ZFileManager> manager = ZFileManager::defaultManager();
  ZSmartPtr<ZMutableArray> names = manager->contentsOfDirectoryAtPath(m_folder->rootFolder(), nullptr);
  for (uint64_t index = 0; names && index < names->count(); ++index) {
    ZString* name = zCastBorrowed<ZString>(names->objectAtIndexNoRetain(index));
    if (!name || ZCloudSyncFolder::isStateFileName(name)) continue;
    if (m_ignoredNames && m_ignoredNames->containsObject(name)) continue;
    ZSmartPtr<ZString> path = m_folder->pathForName(name);
    ZSmartPtr<ZMutableDictionary> attributes = path ? manager->attributesOfItemAtPath(path.get(), nullptr) : nullptr;
    if (attributes) m_unmatched->setObjectForKey(attributes.get(), name);
  }
  startListing();
}

void ZCloudFileStorageDropbox::stop() {
  drop(m_current);
  drop(m_longPoll);
  for (uint64_t index = 0; index < m_queue->count(); ++index) {
    ZHTTPJSONMessage* message = zCastBorrowed<ZHTTPJSONMessage>(m_queue->objectAtIndexNoRetain(index));
    message->m_completionListeners.removeTarget(this);
  }
  m_queue->removeAllObjects();
  if (m_backoffTimer) m_backoffTimer->invalidate();
  if (m_retryTimer) m_retryTimer->invalidate();
  m_backoffTimer = nullptr;
  m_retryTimer = nullptr;
  for (auto& [name, failure] : m_failedDownloads) {
    if (failure.retryTimer) failure.retryTimer->invalidate();
    failure.retryTimer = nullptr;
  }
  returnNamesInProgress();
}

void ZCloudFileStorageDropbox::returnNamesInProgress() {
  if (ZSmartPtr<ZString> name = ZSmartPtr<ZString>(m_localState->uploadInProgress())) {
    putFirst(m_localState->modified(), name.get());
    m_localState->setUploadInProgress(nullptr);
  }
  if (ZSmartPtr<ZString> name = ZSmartPtr<ZString>(m_localState->deleteInProgress())) {
    putFirst(m_localState->deleted(), name.get());
    m_localState->setDeleteInProgress(nullptr);
  }
}

void ZCloudFileStorageDropbox::retryLater() {
  stop();
  m_retryTimer = armTimer(kRetryDelay, &m_retryTimer, &ZCloudFileStorageDropbox::restart);
}

ZSmartPtr<ZTimer> ZCloudFileStorageDropbox::armTimer(double seconds, ZSmartPtr<ZTimer>* slot,
                                                     void (ZCloudFileStorageDropbox::*step)()) {
  // The timer holds the store without a reference; stop invalidates it
  // before the store goes.
  return ZTimer::create(ZTimer::Target::createPlatform(this,
                                                       [this, slot, step](ZTimer*) {
                                                         const ZSmartPtr<ZCloudFileStorageDropbox> self(this);
                                                         *slot = nullptr;
                                                         (this->*step)();
                                                       })
                            .get(),
                        false, nullptr, seconds);
}

void ZCloudFileStorageDropbox::startListing() {
  ZSmartPtr<ZMutableDictionary> arguments = ZMutableDictionary::create();
  Endpoint endpoint = kListContinue;
  if (m_cursor) {
    arguments->setObjectForKey(m_cursor.get(), zString("cursor").get());
  } else {
    endpoint = kList;
    arguments->setObjectForKey(zString("").get(), zString("path").get());
    arguments->setObjectForKey(ZNumber::trueNumber().get(), zString("recursive").get());
    arguments->setObjectForKey(ZNumber::trueNumber().get(), zString("include_deleted").get());
  }
  ZSmartPtr<ZHTTPJSONMessage> message = makeMessage(endpoint, arguments.get(), true, ZHTTPJSONMessage::kStyleCall);
  if (!message) return retryLater();
  listen(message.get(), Reply::kListing, nullptr);
  submit(message.get());
}

void ZCloudFileStorageDropbox::nextStep() {
  if (!m_cursor) return restart();
  if (!m_current && m_queue->count() == 0 && m_localState->deleted()->count() == 0 &&
      m_localState->modified()->count() == 0) {
    m_firstPass = false;
    saveState();
    startLongPoll();
    return;
  }
  advance();
}

void ZCloudFileStorageDropbox::advance() {
  while (!m_current) {
    if (m_localState->deleted()->count() > 0) {
      ZSmartPtr<ZString> name = m_localState->deleted()->firstString();
      m_localState->deleted()->removeFirstObject();
      m_localState->setDeleteInProgress(name.get());
      requestDelete(name.get());
      return;
    }
    if (m_localState->modified()->count() > 0) {
      ZSmartPtr<ZString> name = m_localState->modified()->firstString();
      m_localState->modified()->removeFirstObject();
      m_localState->setUploadInProgress(name.get());
      if (upload(name.get(), kTagPending)) return;
      // The file is gone (removed outside the store): nothing is left to
      // send, and keeping the name in progress would stall every change
      // after it.
      m_localState->setUploadInProgress(nullptr);
      saveState();
      continue;
    }
    if (m_queue->count() > 0) {
      m_current = zCast<ZHTTPJSONMessage>(m_queue->firstObject());
      m_queue->removeFirstObject();
      m_current->start();
    }
    return;
  }
}

bool ZCloudFileStorageDropbox::upload(ZString* name, int32_t tag) {
  ZSmartPtr<ZString> path = m_folder->pathForName(name);
  ZSmartPtr<ZData> data = path ? ZFileManager::defaultManager()->contentsAtPath(path.get()) : nullptr;
  if (!data) return false;
  ZSmartPtr<ZMutableDictionary> arguments = pathArguments(name);
  ZSmartPtr<ZMutableDictionary> mode = ZMutableDictionary::create();
  mode->setObjectForKey(zString("overwrite").get(), zString(".tag").get());
  arguments->setObjectForKey(mode.get(), zString("mode").get());
  arguments->setObjectForKey(ZNumber::trueNumber().get(), zString("mute").get());
  ZSmartPtr<ZHTTPJSONMessage> message = makeMessage(kUpload, arguments.get(), true, ZHTTPJSONMessage::kStyleUpload);
  if (!message) {
    retryLater();
    return true;
  }
  message->setUploadData(const_cast<ZData*>(data.get()));
  message->setUserTag(tag);
  listen(message.get(), Reply::kUpload, name);
  submit(message.get());
  return true;
}

void ZCloudFileStorageDropbox::requestDelete(ZString* name) {
  ZSmartPtr<ZHTTPJSONMessage> message =
      makeMessage(kDelete, pathArguments(name).get(), true, ZHTTPJSONMessage::kStyleCall);
  if (!message) return retryLater();
  message->setUserTag(kTagPending);
  listen(message.get(), Reply::kDelete, name);
  submit(message.get());
}

void ZCloudFileStorageDropbox::download(ZString* name, const std::string& version) {
  ZSmartPtr<ZHTTPJSONMessage> message =
      makeMessage(kDownload, pathArguments(name).get(), true, ZHTTPJSONMessage::kStyleDownload);
  if (!message) return retryLater();
  listen(message.get(), Reply::kDownload, name, version);
  submit(message.get());
}

void ZCloudFileStorageDropbox::downloadFailed(ZString* name, const std::string& version, const std::string& reason) {
  const std::string key = zUTF8(name);
  FailedDownload& failure = m_failedDownloads[key];
  if (failure.retryTimer) failure.retryTimer->invalidate();
  failure.retryTimer = nullptr;
  // Attempts at an older version do not count against a newer one.
  if (failure.version != version) failure = FailedDownload{0, version, nullptr};
  ++failure.attempts;
  if (failure.attempts >= kDownloadAttempts) {
    zLog(kLogTag, this, kZLogLevelError,
         "Cloud sync: %s skipped after %d failed downloads, the last as %s; it is fetched again once the listing "
         "shows a new version",
         key.c_str(), failure.attempts, reason.c_str());
  } else {
    const double delay = kRetryDelay * static_cast<double>(1 << (failure.attempts - 1));
    zLog(kLogTag, this, kZLogLevelNotice, "Cloud sync: download of %s failed as %s; tried again in %d s", key.c_str(),
         reason.c_str(), static_cast<int>(delay));
    ZSmartPtr<ZString> retried = zCast<ZString>(name->copy());
    // Like the other timers, it holds the store without a reference; stop
    // invalidates it before the store goes.
    failure.retryTimer =
        ZTimer::create(ZTimer::Target::createPlatform(this,
                                                      [this, key, retried, version](ZTimer*) {
                                                        const ZSmartPtr<ZCloudFileStorageDropbox> self(this);
                                                        const auto failed = m_failedDownloads.find(key);
                                                        if (failed != m_failedDownloads.end())
                                                          failed->second.retryTimer = nullptr;
                                                        download(retried.get(), version);
                                                      })
                           .get(),
                       false, nullptr, delay);
  }
  updateDownloadsWaiting();
  nextStep();
}

void ZCloudFileStorageDropbox::forgetFailedDownload(const std::string& name) {
  const auto failed = m_failedDownloads.find(name);
  if (failed == m_failedDownloads.end()) return;
  if (failed->second.retryTimer) failed->second.retryTimer->invalidate();
  m_failedDownloads.erase(failed);
  updateDownloadsWaiting();
}

std::map<std::string, std::string> ZCloudFileStorageDropbox::takeListedVersions(const ZArray* entries) {
  std::map<std::string, std::string> versions;
  for (uint64_t index = 0; entries && index < entries->count(); ++index) {
    ZDictionary* dictionary = zCastBorrowed<ZDictionary>(entries->objectAtIndexNoRetain(index));
    if (!dictionary) continue;
    ZSmartPtr<ZCloudDropboxEntry> entry = ZCloudDropboxEntry::create(dictionary);
    ZSmartPtr<ZString> name = ZCloudSyncFolder::nameOfEntry(entry.get());
    if (!name) continue;
    const std::string key = zUTF8(name.get());
    const bool isFile = !entry->isDeleted() && !entry->isFolder();
    const std::string version = isFile ? zUTF8(entry->contentHash().get()) : std::string();
    if (isFile) {
      versions[key] = version;
    } else {
      versions.erase(key);
    }
    const auto failed = m_failedDownloads.find(key);
    if (failed != m_failedDownloads.end() && (!isFile || failed->second.version != version)) {
      forgetFailedDownload(key);
    }
  }
  return versions;
}

bool ZCloudFileStorageDropbox::isDownloadDue(const std::string& name) const {
  const auto failed = m_failedDownloads.find(name);
  return failed == m_failedDownloads.end() ||
         (failed->second.attempts < kDownloadAttempts && !failed->second.retryTimer);
}

void ZCloudFileStorageDropbox::updateDownloadsWaiting() {
  size_t waiting = 0;
  for (const auto& [name, failure] : m_failedDownloads) {
    if (failure.attempts < kDownloadAttempts) ++waiting;
  }
  bool changed = false;
  {
    std::lock_guard lock(m_mutex);
    changed = (waiting == 0) != (m_downloadsWaiting == 0);
    m_downloadsWaiting = waiting;
  }
  if (changed) notifyStateChanged();
}

void ZCloudFileStorageDropbox::sendUnmatchedItems() {
  ZSmartPtr<ZMutableArray> names = m_unmatched->allKeys();
  for (uint64_t index = 0; index < names->count(); ++index) {
    ZSmartPtr<ZString> name = names->objectAtIndexAs<ZString>(index);
    ZSmartPtr<ZDictionary> attributes = m_unmatched->objectForKeyAs<ZDictionary>(name.get());
    ZSmartPtr<ZString> type = attributes ? attributes->objectForKeyAs<ZString>(kZFileManagerFileType) : nullptr;
    if (type && type->isEqual(kZFileManagerFileTypeDirectory)) {
      ZSmartPtr<ZHTTPJSONMessage> message =
          makeMessage(kCreateFolder, pathArguments(name.get()).get(), true, ZHTTPJSONMessage::kStyleCall);
      if (!message) continue;
      listen(message.get(), Reply::kSimple, nullptr);
      submit(message.get());
    } else {
      upload(name.get(), kTagFirstPass);
    }
  }
}

void ZCloudFileStorageDropbox::startLongPoll() {
  if (m_backoffTimer) m_backoffTimer->invalidate();
  m_backoffTimer = nullptr;
  m_errorReported = false;
  if (!m_waiting) {
    {
      std::lock_guard lock(m_mutex);
      m_waiting = true;
    }
    notifyStateChanged();
  }
  ZSmartPtr<ZMutableDictionary> arguments = ZMutableDictionary::create();
  arguments->setObjectForKey(m_cursor.get(), zString("cursor").get());
  ZSmartPtr<ZHTTPJSONMessage> message = makeMessage(kLongPoll, arguments.get(), false, ZHTTPJSONMessage::kStyleCall);
  drop(m_longPoll);
  if (!message) return retryLater();
  message->setTimeout(kLongPollTimeout);
  listen(message.get(), Reply::kLongPoll, nullptr);
  m_longPoll = message;
  m_longPoll->start();
}

// --- Requests and replies

ZSmartPtr<ZHTTPJSONMessage> ZCloudFileStorageDropbox::makeMessage(Endpoint endpoint, ZObject* arguments, bool withToken,
                                                                  int32_t style) {
  if (!m_endpoints[endpoint]) return nullptr;
  return ZHTTPJSONMessage::create(m_endpoints[endpoint].get(), arguments, withToken ? m_token.get() : nullptr, style);
}

void ZCloudFileStorageDropbox::listen(ZHTTPJSONMessage* message, Reply reply, ZString* name,
                                      const std::string& version) {
  ZSmartPtr<ZString> bound = name ? zCast<ZString>(name->copy()) : nullptr;
  message->m_completionListeners.addSelector(
      this, [this, reply, bound, version](ZHTTPJSONMessage* sender, ZObject* result, int32_t status, int32_t error) {
        replied(sender, reply, bound.get(), version, result, status, error);
      });
}

void ZCloudFileStorageDropbox::drop(ZSmartPtr<ZHTTPJSONMessage>& message) {
  if (!message) return;
  ZSmartPtr<ZHTTPJSONMessage> dropped = std::move(message);
  dropped->m_completionListeners.removeTarget(this);
  dropped->cancel();
}

void ZCloudFileStorageDropbox::submit(ZHTTPJSONMessage* message) {
  if (m_current) {
    m_queue->addObject(message);
    return;
  }
  m_current.reset(message);
  m_current->start();
}

void ZCloudFileStorageDropbox::replied(ZHTTPJSONMessage* message, Reply reply, ZString* name,
                                       const std::string& version, ZObject* result, int32_t status, int32_t error) {
  // A listener below may release the store.
  const ZSmartPtr<ZCloudFileStorageDropbox> self(this);
  const ZSmartPtr<ZHTTPJSONMessage> held(message);
  message->m_completionListeners.removeTarget(this);
  if (reply == Reply::kLongPoll) {
    if (m_longPoll.get() == message) m_longPoll = nullptr;
    return longPollReplied(result, status, error);
  }
  if (m_current.get() == message) m_current = nullptr;
  switch (reply) {
    case Reply::kListing: return listingReplied(result, status, error);
    case Reply::kUpload: return uploadReplied(message, status, error);
    case Reply::kDelete: return deleteReplied(message, status, error);
    case Reply::kDownload: return downloadReplied(message, name, version, status, error);
    case Reply::kSimple: return simpleReplied(status, error);
    case Reply::kLongPoll: return;
  }
}

void ZCloudFileStorageDropbox::listingReplied(ZObject* result, int32_t status, int32_t error) {
  if (error < 0) return retryLater();
  if (checkStatus(status)) return;
  ZDictionary* dictionary = zCastBorrowed<ZDictionary>(result);
  if (!dictionary) return retryLater();
  ZSmartPtr<ZString> cursor = dictionary->objectForKeyAs<ZString>(zString("cursor").get());
  if (!cursor) return retryLater();
  m_cursor = cursor;
  ZSmartPtr<ZNumber> more = dictionary->objectForKeyAs<ZNumber>(zString("has_more").get());
  const bool hasMore = more && more->boolValue();

  ZSmartPtr<ZMutableArray> downloads = ZMutableArray::create();
  ZSmartPtr<ZMutableArray> removed = ZMutableArray::create();
  ZSmartPtr<ZArray> entries = dictionary->objectForKeyAs<ZArray>(zString("entries").get());
  const std::map<std::string, std::string> versions = takeListedVersions(entries.get());
  m_folder->applyEntries(entries.get(), m_localState.get(), m_unmatched.get(), m_hasher.get(), downloads.get(),
                         removed.get());
  for (uint64_t index = 0; index < downloads->count(); ++index) {
    ZSmartPtr<ZString> name = downloads->objectAtIndexAs<ZString>(index);
    const std::string key = zUTF8(name.get());
    if (!isDownloadDue(key)) continue;
    const auto listed = versions.find(key);
    download(name.get(), listed != versions.end() ? listed->second : std::string());
  }
  for (uint64_t index = 0; index < removed->count(); ++index) {
    m_fileRemovedListeners.fire(this, removed->objectAtIndexAs<ZString>(index).get());
  }
  if (!hasMore && m_firstPass && m_unmatched && m_unmatched->count() > 0) {
    sendUnmatchedItems();
    m_unmatched->removeAllObjects();
  }
  if (hasMore) startListing();
  nextStep();
}

void ZCloudFileStorageDropbox::uploadReplied(ZHTTPJSONMessage* message, int32_t status, int32_t error) {
  if (error != 0) return retryLater();
  if (checkStatus(status)) return;
  if (message->userTag() != kTagFirstPass) {
    m_localState->setUploadInProgress(nullptr);
    saveState();
  }
  nextStep();
}

void ZCloudFileStorageDropbox::deleteReplied(ZHTTPJSONMessage* message, int32_t status, int32_t error) {
  if (error < 0) return retryLater();
  if (status != kStatusNothingAtPath && checkStatus(status)) return;
  if (message->userTag() != kTagFirstPass) {
    m_localState->setDeleteInProgress(nullptr);
    saveState();
  }
  nextStep();
}

void ZCloudFileStorageDropbox::downloadReplied(ZHTTPJSONMessage* message, ZString* name, const std::string& version,
                                               int32_t status, int32_t error) {
  auto described = [](const char* what, int32_t code) {
    return std::string(what) + " " + std::to_string(code) + " (" + zResultCodeMessage(code) + ")";
  };
  // One file the server will not serve must not hold up the others; what is
  // wrong with the session or the account is dealt with as for any request.
  if (error != 0) return downloadFailed(name, version, described("connection error", error));
  if (status == kStatusSessionExpired || status == ZHTTPJSONMessage::kStatusAuthenticationFailed) {
    checkStatus(status);
    return;
  }
  if (status < 0 && status != kStatusHandledLikeSuccess) {
    return downloadFailed(name, version, "refused with status " + std::to_string(status));
  }
  // The file lands under the name it was asked for, whatever the reply names.
  // A local change made while it travelled wins over it.
  const bool pending = ZCloudSyncFolder::hasPendingWrite(m_localState.get(), name) ||
                       ZCloudSyncFolder::hasPendingDelete(m_localState.get(), name);
  ZSmartPtr<ZString> path = pending ? nullptr : m_folder->pathForName(name);
  ZSmartPtr<ZData> data = message->responseData();
  if (path && data) {
    const bool existed = m_folder->itemAtName(name) != ZCloudSyncFolder::Item::kNone;
    // A listing may name a file before its folder, or never name the folder.
    // Replaced, never written through: a link at the name may lead out of
    // the root folder.
    int32_t written = m_folder->makeFoldersFor(name);
    if (written == 0) written = m_folder->writeFile(name, data.get());
    if (written != 0) return downloadFailed(name, version, described("write failure", written));
    if (existed) {
      m_fileChangedListeners.fire(this, name);
    } else {
      m_fileAddedListeners.fire(this, name);
    }
  }
  forgetFailedDownload(zUTF8(name));
  nextStep();
}

void ZCloudFileStorageDropbox::simpleReplied(int32_t status, int32_t error) {
  if (error < 0) return retryLater();
  if (checkStatus(status)) return;
  nextStep();
}

void ZCloudFileStorageDropbox::longPollReplied(ZObject* result, int32_t status, int32_t error) {
  auto stopWaiting = [this] {
    {
      std::lock_guard lock(m_mutex);
      m_waiting = false;
    }
    notifyStateChanged();
  };
  if (error < 0) {
    stopWaiting();
    return retryLater();
  }
  if (checkStatus(status)) return;
  ZDictionary* dictionary = zCastBorrowed<ZDictionary>(result);
  if (!dictionary) {
    // Nothing tells when to ask again: treated like a failed request.
    stopWaiting();
    return retryLater();
  }
  ZSmartPtr<ZNumber> changes = dictionary->objectForKeyAs<ZNumber>(zString("changes").get());
  if (changes && changes->boolValue()) {
    stopWaiting();
    return startListing();
  }
  ZSmartPtr<ZNumber> backoff = dictionary->objectForKeyAs<ZNumber>(zString("backoff").get());
  const double seconds = backoff ? backoff->doubleValue() : 0;
  if (seconds >= 1) {
    if (m_backoffTimer) m_backoffTimer->invalidate();
    m_backoffTimer = armTimer(seconds, &m_backoffTimer, &ZCloudFileStorageDropbox::startLongPoll);
    return;
  }
  startLongPoll();
}

bool ZCloudFileStorageDropbox::checkStatus(int32_t status) {
  if (status == kStatusHandledLikeSuccess || status >= 0) return false;
  if (status == kStatusSessionExpired) {
    if (m_session && m_session->renewSessionIfStale()) {
      restart();
    } else {
      // The session registers anew; try again once it has had the time.
      retryLater();
    }
    return true;
  }
  if (m_kind == kKindDropbox) {
    stop();
    ZSmartPtr<ZString> message =
        zString(status == ZHTTPJSONMessage::kStatusAuthenticationFailed ? "Authentication error" : "Unknown error");
    m_syncErrorListeners.fire(this, kZResultFail, message.get());
    return true;
  }
  // Refused by the cloud service: tried again like a failed request. Left
  // idle, requests already queued (a listing, say) would never run, and the
  // name in progress could be lost to the next change taken up. The user
  // hears of it once until the store is up to date again, not at every
  // retry.
  if (!m_errorReported && status != kStatusNothingAtPath) {
    m_errorReported = true;
    ZSmartPtr<ZString> message = zString("The cloud storage refused a request (" + std::to_string(status) + ")");
    m_syncErrorListeners.fire(this, status, message.get());
  }
  retryLater();
  return true;
}

void ZCloudFileStorageDropbox::sessionStateChanged() {
  if (!m_enabled || !m_listening) return;
  const ZSmartPtr<ZCloudFileStorageDropbox> self(this);
  restart();
  notifyStateChanged();
}

void ZCloudFileStorageDropbox::notifyStateChanged() { m_syncStateChangedListeners.fire(this); }
