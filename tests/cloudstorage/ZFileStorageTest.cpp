#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <set>
#include <string>

#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZFileStorage.h"
#include "tests/cloudstorage/FileSizeLimit.h"
#include "tests/foundation/TemporaryFolder.h"

using file_test::TemporaryFolder;

namespace {

ZSmartPtr<ZData> bytes(const std::string& text) { return ZData::createWithBytes(text.data(), text.size()); }
std::string text(const ZData* data) {
  return data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "<null>";
}

// Everything below the folder, as paths relative to it.
std::set<std::string> entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.insert(std::filesystem::relative(entry.path(), folder).string());
  }
  return names;
}

class ZFileStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = std::filesystem::path(m_folder.path("parent")) / "store";
    ASSERT_EQ(m_storage->setRootFolder(zString(m_root.c_str()).get()), 0);
  }

  TemporaryFolder m_folder;
  std::filesystem::path m_root;
  ZSmartPtr<ZFileStorage> m_storage = ZFileStorage::create();
};

struct EscapeCase {
  const char* name;
  const char* relaxed;
  const char* strict;
};

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, GivesBothForms) {
  EXPECT_STREQ(ZFileStorage::escapedName(zString(GetParam().name).get(), false)->utf8String(), GetParam().relaxed);
  EXPECT_STREQ(ZFileStorage::escapedName(zString(GetParam().name).get(), true)->utf8String(), GetParam().strict);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Escaping,
    ::testing::Values(EscapeCase{"a b-c.d_e", "a b-c.d_e", "a%20b%2dc%2ed%5fe"}, EscapeCase{"x/y", "x%2fy", "x%2fy"},
                      EscapeCase{"Łódź", "%141%f3d%17a", "%141%f3d%17a"}, EscapeCase{"€", "%20ac", "%20ac"},
                      EscapeCase{"\xF0\x9F\x98\x80", "%d83d%de00", "%d83d%de00"},
                      EscapeCase{"Group.plist", "Group.plist", "Group%2eplist"},
                      // Names of dots alone would be the folder or its parent.
                      EscapeCase{".", "%2e", "%2e"}, EscapeCase{"..", "%2e%2e", "%2e%2e"},
                      EscapeCase{"...", "%2e%2e%2e", "%2e%2e%2e"}, EscapeCase{".hidden", ".hidden", "%2ehidden"},
                      EscapeCase{"/etc/passwd", "%2fetc%2fpasswd", "%2fetc%2fpasswd"},
                      EscapeCase{"../../x", "..%2f..%2fx", "%2e%2e%2f%2e%2e%2fx"}));

TEST(ZFileStorageNames, EmptyNamesAreRefused) {
  EXPECT_EQ(ZFileStorage::escapedName(zString("").get(), false), nullptr);
  EXPECT_EQ(ZFileStorage::escapedName(nullptr, true), nullptr);
}

TEST_F(ZFileStorageTest, HostileNamesStayInsideTheFolder) {
  for (const char* name : {".", "..", "...", "/etc/passwd", "../escape", "a/../../b", "x/y", "/", "//", "\\..\\"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(m_storage->writeData(bytes(name).get(), zString(name).get()), 0);
    EXPECT_EQ(text(m_storage->readData(zString(name).get()).get()), name);
  }
  // One file per name directly in the store, nothing beside or above it.
  EXPECT_EQ(entries(m_folder.path()),
            (std::set<std::string>{"parent", "parent/store", "parent/store/%2e", "parent/store/%2e%2e",
                                   "parent/store/%2e%2e%2e", "parent/store/%2f", "parent/store/%2f%2f",
                                   "parent/store/%2fetc%2fpasswd", "parent/store/%5c..%5c", "parent/store/..%2fescape",
                                   "parent/store/a%2f..%2f..%2fb", "parent/store/x%2fy"}));
}

TEST_F(ZFileStorageTest, AnEmptyNameIsRefusedAndTouchesNothing) {
  ASSERT_EQ(m_storage->writeData(bytes("kept").get(), zString("doc").get()), 0);
  EXPECT_EQ(m_storage->writeData(bytes("x").get(), zString("").get()), -5);
  EXPECT_EQ(m_storage->pathForName(zString("").get(), false), nullptr);
  EXPECT_EQ(m_storage->readData(zString("").get()), nullptr);
  EXPECT_EQ(m_storage->removeItem(zString("").get()), 0);
  EXPECT_EQ(m_storage->modificationDate(zString("").get()), nullptr);
  EXPECT_EQ(entries(m_root), (std::set<std::string>{"doc"}));
}

TEST_F(ZFileStorageTest, WritesReadsDatesAndRemoves) {
  EXPECT_EQ(m_storage->readData(zString("doc").get()), nullptr);
  EXPECT_EQ(m_storage->modificationDate(zString("doc").get()), nullptr);
  EXPECT_EQ(m_storage->removeItem(zString("doc").get()), 0);

  ASSERT_EQ(m_storage->writeData(bytes("one").get(), zString("doc").get()), 0);
  ASSERT_EQ(m_storage->writeData(bytes("two").get(), zString("doc").get()), 0);
  EXPECT_EQ(text(m_storage->readData(zString("doc").get()).get()), "two");
  EXPECT_EQ(file_test::readFile(m_root / "doc"), "two");
  EXPECT_TRUE(m_storage->modificationDate(zString("doc").get()));
  EXPECT_STREQ(m_storage->existingPath(zString("doc").get())->utf8String(), (m_root / "doc").c_str());

  EXPECT_EQ(m_storage->removeItem(zString("doc").get()), 0);
  EXPECT_FALSE(std::filesystem::exists(m_root / "doc"));
  EXPECT_EQ(m_storage->existingPath(zString("doc").get()), nullptr);
}

TEST_F(ZFileStorageTest, ADocumentUnderItsStrictFormIsFoundAndMovesAtItsNextWrite) {
  file_test::writeFile(m_root / "a%20b%2dc%2ed%5fe", "strict");
  const ZSmartPtr<ZString> name = zString("a b-c.d_e");
  EXPECT_EQ(text(m_storage->readData(name.get()).get()), "strict");
  EXPECT_TRUE(m_storage->modificationDate(name.get()));

  ASSERT_EQ(m_storage->writeData(bytes("relaxed").get(), name.get()), 0);
  EXPECT_EQ(entries(m_root), (std::set<std::string>{"a b-c.d_e"}));
  EXPECT_EQ(text(m_storage->readData(name.get()).get()), "relaxed");

  file_test::writeFile(m_root / "a%20b%2dc%2ed%5fe", "strict again");
  std::filesystem::remove(m_root / "a b-c.d_e");
  EXPECT_EQ(m_storage->removeItem(name.get()), 0);
  EXPECT_TRUE(entries(m_root).empty());
}

// The relaxed form is read first; an item there that cannot be read (a
// folder, a link to nothing) still hides the strict form, as when the form is
// looked up before reading.
TEST_F(ZFileStorageTest, AnUnreadableItemUnderTheRelaxedFormHidesTheStrictForm) {
  const ZSmartPtr<ZString> name = zString("a b");
  file_test::writeFile(m_root / "a%20b", "strict");
  std::filesystem::create_directory(m_root / "a b");
  EXPECT_EQ(m_storage->readData(name.get()), nullptr);
  std::filesystem::remove(m_root / "a b");
  std::filesystem::create_symlink(m_root / "missing", m_root / "a b");
  EXPECT_EQ(m_storage->readData(name.get()), nullptr);
  std::filesystem::remove(m_root / "a b");
  EXPECT_EQ(text(m_storage->readData(name.get()).get()), "strict");
}

struct FailedWriteCase {
  const char* title;
  // The file the document "a b" is stored in before the write.
  const char* storedAs;
  // Null data, or this many bytes written under a file-size limit of 1 KiB.
  uint64_t length;
};

void PrintTo(const FailedWriteCase& c, std::ostream* out) { *out << c.title; }

class FailedWrites : public ZFileStorageTest, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWrites, KeepThePreviousDocument) {
  const FailedWriteCase& c = GetParam();
  file_test::writeFile(m_root / c.storedAs, "kept");
  const ZSmartPtr<ZString> name = zString("a b");
  {
    file_test::FileSizeLimit limit(1024);
    const ZSmartPtr<ZData> data = c.length ? bytes(std::string(c.length, 'x')) : nullptr;
    EXPECT_NE(m_storage->writeData(data.get(), name.get()), 0);
  }
  EXPECT_EQ(text(m_storage->readData(name.get()).get()), "kept");
  EXPECT_EQ(entries(m_root), (std::set<std::string>{c.storedAs}));
}

INSTANTIATE_TEST_SUITE_P(Table, FailedWrites,
                         ::testing::Values(FailedWriteCase{"null_data", "a b", 0},
                                           FailedWriteCase{"null_data_strict_form", "a%20b", 0},
                                           FailedWriteCase{"disk_full", "a b", 64 * 1024},
                                           FailedWriteCase{"disk_full_strict_form", "a%20b", 64 * 1024}),
                         [](const ::testing::TestParamInfo<FailedWriteCase>& info) { return info.param.title; });

TEST_F(ZFileStorageTest, RootFolderHandling) {
  file_test::writeFile(m_root / "doc", "kept");
  EXPECT_EQ(m_storage->setRootFolder(zString(m_root.c_str()).get()), 0);
  EXPECT_EQ(file_test::readFile(m_root / "doc"), "kept");

  // Nothing but setRootFolder makes the folder: writes into a missing one fail.
  std::filesystem::remove_all(m_root);
  EXPECT_NE(m_storage->writeData(bytes("x").get(), zString("doc").get()), 0);
  EXPECT_FALSE(std::filesystem::exists(m_root));

  ZSmartPtr<ZFileStorage> unset = ZFileStorage::create();
  EXPECT_EQ(unset->rootFolder(), nullptr);
  EXPECT_EQ(unset->writeData(bytes("x").get(), zString("doc").get()), -5);

  // A file where the folder should be cannot become the folder.
  file_test::writeFile(m_folder.path("plain"), "file");
  EXPECT_NE(unset->setRootFolder(zString(m_folder.path("plain").c_str()).get()), 0);
}

}  // namespace
