// The session's side of Apple file copy: the manager made at set-up when file
// transfer is allowed and the Apple server offers the file-copy session, the
// server's file-copy messages routed to it, and the copies the screens start.

#include "app/vnc/RFBAppleFileTransferManager.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBConnection.h"
#include "app/vnc/RFBNetworkDest.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"

namespace {
// The capability an Apple server announces for the file-copy session.
constexpr uint32_t kFileCopyCapability = 34;
}  // namespace

void RFBConnection::setUpFileTransfer() {
  m_fileTransfers.reset();
  if (!(m_flags & kFlagFileTransferAllowed)) return;
  ZSmartPtr<RFBClient> engine = m_engine;
  const bool offered =
      m_vncSettings->isAppleServer() && unlocked([&] { return engine->isFeatureBitSet(kFileCopyCapability); });
  if (offered) {
    ZSmartPtr<ZString> name = zCast<ZString>(m_vncSettings->objectForKey(zString("name").get()));
    m_fileTransfers =
        ZSmartPtr<RFBAppleFileTransferManager>(new RFBAppleFileTransferManager(m_writer.get(), name.get()));
  }
  m_vncSettings->setFileTransferAvailable(m_fileTransfers != nullptr);
}

int32_t RFBConnection::startFileCopy(const ZArray* serverPaths, const ZString* localFolder) {
  std::lock_guard lock(m_mutex);
  if (m_reconnecting) return kRFBResultReconnecting;
  if (m_fileTransfers && m_vncSettings && m_vncSettings->isDraggingAvailable()) {
    m_fileTransfers->startReceiving(serverPaths, localFolder);
    m_wait.wake();
  }
  return 0;
}

bool RFBConnection::hasActiveFileTransfer() {
  std::lock_guard lock(m_mutex);
  return m_fileTransfers && m_fileTransfers->hasSessions();
}

void RFBConnection::fileCopyMessageDidArrive(RFBClient*, uint32_t sessionID, uint16_t command, ZData* payload) {
  std::lock_guard lock(m_mutex);
  if (m_fileTransfers) m_fileTransfers->handleCommand(sessionID, command, payload);
}

void RFBConnection::letFileTransferSend() {
  if (m_fileTransfers && m_writer && m_writer->isOutputFlushed()) m_fileTransfers->markFirstSessionReady();
}

void RFBConnection::stopFileTransfers() {
  if (m_fileTransfers) m_fileTransfers->stopAllSessions();
}
