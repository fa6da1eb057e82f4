// The store without a server: kinds, the plain file operations, the record
// of pending changes and its state file, and the sync status as the account
// session makes it.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "http/ZDropboxLocalState.h"
#include "tests/cloudstorage/FileSizeLimit.h"
#include "tests/cloudsync/CloudSyncTestSupport.h"

using namespace sync_test;

namespace {

ZClassRegistration<SessionDouble> s_session(ZCloudAccountSession::kClassName);

std::vector<std::string> stateFileList(const std::string& folder, bool modified) {
  ZSmartPtr<ZDropboxLocalState> state = ZDropboxLocalState::create();
  EXPECT_EQ(state->loadStateFile(str(folder).get()), 0);
  return names(modified ? state->modified() : state->deleted());
}

TEST(ZCloudFileStorageKinds, AreServedForZeroTwoAndThreeOnly) {
  for (int32_t kind : {0, 2, 3}) {
    ZSmartPtr<ZCloudFileStorage> store = ZCloudFileStorage::create(kind);
    ASSERT_TRUE(store) << kind;
    EXPECT_EQ(store->kind(), kind);
    EXPECT_TRUE(store->isAvailable());
    EXPECT_FALSE(store->isSyncEnabled());
    EXPECT_EQ(store->syncStatus(), ZCloudFileStorage::kSyncStatusOff);
  }
  for (int32_t kind : {1, -1, 4, 100}) EXPECT_FALSE(ZCloudFileStorage::create(kind)) << kind;
  ZSmartPtr<ZCloudFileStorage> store = ZCloudFileStorage::create(3);
  EXPECT_FALSE(store->setKind(1));
  EXPECT_EQ(store->kind(), 3);
  EXPECT_TRUE(store->setKind(2));
  EXPECT_EQ(store->kind(), 2);
}

class ZCloudFileStorageLocalTest : public CloudSyncTest {};

TEST_F(ZCloudFileStorageLocalTest, KeepsDocumentsAsFilesInTheRootFolder) {
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(0, "parent/root");
  EXPECT_TRUE(std::filesystem::is_directory(root("parent/root")));
  EXPECT_EQ(store->writeData(bytes("one").get(), str("a.txt").get()), 0);
  EXPECT_EQ(fileText(root("parent/root/a.txt")), "one");
  EXPECT_EQ(store->writeData(bytes("one").get(), str("a.txt").get()), 0);
  std::filesystem::create_directories(root("parent/root/sub"));
  EXPECT_EQ(store->writeData(bytes("two").get(), str("sub/b.txt").get()), 0);
  // Folders are not made for a write.
  EXPECT_LT(store->writeData(bytes("x").get(), str("missing/c.txt").get()), 0);

  ZSmartPtr<ZData> read = store->readData(str("sub/b.txt").get());
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->bytes()), read->length()), "two");
  EXPECT_FALSE(store->readData(str("nothing").get()));

  std::vector<std::string> rootNames = names(store->contentsOfFolder(str(".").get()).get());
  EXPECT_EQ(std::set<std::string>(rootNames.begin(), rootNames.end()), (std::set<std::string>{"a.txt", "sub"}));
  EXPECT_EQ(names(store->contentsOfFolder(str("sub").get()).get()), std::vector<std::string>{"b.txt"});
  EXPECT_FALSE(store->contentsOfFolder(str("nothing").get()));

  EXPECT_EQ(store->removeItem(str("sub").get()), 0);
  EXPECT_FALSE(std::filesystem::exists(root("parent/root/sub")));
  // Nothing was recorded: synchronisation is off.
  EXPECT_EQ(store->localState()->modified()->count(), 0u);
  EXPECT_EQ(store->localState()->deleted()->count(), 0u);
}

TEST_F(ZCloudFileStorageLocalTest, ARootFolderThatIsAFileIsRefused) {
  putFile(root("file"), "x");
  ZSmartPtr<ZCloudFileStorage> store = ZCloudFileStorage::create(0);
  EXPECT_EQ(store->setRootFolder(str(root("file")).get()), -1);
}

class RefusedNames : public ZCloudFileStorageLocalTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedNames, GetAClearResultAndTouchNothing) {
  putFile(root("outside.txt"), "outside");
  putFile(root("root/inside.txt"), "inside");
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(3);
  SessionDouble::shared()->logOut();
  store->setSyncEnabled(true, nullptr);
  const char* name = GetParam();
  EXPECT_EQ(store->writeData(bytes("hostile").get(), str(name).get()), -5);
  EXPECT_FALSE(store->readData(str(name).get()));
  EXPECT_EQ(store->removeItem(str(name).get()), -5);
  if (std::string(name) != ".") {
    EXPECT_FALSE(store->contentsOfFolder(str(name).get()));
  }
  EXPECT_EQ(fileText(root("outside.txt")), "outside");
  EXPECT_EQ(fileText(root("root/inside.txt")), "inside");
  EXPECT_EQ(store->localState()->modified()->count(), 0u);
  EXPECT_EQ(store->localState()->deleted()->count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedNames,
                         ::testing::Values("", ".", "..", "../outside.txt", "/etc/passwd", "a//b", "./inside.txt",
                                           "sub/../../outside.txt", "inside.txt/",
                                           ".cloudFileStorageDropboxState.plist",
                                           ".cloudFileStorageDropboxState.plist.new",
                                           ".cloudFileStorageDropboxWrite.new"));

TEST_F(ZCloudFileStorageLocalTest, RecordsPendingChangesInTheStateFile) {
  putFile(root("root/old.txt"), "old");
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(3);
  // Logged out: nothing goes to the server, everything stays pending.
  SessionDouble::shared()->logOut();
  store->setSyncEnabled(true, nullptr);
  EXPECT_EQ(store->syncStatus(), ZCloudFileStorage::kSyncStatusWaitingForAccount);

  ASSERT_EQ(store->writeData(bytes("a").get(), str("a").get()), 0);
  ASSERT_EQ(store->writeData(bytes("b").get(), str("b").get()), 0);
  EXPECT_EQ(stateFileList(root(), true), (std::vector<std::string>{"a", "b"}));
  // The same bytes again record nothing.
  ASSERT_EQ(store->writeData(bytes("a").get(), str("a").get()), 0);
  EXPECT_EQ(names(store->localState()->modified()), (std::vector<std::string>{"a", "b"}));
  // Written then removed ends in deleted only; removed then written in
  // modified only.
  ASSERT_EQ(store->removeItem(str("a").get()), 0);
  ASSERT_EQ(store->removeItem(str("old.txt").get()), 0);
  ASSERT_EQ(store->writeData(bytes("new old").get(), str("old.txt").get()), 0);
  EXPECT_EQ(names(store->localState()->modified()), (std::vector<std::string>{"b", "old.txt"}));
  EXPECT_EQ(names(store->localState()->deleted()), (std::vector<std::string>{"a"}));
  EXPECT_EQ(stateFileList(root(), true), (std::vector<std::string>{"b", "old.txt"}));
  EXPECT_EQ(stateFileList(root(), false), (std::vector<std::string>{"a"}));

  // A new store on the folder (the application started again) finds them.
  m_stores.clear();
  store = nullptr;
  ZSmartPtr<ZCloudFileStorageDropbox> again = makeStore(3);
  EXPECT_EQ(names(again->localState()->modified()), (std::vector<std::string>{"b", "old.txt"}));
  EXPECT_EQ(names(again->localState()->deleted()), (std::vector<std::string>{"a"}));
}

TEST_F(ZCloudFileStorageLocalTest, AWriteThatFailsPartWayKeepsThePendingDocument) {
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(3);
  SessionDouble::shared()->logOut();
  store->setSyncEnabled(true, nullptr);
  ASSERT_EQ(store->writeData(bytes("pending change").get(), str("doc.txt").get()), 0);
  {
    // As on a full disk: the new bytes do not fit.
    file_test::FileSizeLimit limit(1024);
    EXPECT_LT(store->writeData(bytes(std::string(64 * 1024, 'x')).get(), str("doc.txt").get()), 0);
  }
  // What goes up is still the change that was written whole.
  EXPECT_EQ(fileText(root("root/doc.txt")), "pending change");
  EXPECT_EQ(names(store->localState()->modified()), std::vector<std::string>{"doc.txt"});
  std::vector<std::string> rootNames = names(store->contentsOfFolder(str(".").get()).get());
  EXPECT_EQ(std::set<std::string>(rootNames.begin(), rootNames.end()),
            (std::set<std::string>{"doc.txt", ".cloudFileStorageDropboxState.plist"}));
}

TEST_F(ZCloudFileStorageLocalTest, ChangesWhoseRecordCannotBeSavedAreReportedAsFailures) {
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(3);
  SessionDouble::shared()->logOut();
  store->setSyncEnabled(true, nullptr);
  ASSERT_EQ(store->writeData(bytes("kept").get(), str("kept.txt").get()), 0);
  // A folder where the state file's new copy is written: no state can be
  // saved (a failed save clears the way for the next one).
  const auto blockTheStateFile = [&] {
    return std::filesystem::create_directory(root("root/.cloudFileStorageDropboxState.plist.new"));
  };
  ASSERT_TRUE(blockTheStateFile());
  EXPECT_LT(store->writeData(bytes("unrecorded").get(), str("doc.txt").get()), 0);
  ASSERT_TRUE(blockTheStateFile());
  EXPECT_LT(store->removeItem(str("kept.txt").get()), 0);
  // The changes stand and are still to go up from this run.
  EXPECT_EQ(fileText(root("root/doc.txt")), "unrecorded");
  EXPECT_FALSE(std::filesystem::exists(root("root/kept.txt")));
  EXPECT_EQ(names(store->localState()->modified()), std::vector<std::string>{"doc.txt"});
  EXPECT_EQ(names(store->localState()->deleted()), std::vector<std::string>{"kept.txt"});
}

TEST_F(ZCloudFileStorageLocalTest, SyncStatusFollowsTheAccountSession) {
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(3);
  EventRecorder events;
  events.attach(store.get());
  EXPECT_EQ(store->syncStatus(), ZCloudFileStorage::kSyncStatusOff);
  store->setSyncEnabled(true, nullptr);
  EXPECT_TRUE(store->isSyncEnabled());
  EXPECT_EQ(store->syncStatus(), ZCloudFileStorage::kSyncStatusWaitingForAccount);
  SessionDouble::shared()->setState(ZCloudAccountSession::kStateConnected, ZCloudAccountSession::kLoginStateLoggingIn);
  EXPECT_EQ(store->syncStatus(), ZCloudFileStorage::kSyncStatusWaitingForAccount);
  // Logged in but without a base URL: nothing can be listed yet, the store
  // is at work and not up to date.
  SessionDouble::shared()->logIn();
  EXPECT_EQ(store->syncStatus(), ZCloudFileStorage::kSyncStatusWorking);
  const int changes = events.stateChanges;
  EXPECT_GE(changes, 3);  // enabling and two session changes
  store->setSyncEnabled(false, nullptr);
  EXPECT_EQ(store->syncStatus(), ZCloudFileStorage::kSyncStatusOff);
  EXPECT_EQ(events.stateChanges, changes + 1);
  // No longer listening to the session.
  SessionDouble::shared()->logOut();
  EXPECT_EQ(events.stateChanges, changes + 1);
}

TEST_F(ZCloudFileStorageLocalTest, ALocalOnlyStoreNeverSynchronises) {
  ZSmartPtr<ZCloudFileStorageDropbox> store = makeStore(0);
  store->setSyncEnabled(true, nullptr);
  EXPECT_FALSE(store->isSyncEnabled());
  EXPECT_EQ(store->writeData(bytes("a").get(), str("a").get()), 0);
  EXPECT_EQ(store->localState()->modified()->count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(root("root/.cloudFileStorageDropboxState.plist")));
}

}  // namespace
