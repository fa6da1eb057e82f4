#include "app/vnc/RFBAppleFileTransferManager.h"

#include <functional>
#include <vector>

#include "app/vnc/RFBAppleFileTransferSession.h"
#include "app/vnc/RFBNetworkDest.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNotificationCenter.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

RFBAppleFileTransferManager::RFBAppleFileTransferManager(RFBNetworkDest* writer, const ZString* serverName)
    : m_sessions(ZMutableArray::create()),
      m_writer(writer),
      m_serverName(serverName ? ZSmartPtr<ZString>(ZMutableString::createWithString(serverName)) : nullptr),
      m_managerID(reinterpret_cast<uintptr_t>(this)) {
  ZNotificationCenter::defaultCenter()->addObserver(this, &RFBAppleFileTransferManager::stopRequested,
                                                    zString(kCYFTSupervisorWantsToStopSession).get(), nullptr);
}

RFBAppleFileTransferManager::~RFBAppleFileTransferManager() {
  ZNotificationCenter::defaultCenter()->removeObserver(this, nullptr, nullptr);
  stopAllSessions();
}

ZSmartPtr<RFBAppleFileTransferSession> RFBAppleFileTransferManager::createSession() {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<RFBAppleFileTransferSession> session(
      new RFBAppleFileTransferSession(m_nextSessionID++, this, m_writer.get()));
  m_sessions->addObject(session.get());
  return session;
}

ZSmartPtr<RFBAppleFileTransferSession> RFBAppleFileTransferManager::sessionWithID(uint32_t sessionID) {
  std::lock_guard lock(m_mutex);
  for (uint64_t i = 0; i < m_sessions->count(); ++i) {
    auto* session = zCastBorrowed<RFBAppleFileTransferSession>(m_sessions->objectAtIndexNoRetain(i));
    if (session->sessionID() == sessionID) return ZSmartPtr<RFBAppleFileTransferSession>(session);
  }
  return nullptr;
}

bool RFBAppleFileTransferManager::hasSessions() {
  std::lock_guard lock(m_mutex);
  return m_sessions->count() > 0;
}

// --- Notifications

ZSmartPtr<ZMutableDictionary> RFBAppleFileTransferManager::stateUserInfo(RFBAppleFileTransferSession* session,
                                                                         int32_t state) {
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
  info->setObjectForKey(ZNumber::numberWithLongLong(session->sessionID()).get(), zString("sessionID").get());
  info->setObjectForKey(ZNumber::numberWithInt(state).get(), zString("state").get());
  return info;
}

void RFBAppleFileTransferManager::post(ZMutableDictionary* userInfo) {
  ZNotificationCenter::defaultCenter()->postNotificationOnMainThread(
      zString(kCYFTSessionStateNotification).get(),
      ZNumber::numberWithLongLong(static_cast<int64_t>(m_managerID)).get(), userInfo);
}

void RFBAppleFileTransferManager::postSessionStarted(RFBAppleFileTransferSession* session,
                                                     const ZString* revealPath, bool isTransmitter) {
  // The main thread gets copies: strings cache their encoded forms without a
  // lock, and the session goes on using the caller's paths.
  ZSmartPtr<ZMutableDictionary> info = stateUserInfo(session, kStateStarted);
  info->setObjectForKey(ZMutableString::createWithString(revealPath).get(), zString("revealPath").get());
  info->setObjectForKey(revealPath->lastPathComponent().get(), zString("name").get());
  if (m_serverName) info->setObjectForKey(m_serverName.get(), zString("serverName").get());
  info->setObjectForKey(ZNumber::numberWithBool(isTransmitter).get(), zString("isTransmitter").get());
  post(info.get());
}

// --- Starting and routing

void RFBAppleFileTransferManager::startReceiving(const ZArray* serverPaths, const ZString* localFolder) {
  for (uint64_t i = 0; serverPaths && localFolder && i < serverPaths->count(); ++i) {
    auto* serverPath = zCastBorrowed<ZString>(serverPaths->objectAtIndexNoRetain(i));
    if (!serverPath) continue;
    ZSmartPtr<ZString> localPath = localFolder->stringByAppendingPathComponent(serverPath->lastPathComponent().get());
    ZSmartPtr<RFBAppleFileTransferSession> session = createSession();
    postSessionStarted(session.get(), localPath.get(), false);
    session->startAsReceiver(localFolder, serverPath);
  }
}

void RFBAppleFileTransferManager::startTransmitting(const ZArray* localPaths, const ZString* serverFolder) {
  for (uint64_t i = 0; localPaths && i < localPaths->count(); ++i) {
    auto* localPath = zCastBorrowed<ZString>(localPaths->objectAtIndexNoRetain(i));
    if (!localPath || localPath->length() == 0) continue;
    ZSmartPtr<RFBAppleFileTransferSession> session = createSession();
    postSessionStarted(session.get(), localPath, true);
    session->startAsTransmitter(localPath, serverFolder);
  }
}

void RFBAppleFileTransferManager::handleCommand(uint32_t sessionID, uint16_t command, const ZData* payload) {
  if (ZSmartPtr<RFBAppleFileTransferSession> session = sessionWithID(sessionID))
    session->handleCommand(command, payload);
}

void RFBAppleFileTransferManager::markFirstSessionReady() {
  std::lock_guard lock(m_mutex);
  if (m_sessions->count() > 0)
    zCastBorrowed<RFBAppleFileTransferSession>(m_sessions->objectAtIndexNoRetain(0))->setReady();
}

void RFBAppleFileTransferManager::stopAllSessions() {
  // Taken out of the list, each with its failure posted, in one step; the
  // aborts run afterwards without the list locked and report nothing more.
  std::vector<ZSmartPtr<RFBAppleFileTransferSession>> sessions;
  {
    std::lock_guard lock(m_mutex);
    for (uint64_t i = 0; i < m_sessions->count(); ++i) {
      auto* session = zCastBorrowed<RFBAppleFileTransferSession>(m_sessions->objectAtIndexNoRetain(i));
      ZSmartPtr<ZMutableDictionary> info = stateUserInfo(session, kStateFailed);
      info->setObjectForKey(ZNumber::numberWithUnsignedInt(0).get(), zString("errorCode").get());
      post(info.get());
      sessions.emplace_back(session);
    }
    m_sessions->removeAllObjects();
  }
  for (const ZSmartPtr<RFBAppleFileTransferSession>& session : sessions) {
    session->detachManager();
    session->abort();
  }
}

void RFBAppleFileTransferManager::stopRequested(ZNotification* notification) {
  auto* info = zCastBorrowed<ZDictionary>(notification->userInfo());
  if (!info) return;
  ZSmartPtr<ZNumber> managerID = info->objectForKeyAs<ZNumber>(zString("managerID").get());
  ZSmartPtr<ZNumber> sessionID = info->objectForKeyAs<ZNumber>(zString("sessionID").get());
  if (!managerID || !sessionID || managerID->longLongValue() != static_cast<int64_t>(m_managerID)) return;
  if (ZSmartPtr<RFBAppleFileTransferSession> session = sessionWithID(sessionID->unsignedIntValue())) session->abort();
}

// --- Reports

bool RFBAppleFileTransferManager::postIfListed(RFBAppleFileTransferSession* session, ZMutableDictionary* userInfo,
                                               bool remove) {
  // Looked up, posted and removed in one step, so a session that a stop
  // takes out meanwhile gets no state after its failure, and none twice.
  std::lock_guard lock(m_mutex);
  const uint64_t index = m_sessions->indexOfObject(session);
  if (index == ZArray::kNotFound) return false;
  post(userInfo);
  if (remove) m_sessions->removeObjectAtIndex(index);
  return true;
}

void RFBAppleFileTransferManager::reportState(
    uint32_t sessionID, int32_t state, bool remove,
    const std::function<void(RFBAppleFileTransferSession*, ZMutableDictionary*)>& values) {
  ZSmartPtr<RFBAppleFileTransferSession> session = sessionWithID(sessionID);
  if (!session) return;
  ZSmartPtr<ZMutableDictionary> info = stateUserInfo(session.get(), state);
  if (values) values(session.get(), info.get());
  postIfListed(session.get(), info.get(), remove);
}

namespace {

void setNumber(ZMutableDictionary* info, const char* key, ZSmartPtr<ZNumber> number) {
  info->setObjectForKey(number.get(), zString(key).get());
}

void setText(ZMutableDictionary* info, const char* key, const ZSmartPtr<ZString>& text) {
  if (text && text->length() > 0) info->setObjectForKey(text.get(), zString(key).get());
}

}  // namespace

void RFBAppleFileTransferManager::sessionPreparing(uint32_t sessionID) {
  reportState(sessionID, kStatePreparing, false, nullptr);
}

void RFBAppleFileTransferManager::sessionSizeKnown(uint32_t sessionID) {
  reportState(sessionID, kStateTransferring, false, [](RFBAppleFileTransferSession* session, ZMutableDictionary* info) {
    setNumber(info, "transmissionSize", ZNumber::numberWithUnsignedLongLong(session->transmissionSize()));
    setNumber(info, "bytesSent", ZNumber::numberWithUnsignedLongLong(0));
  });
}

void RFBAppleFileTransferManager::sessionProgress(uint32_t sessionID) {
  reportState(sessionID, kStateTransferring, false, [](RFBAppleFileTransferSession* session, ZMutableDictionary* info) {
    setNumber(info, "bytesSent", ZNumber::numberWithUnsignedLongLong(session->bytesDone()));
  });
}

void RFBAppleFileTransferManager::sessionFailed(uint32_t sessionID) {
  reportState(sessionID, kStateFailed, true, [](RFBAppleFileTransferSession* session, ZMutableDictionary* info) {
    setNumber(info, "errorCode", ZNumber::numberWithUnsignedInt(session->status()));
  });
}

void RFBAppleFileTransferManager::sessionFinished(uint32_t sessionID) {
  reportState(sessionID, kStateFinished, true, [](RFBAppleFileTransferSession* session, ZMutableDictionary* info) {
    setNumber(info, "errorCode", ZNumber::numberWithUnsignedInt(session->status()));
    setText(info, "name", session->message());
    setText(info, "revealPath", session->revealPath());
  });
}
