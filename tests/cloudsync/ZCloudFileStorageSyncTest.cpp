// Synchronisation against the loopback storage server, in the cloud
// service's dialect (kind 3) and in Dropbox's (kind 2).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZURL.h"
#include "http/ZCloudSyncFolder.h"
#include "http/ZHTTPCookieManager.h"
#include "tests/cloudserver/StorageServerSupport.h"
#include "tests/cloudsync/CloudSyncTestSupport.h"

using namespace sync_test;

namespace {

class ZCloudFileStorageSyncTest : public CloudServerTest {
 protected:
  // Like waitFor, for a condition that turns true on the server's side while
  // the store has nothing to do: looked at every 50 ms.
  bool pollFor(const std::function<bool()>& condition) {
    for (int turn = 0; turn < 1200; ++turn) {
      if (condition()) return true;
      m_loop->runFor(0.05);
    }
    return condition();
  }
  static std::vector<std::string> stateFileNames(const std::string& folder, bool modified) {
    ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
    state->loadStateFile(str(folder).get());
    return names(modified ? state->modified() : state->deleted());
  }
};

TEST_F(ZCloudFileStorageSyncTest, TheFirstPassTakesTheRemoteStateAndSendsUpOnlyUnmatchedRootItems) {
  ASSERT_TRUE(m_server.setPageSize(1));
  ASSERT_TRUE(m_server.putFile("/remote.txt", "remote"));
  ASSERT_TRUE(m_server.putFile("/sub/r2.txt", "r2"));
  ASSERT_TRUE(m_server.putFile("/same.txt", "same"));
  putFile(root("root/remote.txt"), "old local copy");
  putFile(root("root/same.txt"), "same");
  putFile(root("root/mine.txt"), "mine");
  putFile(root("root/ignored.txt"), "ignored");
  putFile(root("root/localdir/deep.txt"), "deep");

  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(ZCloudFileStorage::kKindCloudService);
  EventRecorder events;
  events.attach(store.get());
  store->setIgnoredNames(ZArray::createWithObject(str("ignored.txt").get()).get());
  store->setSyncEnabled(true, nullptr);
  ASSERT_TRUE(waitFor([&] {
    return isIdle(store.get()) && serverHas("/mine.txt", "mine") && m_server.hasFolder("/localdir") &&
           fileText(root("root/sub/r2.txt")) == "r2" && fileText(root("root/remote.txt")) == "remote";
  }));
  EXPECT_EQ(fileText(root("root/same.txt")), "same");
  EXPECT_TRUE(events.has("changed remote.txt"));
  EXPECT_TRUE(events.has("added sub/r2.txt"));
  EXPECT_FALSE(events.has("changed same.txt"));
  // Only the root folder's own items go up, never the ignored ones, nor the
  // state file.
  EXPECT_FALSE(m_server.fileContents("/localdir/deep.txt"));
  EXPECT_FALSE(m_server.fileContents("/ignored.txt"));
  EXPECT_FALSE(m_server.fileContents("/.cloudFileStorageDropboxState.plist"));
  EXPECT_FALSE(m_server.fileContents("/.cloudFileStorageDropboxState.plist.new"));
  // The unmatched items went up after the last page of the listing.
  const std::vector<std::string> log = m_server.callLog();
  const auto firstUpload = std::find(log.begin(), log.end(), "upload");
  const auto lastPage = std::find(log.rbegin(), log.rend(), "list_folder/continue");
  ASSERT_NE(firstUpload, log.end());
  ASSERT_NE(lastPage, log.rend());
  EXPECT_GE(std::count(log.begin(), log.end(), "list_folder/continue"), 3);
  EXPECT_GT(firstUpload - log.begin(), log.rend() - lastPage - 1);

  // After the first pass, a new local file made behind the store's back is
  // not sent up by a later listing.
  putFile(root("root/later.txt"), "later");
  const int uploads = m_server.callCount("upload");
  ASSERT_TRUE(m_server.putFile("/x.txt", "x"));
  ASSERT_TRUE(waitFor([&] { return fileText(root("root/x.txt")) == "x" && isIdle(store.get()); }));
  EXPECT_TRUE(events.has("added x.txt"));
  EXPECT_EQ(m_server.callCount("upload"), uploads);
  EXPECT_FALSE(m_server.fileContents("/later.txt"));
}

TEST_F(ZCloudFileStorageSyncTest, APendingLocalChangeWinsOverARemoteChangeAndARemoteDelete) {
  ASSERT_TRUE(m_server.putFile("/doc.txt", "v1"));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  EventRecorder events;
  events.attach(store.get());
  ASSERT_TRUE(waitFor([&] { return fileText(root("root/doc.txt")) == "v1" && isIdle(store.get()); }));

  // The upload is refused: the change stays pending (and is tried again five
  // seconds later) while another device changes the file.
  ASSERT_TRUE(m_server.injectStatus("upload", cloud_test::kCloudStatusRefused));
  ASSERT_EQ(store->writeData(bytes("mine").get(), str("doc.txt").get()), 0);
  ASSERT_TRUE(waitFor([&] { return m_server.callCount("upload") == 1 && !store->localState()->uploadInProgress(); }));
  EXPECT_EQ(names(store->localState()->modified()), std::vector<std::string>{"doc.txt"});
  EXPECT_EQ(stateFileNames(root(), true), std::vector<std::string>{"doc.txt"});
  ASSERT_TRUE(m_server.putFile("/doc.txt", "theirs"));
  EXPECT_GE(stepUntil([&] { return serverHas("/doc.txt", "mine") && isIdle(store.get()); }, 0.5, 600),
            ZCloudFileStorageDropbox::kRetryDelay);
  EXPECT_EQ(fileText(root("root/doc.txt")), "mine");

  // Again, and this time the other device deletes the file: the local change
  // is kept and sent up.
  ASSERT_TRUE(m_server.injectStatus("upload", cloud_test::kCloudStatusRefused));
  const int uploads = m_server.callCount("upload");
  ASSERT_EQ(store->writeData(bytes("mine again").get(), str("doc.txt").get()), 0);
  ASSERT_TRUE(
      waitFor([&] { return m_server.callCount("upload") == uploads + 1 && !store->localState()->uploadInProgress(); }));
  ASSERT_TRUE(m_server.removeItem("/doc.txt"));
  EXPECT_GE(stepUntil([&] { return serverHas("/doc.txt", "mine again") && isIdle(store.get()); }, 0.5, 600),
            ZCloudFileStorageDropbox::kRetryDelay);
  EXPECT_EQ(fileText(root("root/doc.txt")), "mine again");
  EXPECT_FALSE(events.has("removed doc.txt"));
  EXPECT_FALSE(events.has("changed doc.txt"));
}

TEST_F(ZCloudFileStorageSyncTest, HostileEntriesStayInsideTheFolderAndDownloadsKeepTheNameAskedFor) {
  using cloud_test::StorageServer;
  ASSERT_TRUE(m_server.putFile("/Doc.txt", "remote"));
  putFile(root("outside.txt"), "outside");
  ASSERT_TRUE(m_server.addHostileEntries("[" + StorageServer::hostileFileEntry("/../outside.txt") + "," +
                                         StorageServer::hostileFileEntry("/../../escape.txt") + "," +
                                         StorageServer::hostileFileEntry("//tmp/escape.txt") + "," +
                                         StorageServer::hostileFileEntry("/a/../../outside.txt") + "," +
                                         StorageServer::hostileFileEntry("/.cloudFileStorageDropboxState.plist") +
                                         ",{\".tag\":\"deleted\",\"path_display\":\"/"
                                         "..\"},{\".tag\":\"folder\",\"path_display\":\"/../evil\"}," +
                                         // The server keeps the first writer's letter case: the reply names
                                         // "/Doc.txt", the file was asked for as "doc.txt".
                                         StorageServer::hostileFileEntry("/doc.txt") + "]"));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_TRUE(waitFor([&] { return fileText(root("root/doc.txt")) == "remote" && isIdle(store.get()); }));
  EXPECT_EQ(fileText(root("outside.txt")), "outside");
  std::set<std::string> top;
  for (const auto& entry : std::filesystem::directory_iterator(m_folder.path())) {
    top.insert(entry.path().filename().string());
  }
  EXPECT_EQ(top, (std::set<std::string>{"outside.txt", "root"}));
  ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
  EXPECT_EQ(state->loadStateFile(str(root()).get()), 0);
}

TEST_F(ZCloudFileStorageSyncTest, LocalChangesMadeWhileFirstPassUploadsWaitAreNotUndoneByThem) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) putFile(root("root/") + name, std::string("old ") + name);
  ASSERT_TRUE(m_server.holdCalls("upload"));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  // One first-pass upload waits in the server, the other two in the store.
  ASSERT_TRUE(pollFor([&] { return m_server.heldCalls() == 1; }));
  ASSERT_EQ(store->writeData(bytes("new a.txt").get(), str("a.txt").get()), 0);
  ASSERT_EQ(store->writeData(bytes("new b.txt").get(), str("b.txt").get()), 0);
  ASSERT_EQ(store->removeItem(str("c.txt").get()), 0);
  ASSERT_TRUE(m_server.releaseHeldCalls());
  ASSERT_TRUE(pollFor([&] { return isIdle(store.get()) && m_server.waitingLongPolls() == 1; }));
  EXPECT_EQ(m_server.fileContents("/a.txt"), "new a.txt");
  EXPECT_EQ(m_server.fileContents("/b.txt"), "new b.txt");
  EXPECT_FALSE(m_server.fileContents("/c.txt"));
  EXPECT_EQ(fileText(root("root/a.txt")), "new a.txt");
  EXPECT_EQ(fileText(root("root/b.txt")), "new b.txt");
  EXPECT_FALSE(std::filesystem::exists(root("root/c.txt")));
}

TEST_F(ZCloudFileStorageSyncTest, ADownloadReplacesALinkInTheFolderInsteadOfWritingThroughIt) {
  ASSERT_TRUE(m_server.putFile("/link.txt", "remote"));
  putFile(root("outside.txt"), "outside");
  std::filesystem::create_directories(root());
  std::filesystem::create_symlink("../outside.txt", root("root/link.txt"));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_TRUE(waitFor([&] { return m_server.callCount("download") == 1 && isIdle(store.get()); }));
  EXPECT_EQ(fileText(root("outside.txt")), "outside");
  EXPECT_FALSE(std::filesystem::is_symlink(root("root/link.txt")));
  EXPECT_EQ(fileText(root("root/link.txt")), "remote");
}

TEST_F(ZCloudFileStorageSyncTest, AnUploadCutOffGoesBackToTheHeadOfThePendingWrites) {
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_TRUE(waitFor([&] { return isIdle(store.get()); }));
  ASSERT_TRUE(m_server.injectDrop("upload"));
  ASSERT_EQ(store->writeData(bytes("a").get(), str("a.txt").get()), 0);
  ASSERT_EQ(store->writeData(bytes("b").get(), str("b.txt").get()), 0);
  // While "a.txt" is on its way the state file already lists it first.
  EXPECT_EQ(stateFileNames(root(), true), (std::vector<std::string>{"a.txt", "b.txt"}));
  ASSERT_TRUE(waitFor([&] { return m_server.callCount("upload") == 1 && !store->localState()->uploadInProgress(); }));
  EXPECT_EQ(names(store->localState()->modified()), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(stateFileNames(root(), true), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_GE(
      stepUntil([&] { return serverHas("/a.txt", "a") && serverHas("/b.txt", "b") && isIdle(store.get()); }, 0.5, 600),
      ZCloudFileStorageDropbox::kRetryDelay);
  EXPECT_TRUE(stateFileNames(root(), true).empty());
}

TEST_F(ZCloudFileStorageSyncTest, RemotePathsAreInComposedForm) {
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_TRUE(waitFor([&] { return isIdle(store.get()); }));
  // "e" and a combining acute accent, sent as the one letter "\u00e9".
  ASSERT_EQ(store->writeData(bytes("accent").get(), str("caf\x65\xcc\x81.txt").get()), 0);
  ASSERT_TRUE(waitFor([&] { return serverHas("/caf\xc3\xa9.txt", "accent"); }));
}

TEST_F(ZCloudFileStorageSyncTest, ALocalWriteMadeWhileADownloadTravelsIsKept) {
  ASSERT_TRUE(m_server.putFile("/doc.txt", "v1"));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_TRUE(waitFor([&] { return fileText(root("root/doc.txt")) == "v1" && isIdle(store.get()); }));
  ASSERT_TRUE(m_server.putFile("/doc.txt", "theirs"));
  // The server has answered the download; its reply is usually not taken in
  // yet when the local write comes.
  ASSERT_TRUE(waitFor([&] { return m_server.callCount("download") == 2; }));
  ASSERT_EQ(store->writeData(bytes("mine").get(), str("doc.txt").get()), 0);
  ASSERT_TRUE(waitFor([&] { return serverHas("/doc.txt", "mine") && isIdle(store.get()); }));
  EXPECT_EQ(fileText(root("root/doc.txt")), "mine");
}

TEST_F(ZCloudFileStorageSyncTest, APendingWriteWhoseFileVanishedDoesNotHoldUpTheOthers) {
  SessionDouble::shared()->logOut();
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_EQ(store->writeData(bytes("a").get(), str("a.txt").get()), 0);
  ASSERT_EQ(store->writeData(bytes("b").get(), str("b.txt").get()), 0);
  std::filesystem::remove(root("root/a.txt"));
  SessionDouble::shared()->logIn();
  ASSERT_TRUE(waitFor([&] { return serverHas("/b.txt", "b") && isIdle(store.get()); }));
  EXPECT_FALSE(m_server.fileContents("/a.txt"));
  EXPECT_TRUE(stateFileNames(root(), true).empty());
}

TEST_F(ZCloudFileStorageSyncTest, AFailedRequestIsRetriedFiveSecondsLater) {
  putFile(root("root/a.txt"), "a");
  ASSERT_TRUE(m_server.injectDrop("list_folder"));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_TRUE(waitFor([&] { return m_server.callCount("list_folder") == 1; }));
  // No second listing before five seconds have passed on the clock.
  const double waited = stepUntil([&] { return m_server.callCount("list_folder") == 2; }, 0.5, 600);
  EXPECT_GE(waited, ZCloudFileStorageDropbox::kRetryDelay);
  ASSERT_TRUE(waitFor([&] { return serverHas("/a.txt", "a") && isIdle(store.get()); }));
}

TEST_F(ZCloudFileStorageSyncTest, ALongPollBackOffDelaysTheNextLongPoll) {
  ASSERT_TRUE(m_server.setLongPollTimeout(0));
  ASSERT_TRUE(m_server.setBackoff(60));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_TRUE(waitFor([&] { return m_server.callCount("list_folder/longpoll") == 1; }));
  const double waited = stepUntil([&] { return m_server.callCount("list_folder/longpoll") == 2; }, 1, 600);
  EXPECT_GE(waited, 60);
  EXPECT_EQ(store->syncStatus(), ZCloudFileStorage::kSyncStatusUpToDate);
}

TEST_F(ZCloudFileStorageSyncTest, WithoutBackOffTheNextLongPollStartsAtOnce) {
  ASSERT_TRUE(m_server.setLongPollTimeout(0));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  // The clock never moves: every long-poll follows the last one's reply.
  EXPECT_TRUE(waitFor([&] { return m_server.callCount("list_folder/longpoll") >= 4; }));
}

TEST_F(ZCloudFileStorageSyncTest, ADeleteOfAPathTheServerLacksCountsAsDone) {
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_TRUE(waitFor([&] { return isIdle(store.get()); }));
  ASSERT_EQ(store->writeData(bytes("g").get(), str("gone.txt").get()), 0);
  ASSERT_TRUE(waitFor([&] { return serverHas("/gone.txt", "g") && isIdle(store.get()); }));
  ASSERT_TRUE(m_server.injectStatus("delete", cloud_test::kCloudStatusNotFound));
  ASSERT_EQ(store->removeItem(str("gone.txt").get()), 0);
  ASSERT_TRUE(waitFor([&] { return m_server.callCount("delete") == 1 && isIdle(store.get()); }));
  EXPECT_TRUE(stateFileNames(root(), false).empty());
}

class ExpiredSessionTest : public ZCloudFileStorageSyncTest {
 protected:
  // The server wants a session id the cookie jar does not hold yet; renewing
  // the session puts it there.
  void SetUp() override {
    ZCloudFileStorageSyncTest::SetUp();
    putFile(root("root/a.txt"), "a");
    static int s_sessions = 0;
    const std::string session = "session-" + std::to_string(getpid()) + "-" + std::to_string(++s_sessions);
    ASSERT_TRUE(m_server.setSessionID(session));
    const std::string base = m_server.cloudBaseURL();
    SessionDouble::shared()->m_onRenew = [base, session] {
      ZSmartPtr<ZURL> url = ZURL::createWithString(str(base).get());
      ZHTTPCookieManager::shared()->setCookiesFromFields({"sessionid=" + session + "; Path=/"}, url.get());
    };
  }
};

TEST_F(ExpiredSessionTest, AFreshSessionStartsTheStoreAgainAtOnce) {
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_TRUE(waitFor([&] { return serverHas("/a.txt", "a") && isIdle(store.get()); }));
  EXPECT_GE(SessionDouble::shared()->m_renewals, 1);
}

TEST_F(ExpiredSessionTest, ASessionRegisteringAnewIsGivenTheRetryDelay) {
  SessionDouble::shared()->m_fresh = false;
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  EXPECT_GE(stepUntil([&] { return serverHas("/a.txt", "a") && isIdle(store.get()); }, 0.5, 600),
            ZCloudFileStorageDropbox::kRetryDelay);
  EXPECT_GE(SessionDouble::shared()->m_renewals, 1);
}

TEST_F(ZCloudFileStorageSyncTest, PendingChangesSurviveARestartOfTheStore) {
  ASSERT_TRUE(m_server.putFile("/c.txt", "c"));
  putFile(root("root/c.txt"), "c");
  SessionDouble::shared()->logOut();
  {
    ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
    ASSERT_EQ(store->writeData(bytes("a").get(), str("a.txt").get()), 0);
    ASSERT_EQ(store->writeData(bytes("b").get(), str("b.txt").get()), 0);
    ASSERT_EQ(store->removeItem(str("c.txt").get()), 0);
    m_stores.clear();
  }
  EXPECT_EQ(m_server.callCount("upload"), 0);
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  EventRecorder events;
  events.attach(store.get());
  SessionDouble::shared()->logIn();
  ASSERT_TRUE(waitFor([&] {
    return serverHas("/a.txt", "a") && serverHas("/b.txt", "b") && !m_server.fileContents("/c.txt") &&
           isIdle(store.get());
  }));
  // The removed file was not fetched back.
  EXPECT_FALSE(std::filesystem::exists(root("root/c.txt")));
  EXPECT_FALSE(events.has("added c.txt"));
}

TEST_F(ZCloudFileStorageSyncTest, TwoStoresOnOneServerConverge) {
  ZSmartPtr<ZCloudFileStorageDropbox> first = startStore(ZCloudFileStorage::kKindCloudService, "first");
  ZSmartPtr<ZCloudFileStorageDropbox> second = startStore(ZCloudFileStorage::kKindCloudService, "second");
  EventRecorder events;
  events.attach(second.get());
  ASSERT_TRUE(waitFor([&] { return isIdle(first.get()) && isIdle(second.get()); }));

  ASSERT_EQ(first->writeData(bytes("one").get(), str("x.txt").get()), 0);
  ASSERT_TRUE(waitFor([&] { return fileText(root("second/x.txt")) == "one"; }));
  ASSERT_EQ(second->writeData(bytes("two").get(), str("x.txt").get()), 0);
  ASSERT_EQ(second->writeData(bytes("y").get(), str("y.txt").get()), 0);
  ASSERT_TRUE(waitFor([&] { return fileText(root("first/x.txt")) == "two" && fileText(root("first/y.txt")) == "y"; }));
  ASSERT_EQ(first->removeItem(str("x.txt").get()), 0);
  ASSERT_TRUE(waitFor(
      [&] { return !std::filesystem::exists(root("second/x.txt")) && isIdle(first.get()) && isIdle(second.get()); }));
  EXPECT_TRUE(events.has("added x.txt"));
  EXPECT_TRUE(events.has("removed x.txt"));
  EXPECT_FALSE(events.has("changed x.txt"));  // its own write is not reported
  EXPECT_EQ(names(first->contentsOfFolder(str(".").get()).get()).size(),
            names(second->contentsOfFolder(str(".").get()).get()).size());
  EXPECT_EQ(m_server.paths(), std::vector<std::string>{"/y.txt"});
}

class DropboxTest : public ZCloudFileStorageSyncTest {
 protected:
  ZSmartPtr<ZCloudFileStorageDropbox> startDropbox(const char* token) {
    ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(ZCloudFileStorage::kKindDropbox);
    useDropboxHosts(store.get());
    store->setSyncEnabled(true, str(token).get());
    return store;
  }
};

TEST_F(DropboxTest, SynchronisesWithTheBearerToken) {
  putFile(root("root/a.txt"), "a");
  ASSERT_TRUE(m_server.putFile("/b.txt", "b"));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startDropbox(cloud_test::kDropboxToken);
  ASSERT_TRUE(waitFor([&] {
    return serverHas("/a.txt", "a") && fileText(root("root/b.txt")) == "b" && m_server.waitingLongPolls() == 1;
  }));
  ZSmartPtr<ZDictionary> calls = m_server.calls();
  ZSmartPtr<ZArray> log = calls->objectForKeyAs<ZArray>(str("log").get());
  ASSERT_TRUE(log);
  for (uint64_t index = 0; index < log->count(); ++index) {
    ZSmartPtr<ZDictionary> call = log->objectAtIndexAs<ZDictionary>(index);
    const std::string method = file_test::textOf(call->objectForKeyAs<ZString>(str("method").get()).get());
    EXPECT_EQ(file_test::textOf(call->objectForKeyAs<ZString>(str("dialect").get()).get()), "dropbox");
    // Every call but the long-poll carries the token.
    EXPECT_EQ(call->boolForKey(str("authorization").get()), method != "list_folder/longpoll") << method;
  }
}

TEST_F(DropboxTest, AnyOtherFailureStatusStopsAndIsReportedAsUnknown) {
  ASSERT_TRUE(m_server.injectHTTPError("list_folder", 500, 1, "dropbox"));
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(ZCloudFileStorage::kKindDropbox);
  EventRecorder events;
  events.attach(store.get());
  useDropboxHosts(store.get());
  store->setSyncEnabled(true, str(cloud_test::kDropboxToken).get());
  ASSERT_TRUE(waitFor([&] { return events.has("error -1 Unknown error"); }));
  EXPECT_EQ(m_server.callLog(), std::vector<std::string>{"list_folder"});
}

TEST_F(DropboxTest, AnAuthenticationFailureStopsAndIsReported) {
  putFile(root("root/a.txt"), "a");
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(ZCloudFileStorage::kKindDropbox);
  EventRecorder events;
  events.attach(store.get());
  useDropboxHosts(store.get());
  store->setSyncEnabled(true, str("wrong-token").get());
  ASSERT_TRUE(waitFor([&] { return events.has("error -1 Authentication error"); }));
  const int calls = static_cast<int>(m_server.callLog().size());
  // Stopped: nothing more is asked, not even after the retry delay.
  advance(ZCloudFileStorageDropbox::kRetryDelay * 2);
  m_loop->runFor(0.2);
  EXPECT_EQ(static_cast<int>(m_server.callLog().size()), calls);
  EXPECT_FALSE(m_server.fileContents("/a.txt"));
}

}  // namespace
