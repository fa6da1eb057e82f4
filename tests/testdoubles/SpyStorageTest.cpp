// The spy store: made first for kind 0 and only for it, keeps documents as
// the real local store does, logs every call in order, and fails the writes
// it is told to fail without touching the folder.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZCloudFileStorage.h"
#include "tests/support/SpyStorage.h"
#include "tests/testdoubles/TempFolder.h"

namespace {

using test_doubles::SpyStorage;
using testdoubles_test::TempFolder;

ZSmartPtr<ZData> bytes(const std::string& text) { return ZData::createWithBytes(text.data(), text.size()); }

std::string fileAt(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class SpyStorageTest : public testing::Test {
 protected:
  void SetUp() override {
    SpyStorage::install();
    SpyStorage::reset();
    m_store = ZCloudFileStorage::create(ZCloudFileStorage::kKindLocal);
    m_spy = zCast<SpyStorage>(m_store);
    ASSERT_TRUE(m_spy);
    ASSERT_EQ(m_store->setRootFolder(zString(m_folder.path()).get()), 0);
  }
  void TearDown() override { SpyStorage::reset(); }

  TempFolder m_folder;
  ZSmartPtr<ZCloudFileStorage> m_store;
  ZSmartPtr<SpyStorage> m_spy;
};

TEST_F(SpyStorageTest, IsMadeForTheLocalKindOnly) {
  EXPECT_EQ(SpyStorage::created().size(), 1u);
  EXPECT_EQ(m_store->kind(), ZCloudFileStorage::kKindLocal);
  ZSmartPtr<ZCloudFileStorage> cloud = ZCloudFileStorage::create(ZCloudFileStorage::kKindCloudService);
  ASSERT_TRUE(cloud);
  EXPECT_FALSE(zCast<SpyStorage>(cloud));
  EXPECT_EQ(cloud->kind(), ZCloudFileStorage::kKindCloudService);
}

TEST_F(SpyStorageTest, KeepsDocumentsAndLogsEveryCallInOrder) {
  ZSmartPtr<ZString> name = zString("A1.cyserver");
  EXPECT_EQ(m_store->writeData(bytes("first").get(), name.get()), 0);
  EXPECT_EQ(fileAt(m_folder / "A1.cyserver"), "first");
  ZSmartPtr<ZData> read = m_store->readData(name.get());
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read->bytes()), read->length()), "first");
  ZSmartPtr<ZArray> listed = m_store->contentsOfFolder(zString(".").get());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->count(), 1u);
  EXPECT_EQ(zUTF8(listed->objectAtIndexAs<ZString>(0).get()), "A1.cyserver");
  EXPECT_EQ(m_store->removeItem(name.get()), 0);
  EXPECT_FALSE(std::filesystem::exists(m_folder / "A1.cyserver"));
  EXPECT_EQ(SpyStorage::log().entries("storage"),
            (std::vector<std::string>{"storage write A1.cyserver", "storage read A1.cyserver", "storage list .",
                                      "storage remove A1.cyserver"}));
}

TEST_F(SpyStorageTest, FailedWritesAnswerTheirCodeAndLeaveTheFolderAlone) {
  ZSmartPtr<ZString> name = zString("A1.cyserver");
  ASSERT_EQ(m_store->writeData(bytes("kept").get(), name.get()), 0);

  m_spy->failNextWrites(1, -13);
  EXPECT_EQ(m_store->writeData(bytes("lost").get(), name.get()), -13);
  EXPECT_EQ(fileAt(m_folder / "A1.cyserver"), "kept");
  EXPECT_EQ(m_store->writeData(bytes("second").get(), name.get()), 0);

  m_spy->failWritesOf("B2.cyserver", -28);
  EXPECT_EQ(m_store->writeData(bytes("b").get(), zString("B2.cyserver").get()), -28);
  EXPECT_EQ(m_store->writeData(bytes("b").get(), zString("B2.cyserver").get()), -28);
  EXPECT_FALSE(std::filesystem::exists(m_folder / "B2.cyserver"));
  EXPECT_EQ(m_store->writeData(bytes("third").get(), name.get()), 0);
  m_spy->clearFailures();
  EXPECT_EQ(m_store->writeData(bytes("b").get(), zString("B2.cyserver").get()), 0);

  EXPECT_EQ(m_spy->writes(), 7);
  EXPECT_EQ(SpyStorage::log().entries("storage write-failed"),
            (std::vector<std::string>{"storage write-failed A1.cyserver", "storage write-failed B2.cyserver",
                                      "storage write-failed B2.cyserver"}));
}

}  // namespace
