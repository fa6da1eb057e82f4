#pragma once
// One copy of one item (a file, a folder tree or a symbolic link) through the
// Apple Screen Sharing file-copy message 34: from the server into a local
// folder (receiving) or from a local path into a folder on the server
// (transmitting). The owning manager creates it, routes the server's
// commands to it and hears its reports.
//
// A receiving session does its file work on the thread that reads server
// messages. It collects the item in a ".cydownload" folder and moves it to a
// free name when the server ends the session; a failure removes everything
// received. Nothing the server sends can reach outside that folder: names are
// single path components, an existing link is never written through or
// entered, and modes lose their setuid, setgid and sticky bits and the
// user's umask. File modes and dates are applied once an item is complete,
// so writing its data or filling a folder does not undo them.
//
// A transmitting session reads and sends on its own thread, "AFTSession_TX",
// which holds the session while it runs. It counts the whole tree first,
// then sends it, and waits before its first piece of file data until the
// manager marks it ready.
//
// Locking: the work lock serialises received commands, the sender's
// failures and aborts from other threads (a supervising screen's stop). The
// report lock guards the manager back reference for the whole of a report,
// so once detachManager returns no report reaches the manager. Order: work
// lock, report lock, then the manager's lock and the writer's.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ZObject.h"

class RFBAppleFileTransferManager;
class RFBNetworkDest;
class ZData;
class ZDictionary;
class ZFileHandle;
class ZFileManager;
class ZString;
class ZThread;
class ZZLibHelper;

class RFBAppleFileTransferSession : public ZObject {
 public:
  static constexpr char kClassName[] = "RFBAppleFileTransferSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBAppleFileTransferSession, ZObject>(this, name); }

  // Commands of the file-copy message.
  static constexpr uint16_t kReceiveRequest = 1;
  static constexpr uint16_t kSendRequest = 2;
  static constexpr uint16_t kSessionCancel = 5;
  static constexpr uint16_t kSessionInfo = 100;
  static constexpr uint16_t kItemInfo = 101;
  static constexpr uint16_t kItemData = 102;
  static constexpr uint16_t kItemDataCompressed = 103;
  static constexpr uint16_t kSessionEnd = 104;
  static constexpr uint16_t kSessionResult = 200;
  static constexpr uint16_t kServerNotice = 300;

  // Item kinds of ItemInfo.
  static constexpr uint8_t kKindFile = 1;
  static constexpr uint8_t kKindFolder = 2;
  static constexpr uint8_t kKindLink = 3;

  // Statuses.
  static constexpr uint16_t kStatusSuccess = 0;
  static constexpr uint16_t kStatusFailure = 5;
  static constexpr uint16_t kStatusAccessDenied = 1000;

  // The largest piece of file data sent, and the largest inflated piece
  // taken from the server.
  static constexpr uint32_t kPieceSize = 65536;
  static constexpr uint32_t kLargestInflatedPiece = 16 << 20;
  // Paths and names whose UTF-8 form reaches this length are not sent.
  static constexpr uint64_t kLargestPathLength = 65536;
  static constexpr double kReadyPoll = 0.01;

  RFBAppleFileTransferSession(uint32_t sessionID, RFBAppleFileTransferManager* manager, RFBNetworkDest* writer);

  // Sends ReceiveRequest for the server path: the send's result, or -1 when
  // nothing could be sent (no path, or one too long).
  int32_t startAsReceiver(const ZString* localFolder, const ZString* serverPath);
  // Starts the sender thread.
  void startAsTransmitter(const ZString* localPath, const ZString* serverFolder);
  // One command the server sent for this session; a failure aborts.
  void handleCommand(uint16_t command, const ZData* payload);
  // Sends SessionCancel, reports the failure and stops the transfer: a
  // receive removes what it collected, a transmit's thread is cancelled.
  void abort();
  void setReady() { m_ready = true; }
  void detachManager();

  uint32_t sessionID() const { return m_sessionID; }
  bool isTransmitter() const { return m_isTransmitter; }
  uint64_t transmissionSize() const { return m_transmissionSize; }
  uint64_t bytesDone() const { return m_bytesDone; }
  uint16_t status() const { return m_status; }
  // The final name of a received item when it differs from the server's, or
  // the server's message of a transmit; null when there is none.
  ZSmartPtr<ZString> message();
  // Where a finished receive put its item; null otherwise.
  ZSmartPtr<ZString> revealPath();
  // The sender thread, for a test that waits for it; null for a receive.
  ZSmartPtr<ZThread> senderThread();

 private:
  ~RFBAppleFileTransferSession() override;

  enum class Report { kPreparing, kSizeKnown, kProgress, kFailed, kFinished };
  void report(Report which);
  int32_t send(uint16_t command, const ZData* payload);
  // Sets the status from the failing result and aborts.
  void failWith(int32_t result);
  void abortLocked();

  // --- Receiving
  int32_t receiveSessionInfo(const ZData* payload);
  int32_t receiveItemInfo(const ZData* payload);
  int32_t receiveItemData(const ZData* payload);
  int32_t receiveItemDataCompressed(const ZData* payload);
  int32_t receiveSessionEnd();
  int32_t writeOutput(const uint8_t* bytes, uint64_t length);
  // Closes the output file and applies its attributes.
  void finishOutputFile();
  // Leaves the current folder, applying its attributes.
  void leaveFolder();
  void setProgressAttribute();

  // --- Transmitting
  int32_t handleSessionResult(const ZData* payload);
  void runSender();
  void countItem(const ZString* path, uint64_t* bytes, uint64_t* files, uint64_t* folders);
  // False once the walk must stop (cancelled or aborted).
  bool sendItem(const ZString* path, uint16_t depth);
  bool sendFile(const ZString* path, const ZDictionary* attributes, uint16_t depth);
  int32_t sendItemInfo(uint8_t kind, const ZString* path, const ZDictionary* attributes, uint64_t size,
                       uint16_t depth, const ZString* linkTarget);
  bool cancelled();
  // Aborts from the sender thread with the status for the result.
  void senderFailed(int32_t result);

  // An item whose attributes wait until it is complete.
  struct Pending {
    ZSmartPtr<ZString> path;
    ZSmartPtr<ZDictionary> attributes;
  };

  std::recursive_mutex m_workMutex;
  std::mutex m_reportMutex;
  ZSmartPtr<ZThread> m_senderThread;
  const ZSmartPtr<RFBNetworkDest> m_writer;
  RFBAppleFileTransferManager* m_manager;
  const uint32_t m_sessionID;
  ZSmartPtr<ZString> m_message;
  ZSmartPtr<ZString> m_revealPath;
  bool m_isTransmitter = false;
  ZSmartPtr<ZString> m_localPath;
  ZSmartPtr<ZString> m_serverFolder;
  std::atomic<bool> m_ready{false};
  std::atomic<uint64_t> m_transmissionSize{0};
  std::atomic<uint64_t> m_bytesDone{0};
  std::atomic<uint16_t> m_status{0};
  bool m_aborted = false;
  ZSmartPtr<ZString> m_serverPath;
  ZSmartPtr<ZString> m_localFolder;
  ZSmartPtr<ZString> m_containerPath;
  ZSmartPtr<ZString> m_currentFolder;
  int32_t m_currentDepth = 0;
  ZSmartPtr<ZFileHandle> m_outputFile;
  ZSmartPtr<ZZLibHelper> m_inflater;
  std::vector<uint8_t> m_inflated;
  Pending m_outputAttributes;
  // The folders entered below the container, innermost last.
  std::vector<Pending> m_openFolders;
  ZSmartPtr<ZFileManager> m_files;
};

// The unique-name rule: the wanted path itself when nothing is there (links
// not followed), else "base k.extension" for k = 1, 2, ... in its folder.
ZSmartPtr<ZString> rfbUniqueFilePath(ZFileManager* files, const ZString* wanted);
// The 8-byte date field: seconds since 1904 in 48 bits, fraction 0; all zero
// for a missing date or one before 1904.
void rfbWriteFileTransferDate(uint8_t* field, double secondsSince1970, bool present);
// Seconds since 1970 of a received date field; false for a missing one or
// one no file system can store.
bool rfbReadFileTransferDate(const uint8_t* field, double* secondsSince1970);
