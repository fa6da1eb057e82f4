#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TemporaryFolder.h"
#include "foundation/MRunLoopSource.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZError.h"
#include "foundation/ZFileHandle.h"
#include "foundation/ZFileManager.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"

namespace {

using namespace file_test;

std::string bytesOf(const ZData* data) {
  return data->length() ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : std::string();
}

ZSmartPtr<ZData> dataOf(const std::string& text) { return ZData::createWithBytes(text.data(), text.size()); }

std::set<std::string> namesOf(const ZArray* names) {
  std::set<std::string> result;
  for (uint64_t i = 0; i < names->count(); ++i) result.insert(textOf(names->objectAtIndexAs<ZString>(i).get()));
  return result;
}

std::set<std::string> listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string linkTarget(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::read_symlink(path, ignored).string();
}

// Runs the body in a child process as the unprivileged user "nobody" (when
// the tests run as root, which ignores permissions) and gives back its code.
int32_t asUnprivileged(const std::function<int32_t()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    ::close(channel[0]);
    int32_t result = 1;
    if (geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0)) result = body();
    (void)!::write(channel[1], &result, sizeof result);
    _exit(0);
  }
  ::close(channel[1]);
  int32_t result = 1;
  if (::read(channel[0], &result, sizeof result) != sizeof result) result = 1;
  ::close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

class ZFileManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.valid());
    m_manager = ZFileManager::defaultManager();
    ASSERT_TRUE(m_manager);
    m_umask = umask(022);
  }
  void TearDown() override { umask(m_umask); }

  std::string path(const std::string& name) const { return m_folder.path(name); }
  ZSmartPtr<ZString> zpath(const std::string& name) const { return str(m_folder.path(name)); }

  TemporaryFolder m_folder;
  ZSmartPtr<ZFileManager> m_manager;
  mode_t m_umask = 022;
};

// --- The registry.

TEST_F(ZFileManagerTest, DefaultManagerIsOneSharedPosixInstance) {
  EXPECT_STREQ(m_manager->className(), "ZFileManagerPosix");
  EXPECT_EQ(ZFileManager::defaultManager().get(), m_manager.get());
  EXPECT_EQ(zCastBorrowed<ZFileManager>(m_manager.get()), m_manager.get());
}

TEST_F(ZFileManagerTest, HandlesAndEnumeratorsAreRegisteredByTheirInterfaceNames) {
  ZSmartPtr<ZClassFactory> registry = ZClassFactory::shared();
  ZSmartPtr<ZFileHandle> handle = registry->createInstanceOf<ZFileHandle>();
  ASSERT_TRUE(handle);
  EXPECT_STREQ(handle->className(), "ZFileHandlePosix");
  EXPECT_EQ(handle->fileDescriptor(), -1);
  ZSmartPtr<ZDirectoryEnumerator> enumerator = registry->createInstanceOf<ZDirectoryEnumerator>();
  ASSERT_TRUE(enumerator);
  EXPECT_STREQ(enumerator->className(), "ZDirectoryEnumeratorPosix");
  EXPECT_FALSE(enumerator->nextObject());
}

// --- Whole files.

TEST_F(ZFileManagerTest, WholeFileRoundTrip) {
  const std::string contents("binary\0bytes\n", 13);
  EXPECT_EQ(m_manager->createFileAtPath(zpath("f").get(), dataOf(contents).get()), 0);
  EXPECT_EQ(readFile(path("f")), contents);
  EXPECT_EQ(modeOf(path("f")) & 0777, 0644u);
  ZSmartPtr<ZData> read = m_manager->contentsAtPath(zpath("f").get());
  ASSERT_TRUE(read);
  EXPECT_EQ(bytesOf(read.get()), contents);

  // Writing again truncates.
  EXPECT_EQ(m_manager->createFileAtPath(zpath("f").get(), dataOf("x").get()), 0);
  EXPECT_EQ(readFile(path("f")), "x");
}

TEST_F(ZFileManagerTest, WholeFileEdgeCases) {
  writeFile(path("empty"), "");
  ZSmartPtr<ZData> empty = m_manager->contentsAtPath(zpath("empty").get());
  ASSERT_TRUE(empty) << "an empty file is an empty data, not a failure";
  EXPECT_EQ(empty->length(), 0u);

  EXPECT_FALSE(m_manager->contentsAtPath(zpath("missing").get()));
  EXPECT_FALSE(m_manager->contentsAtPath(nullptr));
  EXPECT_EQ(m_manager->createFileAtPath(zpath("f").get(), nullptr), -1);
  EXPECT_FALSE(exists(path("f")));
  EXPECT_EQ(m_manager->createFileAtPath(zpath("no/such/folder/f").get(), dataOf("x").get()), -1);
  EXPECT_EQ(m_manager->createFileAtPath(zpath("empty").get(), dataOf("").get()), 0);
}

TEST_F(ZFileManagerTest, ReplacingAFileKeepsTheOldOneUntilTheNewOneIsWhole) {
  writeFile(path("f"), "old");
  EXPECT_EQ(m_manager->replaceFileAtPath(zpath("f").get(), dataOf("new").get(), zpath("f.new").get()), 0);
  EXPECT_EQ(readFile(path("f")), "new");
  EXPECT_FALSE(exists(path("f.new")));

  // No data, and a temporary path that cannot be written: the file stays and
  // nothing is left behind.
  EXPECT_EQ(m_manager->replaceFileAtPath(zpath("f").get(), nullptr, zpath("f.new").get()), -1);
  EXPECT_NE(m_manager->replaceFileAtPath(zpath("f").get(), dataOf("x").get(), zpath("no/such/f.new").get()), 0);
  EXPECT_EQ(readFile(path("f")), "new");
  EXPECT_FALSE(exists(path("f.new")));

  // A rename that fails (a folder in the way) removes the written copy.
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  writeFile(path("folder/inside"), "x");
  EXPECT_NE(m_manager->replaceFileAtPath(zpath("folder").get(), dataOf("x").get(), zpath("f.new").get()), 0);
  EXPECT_FALSE(exists(path("f.new")));
}

TEST_F(ZFileManagerTest, DataWithContentsOfFileReadsInPieces) {
  // Around the 2048-byte pieces: none, less than one, exactly two, a part of a third.
  for (const size_t size : {0u, 100u, 4096u, 5000u}) {
    std::string contents(size, '\0');
    for (size_t i = 0; i < size; ++i) contents[i] = static_cast<char>(i * 7);
    writeFile(path("f"), contents);
    ZSmartPtr<ZData> data = ZData::createWithContentsOfFile(zpath("f").get());
    ASSERT_TRUE(data) << size;
    EXPECT_EQ(bytesOf(data.get()), contents) << size;
  }
  EXPECT_FALSE(ZData::createWithContentsOfFile(zpath("missing").get()));
  // A folder opens but cannot be read.
  EXPECT_FALSE(ZData::createWithContentsOfFile(str(m_folder.path()).get()));
  // A file whose size says nothing about its contents.
  ZSmartPtr<ZData> status = ZData::createWithContentsOfFile(str("/proc/self/status").get());
  ASSERT_TRUE(status);
  EXPECT_NE(bytesOf(status.get()).find("Pid:"), std::string::npos);
}

// --- Directories.

TEST_F(ZFileManagerTest, CreateDirectory) {
  ZSmartPtr<ZDictionary> mode0700 =
      ZDictionary::createWithObjectForKey(ZNumber::numberWithInt(0700).get(), kZFilePosixPermissions);
  ZSmartPtr<ZDictionary> mode0750 =
      ZDictionary::createWithObjectForKey(ZNumber::numberWithInt(0750).get(), kZFilePosixPermissions);
  writeFile(path("file"), "x");
  struct Case {
    std::string name;
    bool intermediates;
    const ZDictionary* attributes;
    int32_t expected;
  };
  const Case cases[] = {
      {"plain", false, nullptr, 0},       {"private", false, mode0700.get(), 0},
      {"plain", false, nullptr, -503},    {"missing/child", false, nullptr, -506},
      {"a/b/c", true, mode0750.get(), 0}, {"a/b/c", true, nullptr, 0},
      {"a/b", true, nullptr, 0},          {"file/child", true, nullptr, -1},
      {"file/child", false, nullptr, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(m_manager->createDirectoryAtPath(zpath(c.name).get(), c.intermediates, c.attributes), c.expected)
        << c.name;
  EXPECT_EQ(modeOf(path("plain")) & 07777, 0755u);
  EXPECT_EQ(modeOf(path("private")) & 07777, 0700u);
  // Intermediate folders get the mode asked for too, not 0777.
  EXPECT_EQ(modeOf(path("a")) & 07777, 0750u);
  EXPECT_EQ(modeOf(path("a/b")) & 07777, 0750u);
  EXPECT_EQ(modeOf(path("a/b/c")) & 07777, 0750u);

  EXPECT_EQ(m_manager->createDirectoryAtPath(str("").get(), true, nullptr), -5);
  EXPECT_EQ(m_manager->createDirectoryAtPath(nullptr, true, nullptr), -5);
  // A path with doubled slashes and a trailing one.
  EXPECT_EQ(m_manager->createDirectoryAtPath(str(path("x//y/")).get(), true, nullptr), 0);
  EXPECT_TRUE(std::filesystem::is_directory(path("x/y")));
}

TEST_F(ZFileManagerTest, IntermediatesStayUsableWhateverTheFinalMode) {
  ZSmartPtr<ZDictionary> readOnly =
      ZDictionary::createWithObjectForKey(ZNumber::numberWithInt(0500).get(), kZFilePosixPermissions);
  chmod(m_folder.path().c_str(), 0777);
  const int32_t result = asUnprivileged(
      [&] { return m_manager->createDirectoryAtPath(zpath("ro/sub/leaf").get(), true, readOnly.get()); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(modeOf(path("ro")) & 07777, 0700u);
  EXPECT_EQ(modeOf(path("ro/sub")) & 07777, 0700u);
  EXPECT_EQ(modeOf(path("ro/sub/leaf")) & 07777, 0500u);
}

TEST_F(ZFileManagerTest, ExistenceAndLinks) {
  writeFile(path("file"), "x");
  std::filesystem::create_directory(path("dir"));
  symlink(path("dir").c_str(), path("dirlink").c_str());
  symlink(path("gone").c_str(), path("dangling").c_str());
  struct Case {
    std::string name;
    bool followed;
    bool followedIsDirectory;
    bool item;
    bool itemIsDirectory;
    bool link;
  };
  const Case cases[] = {
      {"file", true, false, true, false, false},      {"dir", true, true, true, true, false},
      {"dirlink", true, true, true, false, true},     {"dangling", false, false, true, false, true},
      {"missing", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    bool isDirectory = !c.followedIsDirectory;
    EXPECT_EQ(m_manager->fileExistsAtPath(zpath(c.name).get(), &isDirectory), c.followed) << c.name;
    if (c.followed) {
      EXPECT_EQ(isDirectory, c.followedIsDirectory) << c.name;
    }
    isDirectory = !c.itemIsDirectory;
    EXPECT_EQ(m_manager->itemExistsAtPath(zpath(c.name).get(), false, &isDirectory), c.item) << c.name;
    if (c.item) {
      EXPECT_EQ(isDirectory, c.itemIsDirectory) << c.name;
    }
    EXPECT_EQ(m_manager->isSymbolicLinkAtPath(zpath(c.name).get()), c.link) << c.name;
  }
  EXPECT_TRUE(m_manager->fileExistsAtPath(zpath("file").get(), nullptr));
  EXPECT_FALSE(m_manager->fileExistsAtPath(nullptr, nullptr));
  EXPECT_FALSE(m_manager->isSymbolicLinkAtPath(str("").get()));
  EXPECT_FALSE(m_manager->isSymbolicLinkAtPath(nullptr));
}

TEST_F(ZFileManagerTest, SymbolicLinks) {
  EXPECT_EQ(m_manager->createSymbolicLinkAtPath(zpath("link").get(), str("target/file").get()), 0);
  EXPECT_EQ(linkTarget(path("link")), "target/file");
  ZSmartPtr<ZString> target;
  EXPECT_EQ(m_manager->destinationOfSymbolicLinkAtPath(zpath("link").get(), &target), 0);
  EXPECT_EQ(textOf(target.get()), "target/file");

  // A target longer than 1024 bytes comes back whole.
  std::string longTarget;
  while (longTarget.size() < 1500) longTarget += "folder/";
  EXPECT_EQ(m_manager->createSymbolicLinkAtPath(zpath("long").get(), str(longTarget).get()), 0);
  EXPECT_EQ(m_manager->destinationOfSymbolicLinkAtPath(zpath("long").get(), &target), 0);
  EXPECT_EQ(textOf(target.get()), longTarget);

  EXPECT_EQ(m_manager->createSymbolicLinkAtPath(zpath("link").get(), str("elsewhere").get()), -503);
  EXPECT_EQ(m_manager->createSymbolicLinkAtPath(zpath("x").get(), str("").get()), -5);
  EXPECT_EQ(m_manager->createSymbolicLinkAtPath(zpath("x").get(), nullptr), -5);
  EXPECT_EQ(m_manager->createSymbolicLinkAtPath(str("").get(), str("t").get()), -5);
  writeFile(path("file"), "x");
  EXPECT_EQ(m_manager->destinationOfSymbolicLinkAtPath(zpath("file").get(), &target), -1);
  EXPECT_EQ(m_manager->destinationOfSymbolicLinkAtPath(zpath("missing").get(), &target), -506);
  EXPECT_EQ(m_manager->destinationOfSymbolicLinkAtPath(str("").get(), &target), -1);
}

// --- Attributes.

TEST_F(ZFileManagerTest, AttributesOfItems) {
  writeFile(path("file"), "12345");
  chmod(path("file").c_str(), 0640);
  std::filesystem::create_directory(path("dir"));
  symlink("file", path("link").c_str());
  mkfifo(path("fifo").c_str(), 0600);
  struct Case {
    std::string name;
    ZString* type;
    mode_t mode;
  };
  const Case cases[] = {
      {"file", kZFileManagerFileTypeRegular, S_IFREG | 0640},
      {"dir", kZFileManagerFileTypeDirectory, S_IFDIR | 0755},
      {"link", kZFileManagerFileTypeSymbolicLink, S_IFLNK | 0777},
      {"fifo", kZFileManagerFileTypeFIFO, S_IFIFO | 0600},
  };
  const double now = zSecondsSince1970();
  for (const Case& c : cases) {
    ZSmartPtr<ZMutableDictionary> attributes = m_manager->attributesOfItemAtPath(zpath(c.name).get(), nullptr);
    ASSERT_TRUE(attributes) << c.name;
    EXPECT_EQ(textOf(attributes->stringForKey(kZFileManagerFileType).get()), textOf(c.type)) << c.name;
    EXPECT_EQ(attributes->intForKey(kZFilePosixPermissions), static_cast<int32_t>(c.mode)) << c.name;
    EXPECT_EQ(attributes->objectForKeyAs<ZNumber>(kZFileOwnerAccountID)->unsignedIntValue(), geteuid());
    EXPECT_EQ(attributes->objectForKeyAs<ZNumber>(kZFileGroupOwnerAccountID)->unsignedIntValue(), getegid());
    ZSmartPtr<ZDate> modified = attributes->objectForKeyAs<ZDate>(kZFileManagerFileModificationDate);
    ZSmartPtr<ZDate> changed = attributes->objectForKeyAs<ZDate>(kZFileManagerAttributeModificationDate);
    ASSERT_TRUE(modified && changed);
    EXPECT_NEAR(modified->secondsSince1970(), now, 60);
    EXPECT_NEAR(changed->secondsSince1970(), now, 60);
    // The birth time, where the file system keeps one.
    if (ZSmartPtr<ZDate> created = attributes->objectForKeyAs<ZDate>(kZFileManagerFileCreationDate)) {
      EXPECT_NEAR(created->secondsSince1970(), now, 60);
    }
  }
  ZSmartPtr<ZMutableDictionary> file = m_manager->attributesOfItemAtPath(zpath("file").get(), nullptr);
  EXPECT_EQ(file->longLongForKey(kZFileManagerFileSize), 5);
  ZSmartPtr<ZMutableDictionary> link = m_manager->attributesOfItemAtPath(zpath("link").get(), nullptr);
  EXPECT_EQ(link->longLongForKey(kZFileManagerFileSize), 4) << "a link describes itself";
}

TEST_F(ZFileManagerTest, AttributesOfMissingItemGiveAnError) {
  ZSmartPtr<ZError> error;
  EXPECT_FALSE(m_manager->attributesOfItemAtPath(zpath("missing").get(), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), -506);
  EXPECT_FALSE(m_manager->attributesOfItemAtPath(zpath("missing").get(), nullptr));
}

TEST_F(ZFileManagerTest, SetAttributes) {
  writeFile(path("file"), "x");
  const ZSmartPtr<ZDate> date = ZDate::createWithSecondsSince1970(1500000000.25);
  ZSmartPtr<ZMutableDictionary> attributes = ZMutableDictionary::create();
  attributes->setObjectForKey(ZNumber::numberWithInt(S_IFREG | 0604), kZFilePosixPermissions);
  attributes->setObjectForKey(date, kZFileManagerFileModificationDate);
  attributes->setObjectForKey(ZNumber::numberWithUnsignedInt(geteuid()), kZFileOwnerAccountID);
  attributes->setObjectForKey(ZNumber::numberWithUnsignedInt(getegid()), kZFileGroupOwnerAccountID);
  // What Linux cannot set is logged and does not fail the call.
  attributes->setObjectForKey(date, kZFileManagerFileCreationDate);
  attributes->setObjectForKey(date, kZFileManagerAttributeModificationDate);
  attributes->setObjectForKey(ZNumber::trueNumber(), kZFileManagerHidden);
  attributes->setObjectForKey(str("x"), str("someUnknownKey"));
  EXPECT_EQ(m_manager->setAttributesOfItemAtPath(attributes.get(), zpath("file").get()), 0);

  struct stat status;
  ASSERT_EQ(stat(path("file").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  EXPECT_EQ(status.st_mtim.tv_sec, 1500000000);
  EXPECT_NEAR(status.st_mtim.tv_nsec, 250000000, 1000);
  ZSmartPtr<ZMutableDictionary> read = m_manager->attributesOfItemAtPath(zpath("file").get(), nullptr);
  EXPECT_NEAR(read->objectForKeyAs<ZDate>(kZFileManagerFileModificationDate)->secondsSince1970(), 1500000000.25, 1e-6);

  EXPECT_EQ(m_manager->setAttributesOfItemAtPath(nullptr, zpath("file").get()), -1);
  EXPECT_EQ(m_manager->setAttributesOfItemAtPath(attributes.get(), nullptr), -1);
}

TEST_F(ZFileManagerTest, SetAttributesStopsAtAValueOfTheWrongKind) {
  writeFile(path("file"), "x");
  ZSmartPtr<ZDictionary> noValue = ZDictionary::createWithObjectForKey(str("name").get(), str("key").get());
  struct Case {
    const char* what;
    ZSmartPtr<ZObject> value;
    ZString* key;
  };
  const Case cases[] = {
      {"permissions as text", str("0644"), kZFilePosixPermissions},
      {"owner as text", str("0"), kZFileOwnerAccountID},
      {"date as number", ZNumber::numberWithInt(5), kZFileManagerFileModificationDate},
      {"creation date as text", str("now"), kZFileManagerFileCreationDate},
      {"attribute as text", str("x"), kZFileManagerMacOSXExtendedAttribute},
      {"attribute without value", noValue, kZFileManagerMacOSXExtendedAttribute},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZDictionary> attributes = ZDictionary::createWithObjectForKey(c.value.get(), c.key);
    EXPECT_EQ(m_manager->setAttributesOfItemAtPath(attributes.get(), zpath("file").get()), -5) << c.what;
  }
}

TEST_F(ZFileManagerTest, FailedOwnerChangeIsReportedAndTheWalkGoesOn) {
  writeFile(path("file"), "x");
  chmod(m_folder.path().c_str(), 0777);
  chown(path("file").c_str(), 65534, 65534);
  ZSmartPtr<ZMutableDictionary> attributes = ZMutableDictionary::create();
  attributes->setObjectForKey(ZNumber::numberWithInt(0), kZFileOwnerAccountID);
  attributes->setObjectForKey(ZNumber::numberWithInt(0600), kZFilePosixPermissions);
  attributes->setObjectForKey(str("x"), str("unknown"));
  const int32_t result =
      asUnprivileged([&] { return m_manager->setAttributesOfItemAtPath(attributes.get(), zpath("file").get()); });
  EXPECT_EQ(result, -8);
  EXPECT_EQ(modeOf(path("file")) & 07777, 0600u);
}

TEST_F(ZFileManagerTest, ExtendedAttributeIsStoredInTheUserNamespace) {
  writeFile(path("file"), "x");
  if (setxattr(path("file").c_str(), "user.probe", "1", 1, 0) != 0) GTEST_SKIP() << "no user attributes here";
  ZSmartPtr<ZDictionary> entry = ZDictionary::createWithObjectsAndKeys(str("com.apple.progress.fractionCompleted"),
                                                                       str("key"), str("0.50"), str("value"));
  ZSmartPtr<ZDictionary> attributes =
      ZDictionary::createWithObjectForKey(entry.get(), kZFileManagerMacOSXExtendedAttribute);
  EXPECT_EQ(m_manager->setAttributesOfItemAtPath(attributes.get(), zpath("file").get()), 0);
  char value[16] = {};
  EXPECT_EQ(getxattr(path("file").c_str(), "user.com.apple.progress.fractionCompleted", value, sizeof value), 4);
  EXPECT_STREQ(value, "0.50");

  // A name that already has a namespace keeps it.
  entry = ZDictionary::createWithObjectsAndKeys(str("user.plain"), str("key"), str("v"), str("value"));
  attributes = ZDictionary::createWithObjectForKey(entry.get(), kZFileManagerMacOSXExtendedAttribute);
  EXPECT_EQ(m_manager->setAttributesOfItemAtPath(attributes.get(), zpath("file").get()), 0);
  EXPECT_EQ(getxattr(path("file").c_str(), "user.plain", value, sizeof value), 1);
}

// --- Removal.

TEST_F(ZFileManagerTest, RemovesATreeWithLinksWithoutFollowingThem) {
  // Outside the tree: what its links point at must survive.
  std::filesystem::create_directories(path("outside/deep"));
  writeFile(path("outside/keep"), "keep");
  writeFile(path("outside/deep/keep"), "keep");

  std::filesystem::create_directories(path("tree/a/b/c"));
  writeFile(path("tree/file"), "x");
  writeFile(path("tree/a/b/c/file"), "x");
  std::filesystem::create_directory(path("tree/empty"));
  symlink(path("outside").c_str(), path("tree/a/to-outside-folder").c_str());
  symlink(path("outside/keep").c_str(), path("tree/a/b/to-outside-file").c_str());
  symlink("..", path("tree/a/b/cycle").c_str());
  symlink("nowhere", path("tree/dangling").c_str());
  mkfifo(path("tree/a/fifo").c_str(), 0600);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = path("tree/a/b/socket");
  if (socketPath.size() < sizeof address.sun_path) {
    std::strcpy(address.sun_path, socketPath.c_str());
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ::close(listener);

  EXPECT_EQ(m_manager->removeItemAtPath(zpath("tree").get()), 0);
  EXPECT_FALSE(exists(path("tree")));
  EXPECT_EQ(readFile(path("outside/keep")), "keep");
  EXPECT_EQ(readFile(path("outside/deep/keep")), "keep");
}

TEST_F(ZFileManagerTest, RemovesLinksThemselves) {
  std::filesystem::create_directory(path("dir"));
  writeFile(path("dir/file"), "x");
  symlink(path("dir").c_str(), path("dirlink").c_str());
  symlink("nowhere", path("dangling").c_str());

  EXPECT_EQ(m_manager->removeItemAtPath(zpath("dirlink").get()), 0);
  EXPECT_FALSE(exists(path("dirlink")));
  EXPECT_EQ(readFile(path("dir/file")), "x");
  // A link whose target is gone is still there to be removed.
  EXPECT_EQ(m_manager->removeItemAtPath(zpath("dangling").get()), 0);
  EXPECT_FALSE(exists(path("dangling")));
}

TEST_F(ZFileManagerTest, RemoveEdgeCases) {
  writeFile(path("file"), "x");
  EXPECT_EQ(m_manager->removeItemAtPath(zpath("file").get()), 0);
  EXPECT_FALSE(exists(path("file")));
  EXPECT_EQ(m_manager->removeItemAtPath(zpath("file").get()), -506);
  EXPECT_EQ(m_manager->removeItemAtPath(str("").get()), -5);
  EXPECT_EQ(m_manager->removeItemAtPath(nullptr), -5);
}

TEST_F(ZFileManagerTest, RemovalReportsAFolderItCannotRead) {
  std::filesystem::create_directories(path("tree/closed"));
  writeFile(path("tree/closed/file"), "x");
  writeFile(path("tree/file"), "x");
  chmod(m_folder.path().c_str(), 0777);
  for (const char* folder : {"tree", "tree/closed"}) chown(path(folder).c_str(), 65534, 65534);
  chown(path("tree/file").c_str(), 65534, 65534);
  chmod(path("tree/closed").c_str(), 0);
  const int32_t result = asUnprivileged([&] { return m_manager->removeItemAtPath(zpath("tree").get()); });
  EXPECT_LT(result, 0);
  // What could be removed is gone; the closed folder stays with its file.
  EXPECT_FALSE(exists(path("tree/file")));
  EXPECT_TRUE(exists(path("tree/closed")));

  // A closed folder given as the path.
  const int32_t closed = asUnprivileged([&] { return m_manager->removeItemAtPath(zpath("tree/closed").get()); });
  EXPECT_EQ(closed, -8);
}

// --- Listing and enumerating.

TEST_F(ZFileManagerTest, ContentsOfDirectory) {
  writeFile(path("a"), "");
  writeFile(path(".hidden"), "");
  std::filesystem::create_directory(path("sub"));
  symlink("a", path("link").c_str());
  ZSmartPtr<ZMutableArray> names = m_manager->contentsOfDirectoryAtPath(str(m_folder.path()).get(), nullptr);
  ASSERT_TRUE(names);
  EXPECT_EQ(namesOf(names.get()), (std::set<std::string>{"a", ".hidden", "sub", "link"}));

  ZSmartPtr<ZError> error;
  EXPECT_FALSE(m_manager->contentsOfDirectoryAtPath(zpath("missing").get(), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), -506);
  error = nullptr;
  EXPECT_FALSE(m_manager->contentsOfDirectoryAtPath(zpath("a").get(), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), -1);
}

TEST_F(ZFileManagerTest, NamesThatAreNotTextAreSkipped) {
  writeFile(path("good"), "");
  writeFile(path("bad\xff\xfe"), "");
  ZSmartPtr<ZMutableArray> names = m_manager->contentsOfDirectoryAtPath(str(m_folder.path()).get(), nullptr);
  ASSERT_TRUE(names);
  EXPECT_EQ(namesOf(names.get()), (std::set<std::string>{"good"}));
  ZSmartPtr<ZDirectoryEnumerator> enumerator = m_manager->enumeratorAtPath(str(m_folder.path()).get());
  ASSERT_TRUE(enumerator);
  ZSmartPtr<ZObject> first = enumerator->nextObject();
  EXPECT_EQ(textOf(zCastBorrowed<ZString>(first.get())), "good");
  EXPECT_FALSE(enumerator->nextObject());
}

TEST_F(ZFileManagerTest, EnumeratorDescribesEachEntry) {
  writeFile(path("file"), "12345");
  std::filesystem::create_directory(path("dir"));
  symlink("file", path("link").c_str());
  mkfifo(path("fifo").c_str(), 0600);
  ZSmartPtr<ZDirectoryEnumerator> enumerator = m_manager->enumeratorAtPath(str(m_folder.path()).get());
  ASSERT_TRUE(enumerator);
  struct Seen {
    std::string type;
    int64_t size;
  };
  std::map<std::string, Seen> seen;
  while (ZSmartPtr<ZObject> object = enumerator->nextObject()) {
    ZString* name = zCastBorrowed<ZString>(object.get());
    ASSERT_TRUE(name);
    seen[textOf(name)] = {textOf(enumerator->fileType()), enumerator->fileSize()};
    ZSmartPtr<ZDictionary> attributes = enumerator->fileAttributes();
    ASSERT_TRUE(attributes);
    EXPECT_EQ(textOf(attributes->stringForKey(kZFileManagerFileType).get()), textOf(enumerator->fileType()));
    EXPECT_EQ(attributes->longLongForKey(kZFileManagerFileSize), enumerator->fileSize());
    // Asked again, the same answers from the cache.
    EXPECT_EQ(enumerator->fileAttributes().get(), attributes.get());
  }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen["file"].type, "kZFileManagerFileTypeRegular");
  EXPECT_EQ(seen["file"].size, 5);
  EXPECT_EQ(seen["dir"].type, "kZFileManagerFileTypeDirectory");
  EXPECT_EQ(seen["link"].type, "kZFileManagerFileTypeSymbolicLink");
  EXPECT_EQ(seen["link"].size, 4);
  EXPECT_EQ(seen["fifo"].type, "kZFileManagerFileTypeFIFO");
  EXPECT_FALSE(enumerator->nextObject());

  EXPECT_FALSE(m_manager->enumeratorAtPath(zpath("missing").get()));
  ZSmartPtr<ZDirectoryEnumerator> none;
  EXPECT_EQ(m_manager->openEnumeratorAtPath(zpath("missing").get(), &none), -506);
  EXPECT_FALSE(none);
}

// --- Copying and moving.

TEST_F(ZFileManagerTest, CopiesATreeWithModesTimesLinksAndAttributes) {
  std::filesystem::create_directories(path("src/sub/empty"));
  writeFile(path("src/file"), std::string(100000, 'z'));
  writeFile(path("src/sub/inner"), "inner");
  chmod(path("src/file").c_str(), 0640);
  chmod(path("src/sub").c_str(), 0750);
  const timespec old[2] = {{1400000000, 0}, {1400000000, 500}};
  utimensat(AT_FDCWD, path("src/sub/inner").c_str(), old, 0);
  const bool attributes = setxattr(path("src/file").c_str(), "user.tag", "blue", 4, 0) == 0;
  symlink("sub/inner", path("src/relative").c_str());
  symlink("..", path("src/sub/cycle").c_str());
  symlink(path("src").c_str(), path("src/sub/absolute-cycle").c_str());
  mkfifo(path("src/fifo").c_str(), 0600);

  ASSERT_EQ(m_manager->copyItemAtPath(zpath("src").get(), zpath("dst").get()), 0);
  EXPECT_EQ(listing(path("dst")), (std::set<std::string>{"file", "sub", "relative", "fifo"}));
  EXPECT_EQ(listing(path("dst/sub")), (std::set<std::string>{"empty", "inner", "cycle", "absolute-cycle"}));
  EXPECT_EQ(readFile(path("dst/file")), std::string(100000, 'z'));
  EXPECT_EQ(readFile(path("dst/sub/inner")), "inner");
  EXPECT_EQ(modeOf(path("dst/file")) & 07777, 0640u);
  EXPECT_EQ(modeOf(path("dst/sub")) & 07777, 0750u);
  struct stat status;
  ASSERT_EQ(stat(path("dst/sub/inner").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1400000000);
  EXPECT_EQ(status.st_mtim.tv_nsec, 500);
  // Links are copied as links, cycles included, never followed.
  EXPECT_TRUE(S_ISLNK(modeOf(path("dst/relative"))));
  EXPECT_EQ(linkTarget(path("dst/relative")), "sub/inner");
  EXPECT_EQ(linkTarget(path("dst/sub/cycle")), "..");
  EXPECT_EQ(linkTarget(path("dst/sub/absolute-cycle")), path("src"));
  EXPECT_TRUE(S_ISFIFO(modeOf(path("dst/fifo"))));
  if (attributes) {
    char value[8] = {};
    EXPECT_EQ(getxattr(path("dst/file").c_str(), "user.tag", value, sizeof value), 4);
    EXPECT_STREQ(value, "blue");
  }
  // The source is untouched.
  EXPECT_EQ(readFile(path("src/file")), std::string(100000, 'z'));
}

TEST_F(ZFileManagerTest, CopyFollowsALinkGivenAsTheSource) {
  writeFile(path("file"), "contents");
  symlink("file", path("link").c_str());
  EXPECT_EQ(m_manager->copyItemAtPath(zpath("link").get(), zpath("copy").get()), 0);
  EXPECT_TRUE(S_ISREG(modeOf(path("copy"))));
  EXPECT_EQ(readFile(path("copy")), "contents");
}

TEST_F(ZFileManagerTest, CopyReplacesFilesAndMergesFolders) {
  std::filesystem::create_directories(path("src/sub"));
  writeFile(path("src/sub/file"), "new");
  std::filesystem::create_directories(path("dst/sub"));
  writeFile(path("dst/sub/file"), "old contents");
  writeFile(path("dst/sub/other"), "stays");
  // A link planted at the destination is replaced, never written through.
  writeFile(path("victim"), "victim");
  writeFile(path("src/planted"), "copied");
  symlink(path("victim").c_str(), path("dst/planted").c_str());

  EXPECT_EQ(m_manager->copyItemAtPath(zpath("src").get(), zpath("dst").get()), 0);
  EXPECT_EQ(readFile(path("dst/sub/file")), "new");
  EXPECT_EQ(readFile(path("dst/sub/other")), "stays");
  EXPECT_TRUE(S_ISREG(modeOf(path("dst/planted"))));
  EXPECT_EQ(readFile(path("dst/planted")), "copied");
  EXPECT_EQ(readFile(path("victim")), "victim");

  // A folder where a file should go stays, and the copy fails.
  std::filesystem::create_directory(path("folder"));
  EXPECT_EQ(m_manager->copyItemAtPath(zpath("victim").get(), zpath("folder").get()), -503);
  EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
}

TEST_F(ZFileManagerTest, CopyRefusesItselfAsTheDestination) {
  std::filesystem::create_directories(path("src/sub"));
  writeFile(path("src/file"), "x");
  symlink("src", path("alias").c_str());
  struct Case {
    std::string source;
    std::string destination;
  };
  const Case cases[] = {
      {"src", "src"}, {"src", "src/sub/copy"}, {"alias", "src/copy"}, {"src", "alias/copy"}, {"src/file", "src/file"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(m_manager->copyItemAtPath(zpath(c.source).get(), zpath(c.destination).get()), -5) << c.destination;
  EXPECT_EQ(listing(path("src")), (std::set<std::string>{"sub", "file"}));
  EXPECT_TRUE(listing(path("src/sub")).empty());
  EXPECT_EQ(readFile(path("src/file")), "x");

  EXPECT_EQ(m_manager->copyItemAtPath(zpath("missing").get(), zpath("x").get()), -506);
  EXPECT_EQ(m_manager->copyItemAtPath(str("").get(), zpath("x").get()), -5);
  EXPECT_EQ(m_manager->copyItemAtPath(zpath("src").get(), nullptr), -5);
}

TEST_F(ZFileManagerTest, Move) {
  writeFile(path("file"), "x");
  std::filesystem::create_directory(path("dir"));
  EXPECT_EQ(m_manager->moveItemAtPath(zpath("file").get(), zpath("dir/moved").get()), 0);
  EXPECT_FALSE(exists(path("file")));
  EXPECT_EQ(readFile(path("dir/moved")), "x");
  EXPECT_EQ(m_manager->moveItemAtPath(zpath("missing").get(), zpath("x").get()), -506);
  EXPECT_EQ(m_manager->moveItemAtPath(zpath("dir").get(), str("").get()), -5);
}

TEST_F(ZFileManagerTest, MoveBetweenFileSystems) {
  struct stat here;
  struct stat shared;
  if (stat(m_folder.path().c_str(), &here) != 0 || stat("/dev/shm", &shared) != 0 || here.st_dev == shared.st_dev)
    GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
  char pattern[] = "/dev/shm/calyra-move-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string other = pattern;
  std::filesystem::create_directories(path("tree/sub"));
  writeFile(path("tree/sub/file"), "moved");
  symlink("sub/file", path("tree/link").c_str());
  writeFile(other + "/existing", "old");
  writeFile(path("single"), "new");

  EXPECT_EQ(m_manager->moveItemAtPath(zpath("tree").get(), str(other + "/tree").get()), 0);
  EXPECT_FALSE(exists(path("tree")));
  EXPECT_EQ(readFile(other + "/tree/sub/file"), "moved");
  EXPECT_EQ(linkTarget(other + "/tree/link"), "sub/file");
  // A file replaces the one at the destination, as a rename would.
  EXPECT_EQ(m_manager->moveItemAtPath(zpath("single").get(), str(other + "/existing").get()), 0);
  EXPECT_EQ(readFile(other + "/existing"), "new");
  EXPECT_FALSE(exists(path("single")));
  // Nothing is left beside the destination.
  EXPECT_EQ(listing(other), (std::set<std::string>{"tree", "existing"}));
  std::filesystem::remove_all(other);
}

// --- File handles.

TEST_F(ZFileManagerTest, AppendingToAMissingFileCreatesNothing) {
  ZSmartPtr<ZFileHandle> handle;
  EXPECT_EQ(m_manager->openFileForAppending(zpath("missing").get(), &handle), -506);
  EXPECT_FALSE(handle);
  EXPECT_FALSE(exists(path("missing")));

  writeFile(path("log"), "one ");
  ASSERT_EQ(m_manager->openFileForAppending(zpath("log").get(), &handle), 0);
  handle->seek(0);
  int64_t count = 0;
  EXPECT_EQ(handle->write("two", 3, &count), 0);
  EXPECT_EQ(count, 3);
  handle = nullptr;
  EXPECT_EQ(readFile(path("log")), "one two");
}

TEST_F(ZFileManagerTest, OpenResults) {
  ZSmartPtr<ZFileHandle> handle;
  EXPECT_EQ(m_manager->openFileForReading(zpath("missing").get(), &handle), -506);
  EXPECT_FALSE(ZFileHandle::fileHandleForReading(zpath("missing").get()));
  EXPECT_EQ(m_manager->openFileForWriting(zpath("no/such/file").get(), &handle), -506);
  EXPECT_EQ(ZFileHandle::openForReading(nullptr, &handle), -5);
  EXPECT_FALSE(handle);

  ASSERT_EQ(m_manager->openFileForWriting(zpath("new").get(), &handle), 0);
  EXPECT_EQ(modeOf(path("new")) & 0777, 0644u);
  // The out slot's old handle is released for the new one.
  ZSmartPtr<ZFileHandle> first = handle;
  ASSERT_EQ(m_manager->openFileForReading(zpath("new").get(), &handle), 0);
  EXPECT_NE(handle.get(), first.get());
  EXPECT_EQ(first->retainCount(), 1);
  EXPECT_GE(fcntl(handle->fileDescriptor(), F_GETFD) & FD_CLOEXEC, 1) << "descriptors are not inherited";
}

TEST_F(ZFileManagerTest, ReadSeekAndReadToEnd) {
  writeFile(path("f"), "0123456789");
  ZSmartPtr<ZFileHandle> handle = ZFileHandle::fileHandleForReading(zpath("f").get());
  ASSERT_TRUE(handle);
  char buffer[16] = {};
  int64_t count = -7;
  EXPECT_EQ(handle->read(buffer, 4, &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(handle->position(), 4);

  ZSmartPtr<ZMutableData> rest = handle->readToEnd();
  ASSERT_TRUE(rest);
  EXPECT_EQ(bytesOf(rest.get()), "456789");
  EXPECT_EQ(handle->read(buffer, sizeof buffer, &count), -103);
  EXPECT_EQ(count, 0);
  // At the end there is nothing left: an empty data, not a failure.
  ZSmartPtr<ZMutableData> nothing = handle->readToEnd();
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->length(), 0u);

  EXPECT_EQ(handle->seekToEnd(), 10);
  EXPECT_EQ(handle->position(), 10);
  EXPECT_EQ(handle->seek(2), 0);
  EXPECT_EQ(handle->read(buffer, 1, &count), 0);
  EXPECT_EQ(buffer[0], '2');
  EXPECT_EQ(handle->seek(-1), -1);
  EXPECT_EQ(handle->write("x", 1, &count), -1) << "opened for reading";
  EXPECT_EQ(handle->synchronize(), 0);
}

TEST_F(ZFileManagerTest, ClosedHandle) {
  writeFile(path("f"), "abc");
  ZSmartPtr<ZFileHandle> handle = ZFileHandle::fileHandleForReading(zpath("f").get());
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->close(), 0);
  EXPECT_EQ(handle->fileDescriptor(), -1);
  char buffer[4];
  int64_t count = 0;
  EXPECT_EQ(handle->read(buffer, 1, &count), -1);
  EXPECT_EQ(handle->write("x", 1, &count), -1);
  EXPECT_EQ(handle->seekToEnd(), -1);
  EXPECT_EQ(handle->seek(0), -1);
  EXPECT_EQ(handle->position(), -1);
  EXPECT_EQ(handle->synchronize(), -1);
  EXPECT_FALSE(handle->readToEnd());
  EXPECT_EQ(handle->waitReadable(0.01), -120);
  EXPECT_EQ(handle->close(), -1);
}

TEST_F(ZFileManagerTest, AFailedCloseStillForgetsTheDescriptor) {
  writeFile(path("f"), "abc");
  ZSmartPtr<ZFileHandle> handle = ZFileHandle::fileHandleForReading(zpath("f").get());
  ASSERT_TRUE(handle);
  const int descriptor = handle->fileDescriptor();
  // Closed behind the handle's back: its own close fails, and the number,
  // which the next open may reuse, must not be closed again later.
  ::close(descriptor);
  EXPECT_LT(handle->close(), 0);
  EXPECT_EQ(handle->fileDescriptor(), -1);
  const int reused = open(path("f").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(reused, descriptor);
  handle = nullptr;
  EXPECT_NE(fcntl(reused, F_GETFD), -1) << "the reused descriptor is still open";
  ::close(reused);
}

TEST_F(ZFileManagerTest, StandardOutputIsNeverClosedByItsHandle) {
  {
    ZSmartPtr<ZFileHandle> output = ZFileHandle::standardOutput();
    EXPECT_EQ(output->fileDescriptor(), 1);
    int64_t count = 0;
    EXPECT_EQ(output->write("", 0, &count), 0);
  }
  EXPECT_NE(fcntl(1, F_GETFD), -1);
}

TEST_F(ZFileManagerTest, HandleIsARunLoopSourceByItsDescriptor) {
  writeFile(path("f"), "abc");
  ZSmartPtr<ZFileHandle> handle = ZFileHandle::fileHandleForReading(zpath("f").get());
  ASSERT_TRUE(handle);
  MRunLoopSourceNative* source = zCastBorrowed<MRunLoopSourceNative>(handle.get());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->nativeDescriptor(), handle->fileDescriptor());
  EXPECT_NE(zCastBorrowed<MRunLoopSource>(handle.get()), nullptr);
  EXPECT_EQ(source->primaryObject(), handle.get());
  EXPECT_FALSE(handle->copy());
  EXPECT_FALSE(handle->mutableCopy());
}

class PipeHandle : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(m_pipe, O_CLOEXEC), 0);
    m_handle = ZFileHandlePosixFromDescriptor(m_pipe[0]);
  }
  void TearDown() override {
    if (m_pipe[1] >= 0) ::close(m_pipe[1]);
  }
  static ZSmartPtr<ZFileHandle> ZFileHandlePosixFromDescriptor(int descriptor) {
    // The reading end through /proc, so the handle is opened the ordinary way.
    return ZFileHandle::fileHandleForReading(str("/proc/self/fd/" + std::to_string(descriptor)).get());
  }
  void closeWriter() {
    ::close(m_pipe[1]);
    m_pipe[1] = -1;
  }

  int m_pipe[2] = {-1, -1};
  ZSmartPtr<ZFileHandle> m_handle;
};

TEST_F(PipeHandle, WaitReadable) {
  ASSERT_TRUE(m_handle);
  ::close(m_pipe[0]);
  EXPECT_EQ(m_handle->waitReadable(0), -102);
  EXPECT_EQ(m_handle->waitReadable(0.05), -102);
  ASSERT_EQ(::write(m_pipe[1], "x", 1), 1);
  EXPECT_EQ(m_handle->waitReadable(1), 0);
  char byte;
  int64_t count = 0;
  EXPECT_EQ(m_handle->read(&byte, 1, &count), 0);
  closeWriter();
  EXPECT_EQ(m_handle->waitReadable(1), -103) << "hang-up without input";
  EXPECT_EQ(m_handle->read(&byte, 1, &count), -103);
}

TEST_F(PipeHandle, ClosingFromAnotherThreadEndsAWaitAtOnce) {
  ASSERT_TRUE(m_handle);
  ::close(m_pipe[0]);
  int32_t result = 0;
  std::atomic<pid_t> waiterThread{0};
  const auto start = std::chrono::steady_clock::now();
  std::thread waiter([&] {
    waiterThread = gettid();
    result = m_handle->waitReadable(30);
  });
  // Close only once the waiter sleeps in its wait: on a busy machine a fixed
  // pause can end before the thread has even started.
  while (!waiterThread) std::this_thread::yield();
  const std::string state = "/proc/self/task/" + std::to_string(waiterThread.load()) + "/stat";
  for (;;) {
    std::ifstream file(state);
    std::string line;
    std::getline(file, line);
    const size_t end = line.rfind(')');
    if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S') break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(m_handle->close(), 0);
  waiter.join();
  EXPECT_EQ(result, -3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
