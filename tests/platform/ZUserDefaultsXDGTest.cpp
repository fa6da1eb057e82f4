// The user defaults file: values kept across objects, the folder's and file's
// modes, a damaged file left alone, and concurrent first writers that all end
// up with the one value stored.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZString.h"
#include "foundation/ZSystemDirectoriesXDG.h"
#include "platform/Foundation/ZUserDefaultsXDG.h"
#include "tests/foundation/TemporaryFolder.h"

namespace {

using namespace file_test;

class ZUserDefaultsXDGTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_folder.valid()); }

  std::string folder() const { return m_folder.path("config/defaults"); }
  std::string file() const { return folder() + "/" + ZUserDefaultsXDG::kFileName; }
  ZSmartPtr<ZUserDefaultsXDG> open() const { return ZUserDefaultsXDG::createWithFolder(str(folder()).get()); }

  std::string stringFor(ZUserDefaults* defaults, const char* key) {
    ZSmartPtr<ZString> value = zCast<ZString>(defaults->objectForKey(str(key).get()));
    return textOf(value.get());
  }

  TemporaryFolder m_folder;
};

TEST_F(ZUserDefaultsXDGTest, TheSharedStoreIsTheLinuxOne) {
  ZSmartPtr<ZUserDefaults> shared = ZUserDefaults::shared();
  ASSERT_TRUE(shared);
  EXPECT_STREQ(shared->className(), "ZUserDefaultsXDG");
  EXPECT_EQ(ZUserDefaults::shared().get(), shared.get());
}

TEST_F(ZUserDefaultsXDGTest, AValueAddedIsKeptAndTheFirstOneStays) {
  ZSmartPtr<ZUserDefaultsXDG> defaults = open();
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->objectForKey(str("name").get()));
  EXPECT_FALSE(exists(folder())) << "reading makes nothing";

  ZSmartPtr<ZObject> stored;
  ASSERT_EQ(defaults->addObjectIfAbsent(str("first").get(), str("name").get(), &stored), 0);
  EXPECT_EQ(textOf(zCast<ZString>(stored).get()), "first");
  ASSERT_EQ(defaults->addObjectIfAbsent(str("second").get(), str("name").get(), &stored), 0);
  EXPECT_EQ(textOf(zCast<ZString>(stored).get()), "first");
  ASSERT_EQ(defaults->addObjectIfAbsent(ZNumber::numberWithInt(7).get(), str("count").get(), nullptr), 0);

  // Another object over the same folder, as after a restart.
  ZSmartPtr<ZUserDefaultsXDG> again = open();
  EXPECT_EQ(stringFor(again.get(), "name"), "first");
  ZSmartPtr<ZNumber> count = zCast<ZNumber>(again->objectForKey(str("count").get()));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->intValue(), 7);
}

TEST_F(ZUserDefaultsXDGTest, TheFolderAndTheFileArePrivate) {
  ASSERT_EQ(open()->addObjectIfAbsent(str("v").get(), str("k").get(), nullptr), 0);
  EXPECT_EQ(modeOf(folder()) & 07777, 0700u);
  EXPECT_EQ(modeOf(file()) & 07777, 0600u);
  // Nothing but the file: the temporary file was renamed over it.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(ZUserDefaultsXDGTest, NullArgumentsAreRefused) {
  ZSmartPtr<ZUserDefaultsXDG> defaults = open();
  EXPECT_EQ(defaults->addObjectIfAbsent(nullptr, str("k").get(), nullptr), -5);
  EXPECT_EQ(defaults->addObjectIfAbsent(str("v").get(), nullptr, nullptr), -5);
  EXPECT_FALSE(defaults->objectForKey(nullptr));
  EXPECT_FALSE(ZUserDefaultsXDG::createWithFolder(nullptr));
}

TEST_F(ZUserDefaultsXDGTest, AFileThatIsNoDictionaryIsLeftAsItIs) {
  ZSmartPtr<ZMutableData> array = ZPropertyListWriter::dataWithObject(str("not a dictionary").get());
  ASSERT_TRUE(array);
  const std::string notADictionary(reinterpret_cast<const char*>(array->bytes()), array->length());
  const std::string cases[] = {"garbage that is no property list", "bplist00", notADictionary};
  for (const std::string& contents : cases) {
    std::filesystem::create_directories(folder());
    writeFile(file(), contents);
    ZSmartPtr<ZUserDefaultsXDG> defaults = open();
    EXPECT_FALSE(defaults->objectForKey(str("k").get()));
    ZSmartPtr<ZObject> stored;
    EXPECT_NE(defaults->addObjectIfAbsent(str("v").get(), str("k").get(), &stored), 0);
    EXPECT_FALSE(stored);
    EXPECT_EQ(readFile(file()), contents) << "a damaged file is never written over";
  }
}

TEST_F(ZUserDefaultsXDGTest, AFolderThatCannotBeMadeFails) {
  writeFile(m_folder.path("config"), "a file in the way");
  EXPECT_NE(open()->addObjectIfAbsent(str("v").get(), str("k").get(), nullptr), 0);
}

TEST_F(ZUserDefaultsXDGTest, ConcurrentWritersLoseNothingAndAgreeOnOneValue) {
  constexpr int kThreads = 8;
  std::vector<std::string> seen(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      // Each with its own object, so only the folder's lock keeps them apart.
      ZSmartPtr<ZUserDefaultsXDG> defaults = open();
      const std::string own = "t" + std::to_string(thread);
      if (defaults->addObjectIfAbsent(str(own).get(), str(own).get(), nullptr) != 0) ++failures;
      ZSmartPtr<ZObject> stored;
      if (defaults->addObjectIfAbsent(str(own).get(), str("shared").get(), &stored) != 0) ++failures;
      seen[thread] = textOf(zCast<ZString>(stored).get());
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  ZSmartPtr<ZUserDefaultsXDG> defaults = open();
  for (int thread = 0; thread < kThreads; ++thread) {
    const std::string own = "t" + std::to_string(thread);
    EXPECT_EQ(stringFor(defaults.get(), own.c_str()), own);
    EXPECT_EQ(seen[thread], stringFor(defaults.get(), "shared"));
  }
}

TEST_F(ZUserDefaultsXDGTest, TheDefaultFolderIsThePreferencesFolder) {
  ZSystemDirectoriesXDG::setRootDirectory(str(m_folder.path()).get());
  ZSmartPtr<ZUserDefaults> defaults = ZUserDefaults::shared();
  EXPECT_EQ(defaults->addObjectIfAbsent(str("v").get(), str("k").get(), nullptr), 0);
  ZSystemDirectoriesXDG::setRootDirectory(nullptr);
  EXPECT_TRUE(exists(m_folder.path("Preferences/") + ZUserDefaultsXDG::kFileName));
}

}  // namespace
