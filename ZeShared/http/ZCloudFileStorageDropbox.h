#pragma once
// The store of named documents kept as files in a root folder and, for the
// kinds Dropbox (2) and cloud account storage (3), mirrored with the remote
// folder of the storage API: local writes and removals are recorded in a
// state file and sent up, remote changes are listed by cursor and fetched,
// and a long-poll waits for the next remote change.
//
// A local change still recorded as pending wins over the remote state;
// anything else gives way to it. Everything runs on the main thread; at most
// one request runs at a time besides the long-poll.
//
// A remote file that cannot be fetched (the server refuses it or cuts the
// download off, or its bytes cannot be written to the folder) holds up
// nothing else: the store goes on with the other changes and tries that file
// again after kRetryDelay, then after twice as long each time. After
// kDownloadAttempts failed attempts the file is skipped and the log says
// which and why. A skipped file is fetched again once a listing names another
// version of it (a new content hash), or when synchronisation is switched on
// again; a restart after some other failure leaves it skipped, but starts
// the count afresh for a file not skipped yet. While a file waits for its
// next attempt the store is working, not up to date.

#include <cstdint>
#include <map>
#include <string>

#include "http/ZCloudFileStorage.h"

class ZCloudContentHasher;
class ZCloudSyncFolder;
class ZDictionary;
class ZDropboxLocalState;
class ZHTTPJSONMessage;
class ZMutableArray;
class ZMutableDictionary;
class ZObject;
class ZTimer;
class ZCloudAccountSession;

class ZCloudFileStorageDropbox : public ZCloudFileStorage {
 public:
  static constexpr char kClassName[] = "ZCloudFileStorageDropbox";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCloudFileStorageDropbox, ZCloudFileStorage>(this, name); }

  // Where Dropbox's API is reached: its API, content and notification hosts
  // as URL prefixes (scheme and authority).
  static constexpr char kDropboxAPIHost[] = "https://api.dropboxapi.com";
  static constexpr char kDropboxContentHost[] = "https://content.dropboxapi.com";
  static constexpr char kDropboxNotifyHost[] = "https://notify.dropboxapi.com";

  // Cloud service statuses with a meaning of their own.
  static constexpr int32_t kStatusHandledLikeSuccess = -30000;
  static constexpr int32_t kStatusNothingAtPath = -40001;
  static constexpr int32_t kStatusSessionExpired = -40002;

  static constexpr double kRetryDelay = 5.0;
  static constexpr double kLongPollTimeout = 300.0;
  // Failed attempts after which a remote file is skipped.
  static constexpr int kDownloadAttempts = 5;

  ZCloudFileStorageDropbox();
  ~ZCloudFileStorageDropbox() override;

  // Points the Dropbox endpoints at other hosts (URL prefixes); null keeps
  // the default of that host.
  void setDropboxHosts(const ZString* api, const ZString* content, const ZString* notify);

  bool setKind(int32_t kind) override;
  int32_t kind() override { return m_kind; }
  bool isAvailable() override { return true; }
  void setSyncEnabled(bool enabled, ZString* token) override;
  bool isSyncEnabled() override { return m_enabled; }
  void setIgnoredNames(ZArray* names) override;
  int32_t setRootFolder(const ZString* path) override;
  // A write or removal whose pending change could not be saved in the state
  // file answers that failure: the document is changed and goes up while
  // the store runs, but after a restart the change would be unknown and the
  // server's copy would win.
  int32_t writeData(const ZData* data, const ZString* name) override;
  ZSmartPtr<ZData> readData(const ZString* name) override;
  ZSmartPtr<ZArray> contentsOfFolder(const ZString* name) override;
  int32_t removeItem(const ZString* name) override;
  int32_t syncStatus() override;

  // The content hash of the file of the name.
  ZSmartPtr<ZString> localContentHash(const ZString* name);
  // The record of pending local changes.
  ZDropboxLocalState* localState() const { return m_localState.get(); }

 private:
  enum Endpoint { kList, kListContinue, kLongPoll, kUpload, kDownload, kDelete, kCreateFolder, kEndpointCount };
  // What a reply goes to.
  enum class Reply { kListing, kUpload, kDownload, kDelete, kSimple, kLongPoll };

  // The flags syncStatus reads change under the mutex.
  void setEnabledFlag(bool enabled);
  void setDropboxEndpoints();
  bool setCloudEndpoints();
  // The result of saving the state file.
  int32_t saveState();
  int32_t recordWrite(const ZString* name);
  int32_t recordRemoval(const ZString* name);
  void dropQueuedRequestsFor(const ZString* name);

  void restart();
  void fullRestart();
  void stop();
  void retryLater();
  // A one-shot timer that clears its slot and takes the step.
  ZSmartPtr<ZTimer> armTimer(double seconds, ZSmartPtr<ZTimer>* slot, void (ZCloudFileStorageDropbox::*step)());
  void returnNamesInProgress();
  void startListing();
  void nextStep();
  void advance();
  // False when there is no file to send.
  bool upload(ZString* name, int32_t tag);
  void requestDelete(ZString* name);
  // version: the listed content hash the download is for ("" without one).
  void download(ZString* name, const std::string& version);
  // Counts a failed attempt at the download, then tries again later or
  // skips the file; the reason goes to the log.
  void downloadFailed(ZString* name, const std::string& version, const std::string& reason);
  // Drops what is known of the file's failed downloads: it is fetched like
  // any other again.
  void forgetFailedDownload(const std::string& name);
  // Forgets the failures of every file the listing shows in another version,
  // and answers the listed version of each file entry by name.
  std::map<std::string, std::string> takeListedVersions(const ZArray* entries);
  // Whether a download listed now is to be asked for: not while an attempt
  // is due later, nor for a skipped file.
  bool isDownloadDue(const std::string& name) const;
  void updateDownloadsWaiting();
  void sendUnmatchedItems();
  void startLongPoll();

  ZSmartPtr<ZHTTPJSONMessage> makeMessage(Endpoint endpoint, ZObject* arguments, bool withToken, int32_t style);
  void listen(ZHTTPJSONMessage* message, Reply reply, ZString* name, const std::string& version = {});
  void drop(ZSmartPtr<ZHTTPJSONMessage>& message);
  void submit(ZHTTPJSONMessage* message);
  void replied(ZHTTPJSONMessage* message, Reply reply, ZString* name, const std::string& version, ZObject* result,
               int32_t status, int32_t error);
  void listingReplied(ZObject* result, int32_t status, int32_t error);
  void uploadReplied(ZHTTPJSONMessage* message, int32_t status, int32_t error);
  void deleteReplied(ZHTTPJSONMessage* message, int32_t status, int32_t error);
  void downloadReplied(ZHTTPJSONMessage* message, ZString* name, const std::string& version, int32_t status,
                       int32_t error);
  void simpleReplied(int32_t status, int32_t error);
  void longPollReplied(ZObject* result, int32_t status, int32_t error);
  bool checkStatus(int32_t status);
  void sessionStateChanged();
  void notifyStateChanged();

  int32_t m_kind = kKindLocal;
  ZSmartPtr<ZString> m_endpoints[kEndpointCount];
  ZSmartPtr<ZString> m_dropboxHosts[3];
  ZSmartPtr<ZArray> m_ignoredNames;
  bool m_enabled = false;
  ZSmartPtr<ZCloudSyncFolder> m_folder;
  ZSmartPtr<ZHTTPJSONMessage> m_current;
  ZSmartPtr<ZHTTPJSONMessage> m_longPoll;
  bool m_waiting = false;
  ZSmartPtr<ZMutableArray> m_queue;
  ZSmartPtr<ZString> m_token;
  ZSmartPtr<ZDropboxLocalState> m_localState;
  ZSmartPtr<ZString> m_cursor;
  ZSmartPtr<ZMutableDictionary> m_unmatched;
  ZSmartPtr<ZTimer> m_backoffTimer;
  ZSmartPtr<ZTimer> m_retryTimer;
  ZSmartPtr<ZCloudContentHasher> m_hasher;
  ZSmartPtr<ZCloudAccountSession> m_session;
  bool m_listening = false;
  bool m_firstPass = false;
  // A refusal of the cloud service was reported since the store was last up
  // to date.
  bool m_errorReported = false;

  // A remote file whose downloads failed, by name.
  struct FailedDownload {
    int attempts = 0;
    // The listed content hash the attempts were for.
    std::string version;
    // Fires the next attempt; null once the file is skipped, or after a stop.
    ZSmartPtr<ZTimer> retryTimer;
  };
  std::map<std::string, FailedDownload> m_failedDownloads;
  // Files not skipped among them; syncStatus reads it under the mutex.
  size_t m_downloadsWaiting = 0;
};
