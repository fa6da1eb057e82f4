#pragma once
// The Apple file-copy sessions of one VNC connection: numbers them from 0,
// starts them for the connection, routes each file-copy message the server
// sends to the session it names, lets its first session send file data when
// the connection's output is idle, and publishes every change of a session's
// state as "CYFTSessionStateNofication" on the main thread (object: the
// manager ID as a number; user info: "sessionID", "state" and the values of
// that state). A supervising screen stops one session by posting
// "CYFTSupervisorWantsToStopSession" with "managerID" and "sessionID".
//
// States: 0 started, 1 preparing (transmit only), 2 transferring, 3 failed,
// 4 finished. A session is listed from its creation until it fails, finishes
// or is stopped.
//
// The connection calls in under its own mutex; the sender threads and the
// stop request do not, so the list has a lock of its own, held only for the
// list and never while a session works (a session reports into the manager
// with its own locks held).

#include <cstdint>
#include <functional>
#include <mutex>

#include "foundation/ZObject.h"

class RFBAppleFileTransferSession;
class RFBNetworkDest;
class ZArray;
class ZData;
class ZMutableArray;
class ZMutableDictionary;
class ZNotification;
class ZString;

// The notification names and the states.
inline constexpr char kCYFTSessionStateNotification[] = "CYFTSessionStateNofication";
inline constexpr char kCYFTSupervisorWantsToStopSession[] = "CYFTSupervisorWantsToStopSession";

class RFBAppleFileTransferManager : public ZObject {
 public:
  static constexpr char kClassName[] = "RFBAppleFileTransferManager";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBAppleFileTransferManager, ZObject>(this, name); }

  static constexpr int32_t kStateStarted = 0;
  static constexpr int32_t kStatePreparing = 1;
  static constexpr int32_t kStateTransferring = 2;
  static constexpr int32_t kStateFailed = 3;
  static constexpr int32_t kStateFinished = 4;

  RFBAppleFileTransferManager(RFBNetworkDest* writer, const ZString* serverName);

  // One receiving session per server path, into the local folder.
  void startReceiving(const ZArray* serverPaths, const ZString* localFolder);
  // One transmitting session per non-empty string among the local paths.
  void startTransmitting(const ZArray* localPaths, const ZString* serverFolder);
  // Routes a message of the server; one for a session not listed is dropped.
  void handleCommand(uint32_t sessionID, uint16_t command, const ZData* payload);
  void markFirstSessionReady();
  // Fails, detaches, aborts and removes every session.
  void stopAllSessions();
  bool hasSessions();
  uint64_t managerID() const { return m_managerID; }

  ZSmartPtr<RFBAppleFileTransferSession> createSession();
  ZSmartPtr<RFBAppleFileTransferSession> sessionWithID(uint32_t sessionID);

  // --- Reports of the sessions
  void sessionPreparing(uint32_t sessionID);
  void sessionSizeKnown(uint32_t sessionID);
  void sessionProgress(uint32_t sessionID);
  void sessionFailed(uint32_t sessionID);
  void sessionFinished(uint32_t sessionID);

 private:
  ~RFBAppleFileTransferManager() override;

  ZSmartPtr<ZMutableDictionary> stateUserInfo(RFBAppleFileTransferSession* session, int32_t state);
  void post(ZMutableDictionary* userInfo);
  void postSessionStarted(RFBAppleFileTransferSession* session, const ZString* revealPath, bool isTransmitter);
  // Posts the state while the session is listed, and takes it out when
  // asked: whether it was listed.
  bool postIfListed(RFBAppleFileTransferSession* session, ZMutableDictionary* userInfo, bool remove);
  void stopRequested(ZNotification* notification);
  // Posts the state of a listed session with the values the callable adds,
  // and takes the session out when asked.
  void reportState(uint32_t sessionID, int32_t state, bool remove,
                   const std::function<void(RFBAppleFileTransferSession*, ZMutableDictionary*)>& values);

  std::mutex m_mutex;
  const ZSmartPtr<ZMutableArray> m_sessions;
  const ZSmartPtr<RFBNetworkDest> m_writer;
  const ZSmartPtr<ZString> m_serverName;
  const uint64_t m_managerID;
  uint32_t m_nextSessionID = 0;
};
