// The folder watch and the shared log: file changes anywhere in a tree, in
// the kernel's order, folders made later included; and a log where keychain,
// storage and direct file operations keep the order they happened in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorage.h"
#include "security/ZKeychain.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/OperationLog.h"
#include "tests/support/SpyStorage.h"
#include "tests/testdoubles/TempFolder.h"

namespace {

using test_doubles::FakeKeychain;
using test_doubles::FolderWatch;
using test_doubles::OperationLog;
using test_doubles::SpyStorage;
using testdoubles_test::TempFolder;

std::vector<std::string> described(const std::vector<FolderWatch::Event>& events) {
  std::vector<std::string> lines;
  for (const FolderWatch::Event& event : events) lines.push_back(FolderWatch::describe(event));
  return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(FolderWatch, SeesTheTreeInTheKernelsOrder) {
  TempFolder root;
  std::filesystem::create_directory(root / "servers");
  FolderWatch watch(root.path());
  ASSERT_TRUE(watch.isWatching());

  root.write("servers/A1.cyserver", "x");
  {
    std::ifstream read(root / "servers/A1.cyserver");
    std::string ignored;
    read >> ignored;
  }
  std::filesystem::rename(root / "servers/A1.cyserver", root / "servers/A2.cyserver");
  std::filesystem::remove(root / "servers/A2.cyserver");
  EXPECT_EQ(
      described(watch.takeEvents()),
      (std::vector<std::string>{"create servers/A1.cyserver", "open servers/A1.cyserver", "write servers/A1.cyserver",
                                "open servers/A1.cyserver", "read servers/A1.cyserver", "move-from servers/A1.cyserver",
                                "move-to servers/A2.cyserver", "delete servers/A2.cyserver"}));
  EXPECT_TRUE(watch.takeEvents().empty());

  // A folder made while watching is watched from then on.
  std::filesystem::create_directory(root / "sshKeys");
  EXPECT_TRUE(has(described(watch.takeEvents()), "create sshKeys/"));
  root.write("sshKeys/A1", "key");
  EXPECT_TRUE(has(described(watch.takeEvents()), "write sshKeys/A1"));
}

TEST(FolderWatch, ShowsAChangeBesideTheFolderOfInterest) {
  TempFolder parent;
  std::filesystem::create_directory(parent / "root");
  FolderWatch watch(parent.path());
  parent.write("root/inside", "1");
  parent.write("outside", "2");
  std::vector<std::string> outside;
  for (const FolderWatch::Event& event : watch.takeEvents()) {
    if (event.path.rfind("root/", 0) != 0 && event.path != "root") outside.push_back(event.path);
  }
  EXPECT_FALSE(outside.empty());
  EXPECT_TRUE(std::all_of(outside.begin(), outside.end(), [](const std::string& path) { return path == "outside"; }));
}

TEST(FolderWatch, ReportsLostEventsRatherThanNone) {
  std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  if (!(limitFile >> limit) || limit > 100000) GTEST_SKIP() << "the kernel's queue is too long to fill here";
  TempFolder root;
  FolderWatch watch(root.path());
  root.write("a", "x");
  root.write("b", "x");
  watch.takeEvents();
  // Each open queues one event; the kernel merges only repeats of the last
  // one, so the two files take turns.
  const std::string names[] = {root / "a", root / "b"};
  for (long index = 0; index <= limit; ++index) close(open(names[index % 2].c_str(), O_RDONLY | O_CLOEXEC));
  const std::vector<FolderWatch::Event> events = watch.takeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, FolderWatch::Kind::kOverflow);
}

TEST(FolderWatch, AMissingRootIsNotWatched) {
  TempFolder root;
  FolderWatch watch(root / "missing");
  EXPECT_FALSE(watch.isWatching());
  EXPECT_TRUE(watch.takeEvents().empty());
}

TEST(OperationLog, KeepsKeychainStorageAndFileOperationsInOrder) {
  TempFolder root;
  std::filesystem::create_directory(root / "servers");
  std::filesystem::create_directory(root / "screenshots");
  SpyStorage::install();
  SpyStorage::reset();
  ZSmartPtr<ZCloudFileStorage> store = ZCloudFileStorage::create(ZCloudFileStorage::kKindLocal);
  ASSERT_EQ(store->setRootFolder(zString(root / "servers").get()), 0);
  root.write("screenshots/thumb_A1.png", "png");
  ASSERT_EQ(store->writeData(ZData::createWithBytes("f", 1).get(), zString("A1.cyserver").get()), 0);

  OperationLog& log = SpyStorage::log();
  FolderWatch watch(root.path());
  log.clear();
  log.attach(&watch);
  ZSmartPtr<FakeKeychain> keychain = FakeKeychain::create();
  keychain->setLog(&log);
  keychain->setPasswordForAccount(ZData::createWithBytes("secret", 6).get(), zString("A1").get());
  keychain->removeItemsForService(zString("A1").get());
  std::filesystem::remove(root / "screenshots/thumb_A1.png");
  store->removeItem(zString("A1.cyserver").get());
  ZSmartPtr<ZMutableDictionary> query = ZMutableDictionary::create();
  query->setObjectForKey(kZKeychainClassGenericPassword, kZKeychainClass);
  keychain->deleteItems(query.get());

  std::vector<std::string> order;
  for (const std::string& entry : log.entries()) {
    if (entry.rfind("keychain", 0) == 0 || entry.rfind("storage", 0) == 0 || entry.rfind("fs delete", 0) == 0)
      order.push_back(entry);
  }
  log.attach(nullptr);
  keychain->setLog(nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"keychain set A1", "keychain delete A1",
                                             "fs delete screenshots/thumb_A1.png", "storage remove A1.cyserver",
                                             "fs delete servers/A1.cyserver", "keychain delete *"}));
  SpyStorage::reset();
}

}  // namespace
