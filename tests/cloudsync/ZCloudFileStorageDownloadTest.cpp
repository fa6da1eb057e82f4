// Downloads that fail or land where the folder is not there yet, against the
// loopback storage server: a file the server will not serve is tried again
// with growing delays and then skipped while everything else goes on; a file
// listed before or without its folder gets its folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "tests/cloudserver/StorageServerSupport.h"
#include "tests/cloudsync/CloudSyncTestSupport.h"

using namespace sync_test;

namespace {

class DownloadTest : public CloudServerTest {
 protected:
  // How often the server was asked for the file at the path.
  int downloadsOf(const std::string& path) const {
    const ZSmartPtr<ZDictionary> calls = m_server.calls();
    const ZSmartPtr<ZArray> log = calls ? calls->objectForKeyAs<ZArray>(str("log").get()) : nullptr;
    int count = 0;
    for (uint64_t index = 0; log && index < log->count(); ++index) {
      const ZSmartPtr<ZDictionary> call = log->objectAtIndexAs<ZDictionary>(index);
      const ZSmartPtr<ZDictionary> arguments = call->objectForKeyAs<ZDictionary>(str("arguments").get());
      const ZSmartPtr<ZString> target = arguments ? arguments->objectForKeyAs<ZString>(str("path").get()) : nullptr;
      if (file_test::textOf(call->objectForKeyAs<ZString>(str("method").get()).get()) == "download" &&
          file_test::textOf(target.get()) == path)
        ++count;
    }
    return count;
  }
};

struct RefusalCase {
  const char* title;
  int32_t kind;
  // The connection is cut off instead of the file being refused.
  bool drop;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.title; }

class AFileTheServerWillNotServe : public DownloadTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AFileTheServerWillNotServe, IsTriedAgainLaterThenSkippedWithoutHoldingUpTheRest) {
  ASSERT_TRUE(m_server.putFile("/bad.txt", "bad"));
  ASSERT_TRUE(m_server.putFile("/good.txt", "good"));
  ASSERT_TRUE(m_server.refuseDownloads("/bad.txt", GetParam().drop));
  putFile(root("root/mine.txt"), "mine");
  LogCatcher log;
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore(GetParam().kind);
  EventRecorder events;
  events.attach(store.get());

  // Without the clock moving: the first failure delays nothing else.
  ASSERT_TRUE(waitFor([&] {
    return downloadsOf("/bad.txt") == 1 && fileText(root("root/good.txt")) == "good" && serverHas("/mine.txt", "mine");
  }));
  ASSERT_EQ(store->writeData(bytes("later").get(), str("later.txt").get()), 0);
  ASSERT_TRUE(waitFor([&] { return serverHas("/later.txt", "later") && m_server.waitingLongPolls() == 1; }));
  // A file still to be fetched: not up to date.
  EXPECT_EQ(store->syncStatus(), ZCloudFileStorage::kSyncStatusWorking);
  EXPECT_FALSE(events.has("error -1 Unknown error"));

  // Each attempt waits twice as long as the one before, from the retry delay.
  double delay = ZCloudFileStorageDropbox::kRetryDelay;
  for (int attempt = 2; attempt <= ZCloudFileStorageDropbox::kDownloadAttempts; ++attempt, delay *= 2) {
    const double waited = stepUntil([&] { return downloadsOf("/bad.txt") == attempt; }, 0.5, 600);
    EXPECT_GE(waited, delay) << "attempt " << attempt;
  }
  // Then it is skipped: the store is up to date and asks no more.
  ASSERT_TRUE(waitFor([&] { return isIdle(store.get()); }));
  advance(3600);
  m_loop->runFor(0.2);
  EXPECT_EQ(downloadsOf("/bad.txt"), ZCloudFileStorageDropbox::kDownloadAttempts);
  EXPECT_FALSE(std::filesystem::exists(root("root/bad.txt")));
  const std::string lines = log.lines();
  EXPECT_NE(lines.find("bad.txt skipped after 5 failed downloads, the last as " +
                       std::string(GetParam().drop ? "connection error" : "refused with status")),
            std::string::npos)
      << lines;

  // A new version of it is fetched.
  ASSERT_TRUE(m_server.serveEveryFile());
  ASSERT_TRUE(m_server.putFile("/bad.txt", "fixed"));
  ASSERT_TRUE(waitFor([&] { return fileText(root("root/bad.txt")) == "fixed" && isIdle(store.get()); }));
  EXPECT_TRUE(events.has("added bad.txt"));
}

INSTANTIATE_TEST_SUITE_P(Table, AFileTheServerWillNotServe,
                         ::testing::Values(RefusalCase{"cloud_refusal", ZCloudFileStorage::kKindCloudService, false},
                                           RefusalCase{"cloud_cut_off", ZCloudFileStorage::kKindCloudService, true},
                                           RefusalCase{"dropbox_refusal", ZCloudFileStorage::kKindDropbox, false}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           return std::string(info.param.title);
                         });

TEST_F(DownloadTest, ASkippedFileIsFetchedWhenSynchronisationIsSwitchedOnAgain) {
  ASSERT_TRUE(m_server.putFile("/bad.txt", "bad"));
  ASSERT_TRUE(m_server.refuseDownloads("/bad.txt"));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  ASSERT_GE(stepUntil([&] { return downloadsOf("/bad.txt") == ZCloudFileStorageDropbox::kDownloadAttempts; }, 1, 600),
            0);
  ASSERT_TRUE(waitFor([&] { return isIdle(store.get()); }));
  // A restart after another failure leaves it skipped.
  ASSERT_TRUE(m_server.injectDrop("list_folder/longpoll"));
  ASSERT_TRUE(m_server.setLongPollTimeout(0));
  ASSERT_GE(stepUntil([&] { return m_server.callCount("list_folder") == 2 && isIdle(store.get()); }, 1, 600), 0);
  EXPECT_EQ(downloadsOf("/bad.txt"), ZCloudFileStorageDropbox::kDownloadAttempts);

  ASSERT_TRUE(m_server.serveEveryFile());
  store->setSyncEnabled(false, nullptr);
  store->setSyncEnabled(true, nullptr);
  ASSERT_TRUE(waitFor([&] { return fileText(root("root/bad.txt")) == "bad" && isIdle(store.get()); }));
}

struct FolderCase {
  const char* title;
  cloud_test::StorageServer::FolderEntries folders;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.title; }

class AFileListedAheadOfItsFolder : public DownloadTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(AFileListedAheadOfItsFolder, LandsInAFolderMadeForIt) {
  ASSERT_TRUE(m_server.putFile("/dir/sub/doc.txt", "doc"));
  ASSERT_TRUE(m_server.putFile("/top.txt", "top"));
  ASSERT_TRUE(m_server.listFolders(GetParam().folders));
  // One entry a page: the file's download is answered before the folders'
  // page is read.
  ASSERT_TRUE(m_server.setPageSize(1));
  ZSmartPtr<ZCloudFileStorageDropbox> store = startStore();
  EventRecorder events;
  events.attach(store.get());
  ASSERT_TRUE(waitFor([&] {
    return fileText(root("root/dir/sub/doc.txt")) == "doc" && fileText(root("root/top.txt")) == "top" &&
           isIdle(store.get());
  }));
  EXPECT_TRUE(events.has("added dir/sub/doc.txt"));
  EXPECT_EQ(downloadsOf("/dir/sub/doc.txt"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AFileListedAheadOfItsFolder,
    ::testing::Values(FolderCase{"folders_after_files", cloud_test::StorageServer::FolderEntries::kLast},
                      FolderCase{"folders_not_listed", cloud_test::StorageServer::FolderEntries::kNone}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.title); });

TEST_F(DownloadTest, AFileThatCannotBeWrittenIsTriedAgainThenSkippedAndLogged) {
  // A local file stands where the remote file's folder would be; it is
  // never sent up, and no folder entry replaces it.
  putFile(root("root/blocked"), "in the way");
  ASSERT_TRUE(m_server.putFile("/blocked/x.txt", "x"));
  ASSERT_TRUE(m_server.listFolders(cloud_test::StorageServer::FolderEntries::kNone));
  LogCatcher log;
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(ZCloudFileStorage::kKindCloudService);
  store->setIgnoredNames(ZArray::createWithObject(str("blocked").get()).get());
  EventRecorder events;
  events.attach(store.get());
  store->setSyncEnabled(true, nullptr);
  ASSERT_TRUE(waitFor([&] { return downloadsOf("/blocked/x.txt") == 1; }));
  // Not up to date while the file waits for its next attempt.
  m_loop->runFor(0.2);
  EXPECT_EQ(store->syncStatus(), ZCloudFileStorage::kSyncStatusWorking);
  ASSERT_GE(stepUntil([&] { return isIdle(store.get()); }, 1, 600), 0);
  EXPECT_EQ(downloadsOf("/blocked/x.txt"), ZCloudFileStorageDropbox::kDownloadAttempts);
  EXPECT_EQ(fileText(root("root/blocked")), "in the way");
  EXPECT_FALSE(events.has("added blocked/x.txt"));
  const std::string lines = log.lines();
  EXPECT_NE(lines.find("blocked/x.txt skipped after 5 failed downloads, the last as write failure"), std::string::npos)
      << lines;
}

}  // namespace
