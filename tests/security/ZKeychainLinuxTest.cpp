// The Linux keychain's files: where they are and with which modes, what they
// reveal, persistence across processes, concurrent writers, and damaged,
// foreign or missing files.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectoriesXDG.h"
#include "tests/foundation/LogTestSupport.h"
#include "tests/security/KeychainTestSupport.h"

extern char** environ;

namespace {

using namespace keychain_test;
using file_test::exists;
using file_test::modeOf;
using file_test::readFile;
using file_test::writeFile;

uint64_t countOf(ZKeychain* keychain) {
  ZSmartPtr<ZMutableArray> items;
  return keychain->copyItems(query({}).get(), &items) == 0 ? items->count() : 0;
}

using ZKeychainLinuxTest = KeychainTest;

TEST_F(ZKeychainLinuxTest, TheFileIsPrivateAndTheKeyLivesOutsideItsFolder) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("pw").get(), zString("alice").get()), 0);
  EXPECT_EQ(modeOf(folderPath()) & 07777, 0700u);
  EXPECT_TRUE(S_ISREG(modeOf(filePath())));
  EXPECT_EQ(modeOf(filePath()) & 07777, 0600u);
  EXPECT_EQ(modeOf(keyPath()) & 07777, 0600u);
  EXPECT_EQ(readFile(keyPath()).size(), ZKeychainFile::kKeyLength);
  EXPECT_EQ(modeOf(keyCopyPath()) & 07777, 0600u);
  EXPECT_EQ(readFile(keyCopyPath()), readFile(keyPath()));
}

TEST_F(ZKeychainLinuxTest, TheFileHoldsNeitherTheSecretNorTheAccountName) {
  const std::string password = "correct horse battery staple";
  const std::string account = "alice.wonderland@example.org";
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret(password).get(), zString(account).get()), 0);
  ASSERT_EQ(textOf(m_keychain->passwordForAccount(zString(account).get())), password);

  for (const std::string& path : {filePath(), keyPath()}) {
    const std::string contents = readFile(path);
    ASSERT_FALSE(contents.empty());
    EXPECT_EQ(contents.find(password), std::string::npos) << path;
    EXPECT_EQ(contents.find(account), std::string::npos) << path;
    EXPECT_EQ(contents.find("alice"), std::string::npos) << path;
  }
}

TEST_F(ZKeychainLinuxTest, EveryWriteUsesAFreshNonce) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("same").get(), zString("alice").get()), 0);
  const std::string first = readFile(filePath());
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("same").get(), zString("alice").get()), 0);
  const std::string second = readFile(filePath());
  ASSERT_GT(second.size(), 80u);
  EXPECT_NE(first.substr(8, 12), second.substr(8, 12));
  EXPECT_NE(first.substr(68, 12), second.substr(68, 12));
}

TEST_F(ZKeychainLinuxTest, ObjectsOverTheSameFilesSeeEachOthersChangesAtOnce) {
  ZSmartPtr<ZKeychainLinux> other = open();
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("v1").get(), zString("alice").get()), 0);
  EXPECT_EQ(textOf(other->passwordForAccount(zString("alice").get())), "v1");
  ASSERT_EQ(other->setPasswordForAccount(secret("v2").get(), zString("alice").get()), 0);
  EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("alice").get())), "v2");
  ASSERT_EQ(other->removePasswordForAccount(zString("alice").get()), 0);
  EXPECT_FALSE(m_keychain->passwordForAccount(zString("alice").get()));
}

TEST_F(ZKeychainLinuxTest, AKeychainWithoutFilesIsEmptyAndReadingMakesNone) {
  EXPECT_FALSE(m_keychain->passwordForAccount(zString("alice").get()));
  EXPECT_EQ(m_keychain->removePasswordForAccount(zString("alice").get()), -1);
  EXPECT_FALSE(exists(filePath()));
  EXPECT_FALSE(exists(keyPath()));
  EXPECT_FALSE(exists(keyCopyPath()));
}

// --- A second process -------------------------------------------------------

constexpr char kChildFolder[] = "CALYRA_KEYCHAIN_CHILD_FOLDER";
constexpr char kChildKey[] = "CALYRA_KEYCHAIN_CHILD_KEY";

// Runs this test program again with only the named test and the keychain's
// locations in its environment; its exit status.
int runChild(const std::string& test, const std::string& folder, const std::string& key) {
  std::vector<std::string> variables = {std::string(kChildFolder) + "=" + folder, std::string(kChildKey) + "=" + key};
  for (char** entry = environ; *entry; ++entry) variables.emplace_back(*entry);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=" + test;
  char* arguments[] = {program.data(), filter.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data()) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ZKeychainLinuxTest, ItemsSurviveARestartOfTheProcess) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("from the parent").get(), zString("parent").get()), 0);
  ASSERT_EQ(runChild("ZKeychainLinuxChild.ReadsTheParentsItemAndAddsItsOwn", folderPath(), keyPath()), 0);
  EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("child").get())), "from the child");
  EXPECT_EQ(countOf(m_keychain.get()), 2u);
}

// Runs only as the child of the test above.
TEST(ZKeychainLinuxChild, ReadsTheParentsItemAndAddsItsOwn) {
  const char* folder = std::getenv(kChildFolder);
  const char* key = std::getenv(kChildKey);
  if (!folder || !key) GTEST_SKIP() << "runs as the child of ItemsSurviveARestartOfTheProcess";
  ZSmartPtr<ZKeychainLinux> keychain = ZKeychainLinux::createWithLocations(zString(folder).get(), zString(key).get());
  ASSERT_TRUE(keychain);
  EXPECT_EQ(textOf(keychain->passwordForAccount(zString("parent").get())), "from the parent");
  EXPECT_EQ(keychain->setPasswordForAccount(secret("from the child").get(), zString("child").get()), 0);
}

// --- Several threads ---------------------------------------------------------

TEST_F(ZKeychainLinuxTest, ConcurrentWritersAndReadersLoseNothing) {
  constexpr int kThreads = 6;
  constexpr int kItemsPerThread = 12;
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("steady").get(), zString("steady").get()), 0);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      // Half share one object, half have their own over the same files.
      ZSmartPtr<ZKeychainLinux> keychain = thread % 2 ? open() : m_keychain;
      for (int index = 0; index < kItemsPerThread; ++index) {
        const std::string name = "t" + std::to_string(thread) + "-" + std::to_string(index);
        if (keychain->setPasswordForAccount(secret("pw-" + name).get(), zString(name).get()) != 0) ++failures;
        if (textOf(keychain->passwordForAccount(zString("steady").get())) != "steady") ++failures;
        if (index % 3 == 2 && keychain->removePasswordForAccount(zString(name).get()) != 0) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);

  for (int thread = 0; thread < kThreads; ++thread) {
    for (int index = 0; index < kItemsPerThread; ++index) {
      const std::string name = "t" + std::to_string(thread) + "-" + std::to_string(index);
      ZSmartPtr<ZData> data = m_keychain->passwordForAccount(zString(name).get());
      if (index % 3 == 2) {
        EXPECT_FALSE(data) << name;
      } else {
        EXPECT_EQ(textOf(data), "pw-" + name);
      }
    }
  }
  EXPECT_EQ(countOf(m_keychain.get()), 1u + kThreads * (kItemsPerThread - kItemsPerThread / 3));
}

// --- Files that cannot be used -----------------------------------------------

// Every operation fails, and no write replaces what is there.
void expectEveryOperationFailsAndLeavesTheFile(ZKeychain* keychain, const std::string& path) {
  const std::string before = readFile(path);
  ZSmartPtr<ZDictionary> found;
  ZSmartPtr<ZMutableArray> items;
  ZSmartPtr<ZData> data;
  EXPECT_EQ(keychain->copyItem(query({}).get(), &found), -1);
  EXPECT_EQ(keychain->copyItems(query({}).get(), &items), -1);
  EXPECT_EQ(keychain->copyItemData(query({}).get(), &data), -1);
  EXPECT_EQ(keychain->setPasswordForAccount(secret("new").get(), zString("alice").get()), -1);
  EXPECT_EQ(keychain->setItem(query({{"service", "other"}}).get(), item({{"service", "other"}}, "x").get()), -1);
  EXPECT_EQ(keychain->deleteItems(query({}).get()), -1);
  EXPECT_EQ(readFile(path), before);
}

struct Damage {
  const char* name;
  std::function<std::string(std::string)> apply;
};

std::string flipped(std::string bytes, size_t offset) {
  bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
  return bytes;
}

TEST_F(ZKeychainLinuxTest, ADamagedFileFailsCleanlyAndIsNeverReset) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("pw").get(), zString("alice").get()), 0);
  const std::string good = readFile(filePath());
  ASSERT_GT(good.size(), 100u);
  const Damage damages[] = {
      {"empty", [](std::string) { return std::string(); }},
      {"magic only", [](std::string b) { return b.substr(0, 4); }},
      {"header only", [](std::string b) { return b.substr(0, 80); }},
      {"last byte cut", [](std::string b) { return b.substr(0, b.size() - 1); }},
      {"half", [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"byte appended", [](std::string b) { return b + '\0'; }},
      {"magic", [](std::string b) { return flipped(b, 0); }},
      {"version", [](std::string b) { return flipped(b, 7); }},
      {"key nonce", [](std::string b) { return flipped(b, 10); }},
      {"sealed key", [](std::string b) { return flipped(b, 30); }},
      {"key tag", [](std::string b) { return flipped(b, 60); }},
      {"items nonce", [](std::string b) { return flipped(b, 70); }},
      {"items", [](std::string b) { return flipped(b, 90); }},
      {"items tag", [](std::string b) { return flipped(b, b.size() - 3); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    writeFile(filePath(), damage.apply(good));
    expectEveryOperationFailsAndLeavesTheFile(m_keychain.get(), filePath());
  }
  writeFile(filePath(), good);
  EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("alice").get())), "pw");
}

TEST_F(ZKeychainLinuxTest, AnotherKeyFailsCleanlyAndIsNeverReplaced) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("pw").get(), zString("alice").get()), 0);
  const std::string key = readFile(keyPath());
  const std::string other(ZKeychainFile::kKeyLength, 'k');
  writeFile(keyPath(), other);
  writeFile(keyCopyPath(), other);
  expectEveryOperationFailsAndLeavesTheFile(m_keychain.get(), filePath());
  EXPECT_EQ(readFile(keyPath()), other);
  EXPECT_EQ(readFile(keyCopyPath()), other);

  writeFile(keyPath(), key.substr(1));
  writeFile(keyCopyPath(), key.substr(1));
  expectEveryOperationFailsAndLeavesTheFile(m_keychain.get(), filePath());
  writeFile(keyPath(), key);
  EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("alice").get())), "pw");
}

TEST_F(ZKeychainLinuxTest, AMissingKeyBesideTheFileIsAFailureAndNoNewKeyIsMade) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("pw").get(), zString("alice").get()), 0);
  const std::string key = readFile(keyPath());
  ASSERT_EQ(unlink(keyPath().c_str()), 0);
  ASSERT_EQ(unlink(keyCopyPath().c_str()), 0);
  expectEveryOperationFailsAndLeavesTheFile(m_keychain.get(), filePath());
  EXPECT_FALSE(exists(keyPath()));
  EXPECT_FALSE(exists(keyCopyPath()));
  writeFile(keyPath(), key);
  EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("alice").get())), "pw");
}

TEST_F(ZKeychainLinuxTest, LinksInPlaceOfTheFileOrFolderAreNotFollowed) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("pw").get(), zString("alice").get()), 0);
  const std::string elsewhere = m_folder.path("elsewhere.sealed");
  ASSERT_EQ(rename(filePath().c_str(), elsewhere.c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), filePath().c_str()), 0);
  expectEveryOperationFailsAndLeavesTheFile(m_keychain.get(), elsewhere);
  EXPECT_TRUE(S_ISLNK(modeOf(filePath())));

  const std::string realFolder = m_folder.path("real folder");
  ASSERT_EQ(unlink(filePath().c_str()), 0);
  ASSERT_EQ(rename(folderPath().c_str(), realFolder.c_str()), 0);
  ASSERT_EQ(rename(elsewhere.c_str(), (realFolder + "/" + ZKeychainLinux::kFileName).c_str()), 0);
  ASSERT_EQ(symlink(realFolder.c_str(), folderPath().c_str()), 0);
  expectEveryOperationFailsAndLeavesTheFile(m_keychain.get(), realFolder + "/" + ZKeychainLinux::kFileName);
  EXPECT_TRUE(S_ISLNK(modeOf(folderPath())));
}

TEST_F(ZKeychainLinuxTest, APipeInPlaceOfTheFileFailsWithoutWaiting) {
  ASSERT_EQ(mkdir(folderPath().c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(filePath().c_str(), 0600), 0);
  ZSmartPtr<ZData> data;
  EXPECT_EQ(m_keychain->copyItemData(query({}).get(), &data), -1);
  EXPECT_EQ(m_keychain->setPasswordForAccount(secret("pw").get(), zString("alice").get()), -1);
  EXPECT_TRUE(S_ISFIFO(modeOf(filePath())));
}

// --- Modes, owners and links --------------------------------------------------

using log_test::LogCapture;

TEST_F(ZKeychainLinuxTest, AFolderOfOursThatOthersCanReachIsMadePrivate) {
  struct Case {
    mode_t mode;
    bool write;
  };
  for (const Case& c : {Case{0777, false}, Case{0755, true}, Case{0750, false}, Case{0701, true}}) {
    SCOPED_TRACE(c.mode);
    std::filesystem::remove_all(folderPath());
    ASSERT_EQ(mkdir(folderPath().c_str(), 0700), 0);
    ASSERT_EQ(chmod(folderPath().c_str(), c.mode), 0);
    LogCapture log;
    if (c.write) {
      EXPECT_EQ(m_keychain->setPasswordForAccount(secret("pw").get(), zString("alice").get()), 0);
    } else {
      EXPECT_FALSE(m_keychain->passwordForAccount(zString("alice").get()));
    }
    EXPECT_EQ(modeOf(folderPath()) & 07777, 0700u);
    EXPECT_TRUE(log.has(folderPath())) << log.text();
    EXPECT_TRUE(log.has("was open to other users")) << log.text();
  }
}

TEST_F(ZKeychainLinuxTest, AKeyFileOthersCouldReadIsMadePrivateAndKeepsWorking) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("pw").get(), zString("alice").get()), 0);
  const std::string key = readFile(keyPath());
  for (const mode_t mode : {mode_t{0644}, mode_t{0640}, mode_t{0604}, mode_t{0660}}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(keyPath().c_str(), mode), 0);
    LogCapture log;
    EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("alice").get())), "pw");
    EXPECT_EQ(modeOf(keyPath()) & 07777, 0600u);
    EXPECT_TRUE(log.has(keyPath())) << log.text();
    EXPECT_TRUE(log.has("the key may have leaked")) << log.text();
    EXPECT_EQ(readFile(keyPath()), key);
  }
  // Nothing more is said once it is private.
  LogCapture log;
  EXPECT_EQ(m_keychain->setPasswordForAccount(secret("pw2").get(), zString("alice").get()), 0);
  EXPECT_EQ(log.text(), "");
}

TEST(ZKeychainLinuxPrivacyTest, OnlyTheUserMayOwnAndOnlyTheUserMayReach) {
  const uid_t me = geteuid();
  struct Case {
    uid_t owner;
    mode_t mode;
    ZKeychainLinux::Privacy privacy;
  };
  const Case cases[] = {
      {me, S_IFDIR | 0700, ZKeychainLinux::Privacy::Private},
      {me, S_IFREG | 0600, ZKeychainLinux::Privacy::Private},
      {me, S_IFREG | 0400, ZKeychainLinux::Privacy::Private},
      {me, S_IFDIR | 0777, ZKeychainLinux::Privacy::Loose},
      {me, S_IFDIR | 0710, ZKeychainLinux::Privacy::Loose},
      {me, S_IFREG | 0644, ZKeychainLinux::Privacy::Loose},
      {me, S_IFREG | 0602, ZKeychainLinux::Privacy::Loose},
      {me + 1, S_IFDIR | 0700, ZKeychainLinux::Privacy::Foreign},
      {me + 1, S_IFREG | 0600, ZKeychainLinux::Privacy::Foreign},
      {me + 1, S_IFREG | 0644, ZKeychainLinux::Privacy::Foreign},
      {0, S_IFREG | 0600, me == 0 ? ZKeychainLinux::Privacy::Private : ZKeychainLinux::Privacy::Foreign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.owner << " " << std::oct << c.mode);
    struct stat status = {};
    status.st_uid = c.owner;
    status.st_mode = c.mode;
    EXPECT_EQ(ZKeychainLinux::privacyOf(status, me), c.privacy);
  }
}

// The files are ours; a keychain that believes itself another user must
// neither read them nor write through them, nor make them private.
TEST_F(ZKeychainLinuxTest, FilesOfAnotherUserAreRefusedAndLeftAsTheyAre) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("pw").get(), zString("alice").get()), 0);
  ASSERT_EQ(chmod(folderPath().c_str(), 0755), 0);
  ASSERT_EQ(chmod(keyPath().c_str(), 0644), 0);
  const std::string key = readFile(keyPath());
  ZSmartPtr<ZKeychainLinux> stranger =
      ZKeychainLinux::createWithLocations(zString(folderPath()).get(), zString(keyPath()).get(), geteuid() + 1);
  ASSERT_TRUE(stranger);
  LogCapture log;
  expectEveryOperationFailsAndLeavesTheFile(stranger.get(), filePath());
  EXPECT_TRUE(log.has("Keychain: owned by another user")) << log.text();
  EXPECT_FALSE(log.has("was open to other users")) << log.text();
  EXPECT_EQ(modeOf(folderPath()) & 07777, 0755u);
  EXPECT_EQ(modeOf(keyPath()) & 07777, 0644u);
  EXPECT_EQ(readFile(keyPath()), key);
  EXPECT_FALSE(exists(m_folder.path("Keychain/") + ZKeychainLinux::kPreviousFileName));
}

// A link in place of either copy of the key is no damage to work around.
TEST_F(ZKeychainLinuxTest, ALinkInPlaceOfEitherKeyFileIsRefused) {
  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("pw").get(), zString("alice").get()), 0);
  for (const std::string& path : {keyPath(), keyCopyPath()}) {
    SCOPED_TRACE(path);
    const std::string elsewhere = m_folder.path("elsewhere.key");
    ASSERT_EQ(rename(path.c_str(), elsewhere.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
    LogCapture log;
    expectEveryOperationFailsAndLeavesTheFile(m_keychain.get(), filePath());
    EXPECT_TRUE(log.has("Keychain: a link in place of a file or folder")) << log.text();
    EXPECT_TRUE(S_ISLNK(modeOf(path)));
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(rename(elsewhere.c_str(), path.c_str()), 0);
    EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("alice").get())), "pw");
  }
}

// --- The previous generation ---------------------------------------------------

class ZKeychainLinuxGenerationTest : public KeychainTest {
 protected:
  std::string previousPath() const { return folderPath() + "/" + ZKeychainLinux::kPreviousFileName; }
  std::string damagedPath() const { return folderPath() + "/" + ZKeychainLinux::kDamagedFileName; }

  // Alice in both generations, Bob only in the current one.
  void writeTwoGenerations() {
    ASSERT_EQ(m_keychain->setPasswordForAccount(secret("alice's secret").get(), zString("alice").get()), 0);
    EXPECT_FALSE(exists(previousPath()));
    const std::string first = readFile(filePath());
    ASSERT_EQ(m_keychain->setPasswordForAccount(secret("bob's secret").get(), zString("bob").get()), 0);
    EXPECT_EQ(readFile(previousPath()), first);
    EXPECT_EQ(modeOf(previousPath()) & 07777, 0600u);
  }
};

TEST_F(ZKeychainLinuxGenerationTest, ADamagedFileFallsBackToThePreviousGenerationAndSaysSo) {
  writeTwoGenerations();
  const std::string good = readFile(filePath());
  const std::string previous = readFile(previousPath());
  const Damage damages[] = {
      {"items", [](std::string b) { return flipped(b, 90); }},
      {"sealed key", [](std::string b) { return flipped(b, 30); }},
      {"items tag", [](std::string b) { return flipped(b, b.size() - 3); }},
      {"last byte cut", [](std::string b) { return b.substr(0, b.size() - 1); }},
      {"empty", [](std::string) { return std::string(); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const std::string damaged = damage.apply(good);
    writeFile(filePath(), damaged);
    LogCapture log;
    EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("alice").get())), "alice's secret");
    EXPECT_FALSE(m_keychain->passwordForAccount(zString("bob").get()));
    EXPECT_EQ(countOf(m_keychain.get()), 1u);
    EXPECT_TRUE(log.has("using its previous generation")) << log.text();
    EXPECT_TRUE(log.has(folderPath())) << log.text();
    EXPECT_FALSE(log.has("secret")) << log.text();
    // Reading changes no file.
    EXPECT_EQ(readFile(filePath()), damaged);
    EXPECT_EQ(readFile(previousPath()), previous);
    EXPECT_FALSE(exists(damagedPath()));
  }
}

TEST_F(ZKeychainLinuxGenerationTest, TheNextChangeRewritesTheFileAndKeepsTheDamagedOneAside) {
  writeTwoGenerations();
  const std::string previous = readFile(previousPath());
  const std::string damaged = flipped(readFile(filePath()), 90);
  writeFile(filePath(), damaged);

  ASSERT_EQ(m_keychain->setPasswordForAccount(secret("carol's secret").get(), zString("carol").get()), 0);
  EXPECT_EQ(readFile(damagedPath()), damaged);
  EXPECT_EQ(modeOf(damagedPath()) & 07777, 0600u);
  // The previous generation is the good one it was rebuilt from, not the
  // damaged file.
  EXPECT_EQ(readFile(previousPath()), previous);
  {
    LogCapture log;
    EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("alice").get())), "alice's secret");
    EXPECT_EQ(textOf(m_keychain->passwordForAccount(zString("carol").get())), "carol's secret");
    EXPECT_EQ(log.text(), "");
  }
  // From now on the generations move on as usual.
  const std::string rebuilt = readFile(filePath());
  ASSERT_EQ(m_keychain->removePasswordForAccount(zString("alice").get()), 0);
  EXPECT_EQ(readFile(previousPath()), rebuilt);
  EXPECT_EQ(readFile(damagedPath()), damaged);
}

TEST_F(ZKeychainLinuxGenerationTest, BothGenerationsDamagedFailCleanlyAndBothAreKept) {
  writeTwoGenerations();
  writeFile(filePath(), flipped(readFile(filePath()), 90));
  writeFile(previousPath(), flipped(readFile(previousPath()), 90));
  const std::string previous = readFile(previousPath());
  LogCapture log;
  expectEveryOperationFailsAndLeavesTheFile(m_keychain.get(), filePath());
  EXPECT_EQ(readFile(previousPath()), previous);
  EXPECT_FALSE(exists(damagedPath()));
  EXPECT_TRUE(log.has("previous generation are damaged")) << log.text();
}

TEST_F(ZKeychainLinuxGenerationTest, APreviousGenerationUnderAnotherKeyIsNoWayBack) {
  writeTwoGenerations();
  const std::string good = readFile(filePath());
  // A previous generation sealed by another keychain: it does not open under
  // this key, so nothing comes back from it.
  file_test::TemporaryFolder other;
  ZSmartPtr<ZKeychainLinux> stranger = ZKeychainLinux::createWithLocations(zString(other.path("Keychain")).get(),
                                                                           zString(other.path("Keychain.key")).get());
  ASSERT_EQ(stranger->setPasswordForAccount(secret("theirs").get(), zString("alice").get()), 0);
  writeFile(previousPath(), readFile(other.path("Keychain/keychain.sealed")));
  writeFile(filePath(), flipped(good, 90));
  expectEveryOperationFailsAndLeavesTheFile(m_keychain.get(), filePath());
}

// --- The key's copy -----------------------------------------------------------

class ZKeychainLinuxKeyCopyTest : public KeychainTest {
 protected:
  void SetUp() override {
    KeychainTest::SetUp();
    ASSERT_EQ(m_keychain->setPasswordForAccount(secret("alice's secret").get(), zString("alice").get()), 0);
    ASSERT_EQ(m_keychain->setPasswordForAccount(secret("bob's secret").get(), zString("bob").get()), 0);
    m_key = readFile(keyPath());
    ASSERT_EQ(m_key.size(), ZKeychainFile::kKeyLength);
    ASSERT_EQ(readFile(keyCopyPath()), m_key);
  }

  void expectBothItems(ZKeychain* keychain) const {
    EXPECT_EQ(textOf(keychain->passwordForAccount(zString("alice").get())), "alice's secret");
    EXPECT_EQ(textOf(keychain->passwordForAccount(zString("bob").get())), "bob's secret");
  }

  static std::string bitFlipped(std::string bytes, size_t bit) {
    bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
    return bytes;
  }

  std::string m_key;
};

TEST_F(ZKeychainLinuxKeyCopyTest, EveryBitOfEitherKeyFileFlippedAloneLosesNoItem) {
  for (const std::string& path : {keyPath(), keyCopyPath()}) {
    for (size_t bit = 0; bit < 8 * ZKeychainFile::kKeyLength; ++bit) {
      SCOPED_TRACE(testing::Message() << path << " bit " << bit);
      const std::string damaged = bitFlipped(m_key, bit);
      writeFile(path, damaged);
      // A fresh object: nothing of the good key is remembered.
      expectBothItems(open().get());
      EXPECT_EQ(readFile(path), damaged);
      if (testing::Test::HasFailure()) return;
    }
    writeFile(path, m_key);
  }
}

TEST_F(ZKeychainLinuxKeyCopyTest, TheNextChangeWritesADamagedKeyFileAfreshAndKeepsTheDamagedOneAside) {
  const Damage damages[] = {
      {"one bit", [](std::string b) { return flipped(b, 17); }},
      {"another key", [](std::string b) { return std::string(b.size(), 'k'); }},
      {"last byte cut", [](std::string b) { return b.substr(0, b.size() - 1); }},
      {"byte appended", [](std::string b) { return b + '\0'; }},
      {"empty", [](std::string) { return std::string(); }},
  };
  for (const std::string& path : {keyPath(), keyCopyPath()}) {
    const std::string other = path == keyPath() ? keyCopyPath() : keyPath();
    const std::string aside = path + ZKeychainLinux::kKeyDamagedSuffix;
    for (const Damage& damage : damages) {
      SCOPED_TRACE(testing::Message() << path << " " << damage.name);
      const std::string damaged = damage.apply(m_key);
      writeFile(path, damaged);
      LogCapture log;
      ASSERT_EQ(m_keychain->setPasswordForAccount(secret("carol's secret").get(), zString("carol").get()), 0);
      EXPECT_EQ(readFile(path), m_key);
      EXPECT_EQ(readFile(other), m_key);
      EXPECT_EQ(readFile(aside), damaged);
      EXPECT_EQ(modeOf(path) & 07777, 0600u);
      EXPECT_EQ(modeOf(aside) & 07777, 0600u);
      EXPECT_TRUE(log.has(path)) << log.text();
      EXPECT_TRUE(log.has(aside)) << log.text();
      expectBothItems(m_keychain.get());
      ASSERT_EQ(m_keychain->removePasswordForAccount(zString("carol").get()), 0);
      ASSERT_EQ(unlink(aside.c_str()), 0);
    }
  }
}

TEST_F(ZKeychainLinuxKeyCopyTest, ReadingWithTheCopySaysSoAndChangesNoFile) {
  writeFile(keyPath(), flipped(m_key, 3));
  const std::string file = readFile(filePath());
  LogCapture log;
  expectBothItems(m_keychain.get());
  EXPECT_TRUE(log.has(keyPath())) << log.text();
  EXPECT_TRUE(log.has("using its copy")) << log.text();
  EXPECT_EQ(readFile(keyPath()), flipped(m_key, 3));
  EXPECT_EQ(readFile(keyCopyPath()), m_key);
  EXPECT_EQ(readFile(filePath()), file);
  EXPECT_FALSE(exists(keyPath() + ZKeychainLinux::kKeyDamagedSuffix));
}

TEST_F(ZKeychainLinuxKeyCopyTest, AMissingKeyFileIsWrittenAgainFromTheCopy) {
  ASSERT_EQ(unlink(keyPath().c_str()), 0);
  expectBothItems(m_keychain.get());
  EXPECT_FALSE(exists(keyPath()));
  ASSERT_EQ(m_keychain->removePasswordForAccount(zString("bob").get()), 0);
  EXPECT_EQ(readFile(keyPath()), m_key);
  EXPECT_FALSE(exists(keyPath() + ZKeychainLinux::kKeyDamagedSuffix));
}

// Keychains written before the key had a copy hold the key file alone.
TEST_F(ZKeychainLinuxKeyCopyTest, AKeychainWithoutTheCopyOpensQuietlyAndGetsOneAtTheNextChange) {
  ASSERT_EQ(unlink(keyCopyPath().c_str()), 0);
  {
    LogCapture log;
    expectBothItems(m_keychain.get());
    EXPECT_EQ(log.text(), "");
  }
  EXPECT_FALSE(exists(keyCopyPath()));
  ASSERT_EQ(m_keychain->removePasswordForAccount(zString("bob").get()), 0);
  EXPECT_EQ(readFile(keyCopyPath()), m_key);
  EXPECT_EQ(modeOf(keyCopyPath()) & 07777, 0600u);
}

TEST_F(ZKeychainLinuxKeyCopyTest, BothCopiesDamagedFailCleanlyAndLoseNothing) {
  const std::string damagedKey = bitFlipped(m_key, 0);
  const std::string damagedCopy = bitFlipped(m_key, 255);
  writeFile(keyPath(), damagedKey);
  writeFile(keyCopyPath(), damagedCopy);
  const std::string previous = readFile(folderPath() + "/" + ZKeychainLinux::kPreviousFileName);
  LogCapture log;
  expectEveryOperationFailsAndLeavesTheFile(m_keychain.get(), filePath());
  EXPECT_TRUE(log.has("sealed under neither the key in the key file nor its copy")) << log.text();
  EXPECT_EQ(readFile(keyPath()), damagedKey);
  EXPECT_EQ(readFile(keyCopyPath()), damagedCopy);
  EXPECT_EQ(readFile(folderPath() + "/" + ZKeychainLinux::kPreviousFileName), previous);
  EXPECT_FALSE(exists(keyPath() + ZKeychainLinux::kKeyDamagedSuffix));
  EXPECT_FALSE(exists(keyCopyPath() + ZKeychainLinux::kKeyDamagedSuffix));
  // Either copy mended brings every item back.
  writeFile(keyCopyPath(), m_key);
  expectBothItems(m_keychain.get());
}

// --- Another implementation ---------------------------------------------------

// Python's AES-GCM and plistlib open the file we write, following the layout
// in ZKeychainFile.h, and seal one that we open.
const char kPythonCheck[] = R"PY(
import os, plistlib, struct, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

sealed_path, key_path, out_path = sys.argv[1:4]
key = open(key_path, "rb").read()
data = open(sealed_path, "rb").read()
if data[:4] != b"CYKC" or struct.unpack(">I", data[4:8])[0] != 1:
    sys.exit("header")
data_key = AESGCM(key).decrypt(data[8:20], data[20:68], data[:20])
items = plistlib.loads(AESGCM(data_key).decrypt(data[68:80], data[80:], data[:80]))
if len(items) != 2:
    sys.exit("items: %r" % items)
first, second = items
if (first["class"], first["service"], first["account"], first["data"]) != \
        ("genericPassword", "svc", "B\u00fcro", b"pw\x00one"):
    sys.exit("first: %r" % first)
if (second["service"], second["data"], second["generic"]) != ("other", b"", b"\x01\x02"):
    sys.exit("second: %r" % second)
if second["cdate"] != second["mdate"]:
    sys.exit("dates: %r" % second)

plain = plistlib.dumps([{"class": "genericPassword", "service": "from python", "account": "py",
                         "data": b"python secret"}], fmt=plistlib.FMT_BINARY)
data_key, key_nonce, items_nonce = os.urandom(32), os.urandom(12), os.urandom(12)
head = b"CYKC" + struct.pack(">I", 1) + key_nonce
header = head + AESGCM(key).encrypt(key_nonce, data_key, head) + items_nonce
open(out_path, "wb").write(header + AESGCM(data_key).encrypt(items_nonce, plain, header))
)PY";

TEST_F(ZKeychainLinuxTest, PythonOpensTheFileWeWriteAndWeOpenTheOneItWrites) {
  ZSmartPtr<ZMutableDictionary> first =
      item({{"service", "svc"}, {"account", "B\xc3\xbcro"}}, std::string("pw\0one", 6));
  ZSmartPtr<ZMutableDictionary> second = item({{"service", "other"}}, "");
  second->setObjectForKey(secret("\x01\x02"), kZKeychainGeneric);
  ASSERT_EQ(m_keychain->setItem(query({{"service", "svc"}}).get(), first.get()), 0);
  ASSERT_EQ(m_keychain->setItem(query({{"service", "other"}}).get(), second.get()), 0);

  const std::string script = m_folder.path("check.py");
  const std::string written = m_folder.path("python.sealed");
  writeFile(script, kPythonCheck);
  const std::string command = "python3 '" + script + "' '" + filePath() + "' '" + keyPath() + "' '" + written + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  ASSERT_EQ(rename(written.c_str(), filePath().c_str()), 0);
  EXPECT_EQ(textOf(m_keychain->passwordForService(zString("from python").get())), "python secret");
  EXPECT_EQ(stringOf(m_keychain->itemForService(zString("from python").get()).get(), kZKeychainAccount), "py");
}

// --- The shared keychain's own locations -------------------------------------

class ZKeychainLinuxLocationTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_root.valid());
    ZSystemDirectoriesXDG::setRootDirectory(zString(m_root.path()).get());
  }
  void TearDown() override { ZSystemDirectoriesXDG::setRootDirectory(nullptr); }

  file_test::TemporaryFolder m_root;
};

TEST_F(ZKeychainLinuxLocationTest, TheSharedKeychainKeepsItsFilesInTheApplicationDataFolder) {
  ZSmartPtr<ZKeychain> keychain = ZKeychain::shared();
  ASSERT_TRUE(keychain);
  ASSERT_EQ(keychain->setPasswordForAccount(secret("pw").get(), zString("shared-test").get()), 0);
  const std::string data = m_root.path("Application Support/") + kZBundleIdentifier;
  EXPECT_EQ(modeOf(data + "/Keychain") & 07777, 0700u);
  EXPECT_EQ(modeOf(data + "/Keychain/keychain.sealed") & 07777, 0600u);
  EXPECT_EQ(modeOf(data + "/Keychain.key") & 07777, 0600u);
  EXPECT_EQ(textOf(keychain->passwordForAccount(zString("shared-test").get())), "pw");
}

}  // namespace
