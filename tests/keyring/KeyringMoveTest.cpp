// The keychain over the desktop's keyring: the sealed file's items move
// there once and whole, an interrupted move is taken up without doubles, no
// secret reaches a file in the clear, and the file stays the store where no
// keyring answers or the environment says so.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZDate.h"
#include "platform/Security/ZKeychainLinux.h"
#include "platform/Security/ZKeychainSecretService.h"
#include "tests/keyring/KeyringTestSupport.h"
#include "tests/security/KeychainTestSupport.h"
#include "tests/support/SecretScan.h"

namespace keyring_test {
namespace {

using keychain_test::item;
using keychain_test::query;
using keychain_test::textOf;

class KeyringMove : public testing::Test {
 protected:
  ZSmartPtr<ZString> folder() const { return zString(m_folder.path("Keychain")); }
  ZSmartPtr<ZString> keyFile() const { return zString(m_folder.path("Keychain.key")); }
  ZSmartPtr<ZKeychainLinux> fileKeychain() const {
    return ZKeychainLinux::createWithLocations(folder().get(), keyFile().get());
  }
  ZSmartPtr<ZKeychainLinux> keyringKeychain() const {
    return ZKeychainLinux::createWithSecretService(folder().get(), keyFile().get());
  }
  static void add(ZKeychain* keychain, const char* account, const std::string& secret) {
    ASSERT_EQ(keychain->setItem(query({{"account", account}}).get(),
                                item({{"service", "Calyra"}, {"account", account}}, secret).get()),
              0);
  }
  static std::vector<std::string> accounts(ZKeychain* keychain) {
    ZSmartPtr<ZMutableArray> items;
    std::vector<std::string> names;
    if (keychain->copyItems(query({}).get(), &items) != 0) return names;
    for (uint64_t index = 0; index < items->count(); ++index)
      names.push_back(
          keychain_test::stringOf(zCastBorrowed<ZDictionary>(items->objectAtIndexNoRetain(index)), kZKeychainAccount));
    return names;
  }
  static size_t keyringItems() {
    ZKeychainItems held;
    EXPECT_EQ(ZKeychainSecretService::connect()->load(&held), 0);
    return held.size();
  }

  file_test::TemporaryFolder m_folder;
};

TEST_F(KeyringMove, TheFilesItemsMoveOnceInOrderWithTheirDatesAndTheFileLetsGoOfThem) {
  const ZSmartPtr<ZKeychainLinux> file = fileKeychain();
  for (const char* account : {"first", "second", "third"}) add(file.get(), account, std::string("pw-of-") + account);
  add(file.get(), "second", "pw-changed");
  ZSmartPtr<ZDictionary> before;
  ASSERT_EQ(file->copyItem(query({{"account", "second"}}).get(), &before), 0);

  const ZSmartPtr<ZKeychainLinux> keyring = keyringKeychain();
  EXPECT_EQ(accounts(keyring.get()), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(textOf(keyring->passwordForAccount(zString("second").get())), "pw-changed");
  ZSmartPtr<ZDictionary> after;
  ASSERT_EQ(keyring->copyItem(query({{"account", "second"}}).get(), &after), 0);
  EXPECT_TRUE(ZObject::isEqualObjects(before.get(), after.get()));

  // The file holds none of them now, nor does a generation kept beside it.
  EXPECT_TRUE(accounts(fileKeychain().get()).empty());
  EXPECT_FALSE(std::filesystem::exists(m_folder.path("Keychain") + "/" + ZKeychainLinux::kPreviousFileName));
  // A second keychain object finds nothing more to move.
  EXPECT_EQ(accounts(keyringKeychain().get()), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(keyringItems(), 3u);
}

TEST_F(KeyringMove, AMoveCutShortIsTakenUpWithoutDoublingWhatItWrote) {
  const ZSmartPtr<ZKeychainLinux> file = fileKeychain();
  add(file.get(), "moved", "pw-moved-already");
  add(file.get(), "waiting", "pw-still-in-file");
  // As if an earlier move had written the first item and stopped.
  ZKeychainItems fileItems;
  {
    const ZSmartPtr<ZKeychainSecretService> service = ZKeychainSecretService::connect();
    ZKeychainItems held;
    ASSERT_EQ(service->load(&held), 0);
    ZSmartPtr<ZDictionary> attributes;
    ASSERT_EQ(file->copyItem(query({{"account", "moved"}}).get(), &attributes), 0);
    ZKeychainItem first;
    first.attributes = zCast<ZMutableDictionary>(attributes->mutableCopy());
    const std::string secret = "pw-moved-already";
    first.secret.assign(secret.begin(), secret.end());
    ZKeychainItems after{first};
    ASSERT_EQ(service->save(held, &after), 0);
  }
  const ZSmartPtr<ZKeychainLinux> keyring = keyringKeychain();
  EXPECT_EQ(accounts(keyring.get()), (std::vector<std::string>{"moved", "waiting"}));
  EXPECT_EQ(keyringItems(), 2u);
}

TEST_F(KeyringMove, ChangesAndDeletesReachTheKeyringAndNoSecretReachesAFile) {
  const ZSmartPtr<ZKeychainLinux> keyring = keyringKeychain();
  const std::string password = "correct horse battery staple";
  add(keyring.get(), "kept", password);
  add(keyring.get(), "gone", "another long secret");
  add(keyring.get(), "kept", password + " twice");
  ASSERT_EQ(keyring->removePasswordForAccount(zString("gone").get()), 0);
  EXPECT_EQ(accounts(keyring.get()), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(textOf(keyringKeychain()->passwordForAccount(zString("kept").get())), password + " twice");
  EXPECT_EQ(keyringItems(), 1u);
  // Neither the sealed file nor anything in the home holds a secret.
  EXPECT_FALSE(std::filesystem::exists(m_folder.path("Keychain") + "/" + ZKeychainLinux::kFileName));
  const test_doubles::SecretScan scan({password, "another long secret"});
  EXPECT_EQ(test_doubles::SecretScan::describe(scan.scanFolder(session().home())), "");
  EXPECT_EQ(test_doubles::SecretScan::describe(scan.scanFolder(m_folder.path())), "");
}

// A locked keyring whose unlocking nobody answers keeps its items from being
// read: every operation fails rather than write over what it could not see.
TEST_F(KeyringMove, ALockedKeyringFailsEveryOperationAndLosesNothing) {
  const ZSmartPtr<ZKeychainLinux> keyring = keyringKeychain();
  add(keyring.get(), "held", "pw-held-through-the-lock");
  ASSERT_TRUE(session().lockKeyring());
  const ZSmartPtr<ZKeychainLinux> locked = keyringKeychain();
  EXPECT_FALSE(locked->passwordForAccount(zString("held").get()));
  EXPECT_NE(locked->setItem(query({{"account", "new"}}).get(), item({{"account", "new"}}, "pw-new").get()), 0);
  EXPECT_NE(locked->removePasswordForAccount(zString("held").get()), 0);
  EXPECT_TRUE(accounts(fileKeychain().get()).empty()) << "nothing went to the file instead";
  ASSERT_EQ(session().restartKeyring(), "");
  const ZSmartPtr<ZKeychainLinux> unlocked = keyringKeychain();
  EXPECT_EQ(accounts(unlocked.get()), (std::vector<std::string>{"held"}));
  EXPECT_EQ(textOf(unlocked->passwordForAccount(zString("held").get())), "pw-held-through-the-lock");
}

TEST_F(KeyringMove, TheEnvironmentKeepsTheKeychainToTheFile) {
  setenv(ZKeychainLinux::kStoreVariable, "file", 1);
  const ZSmartPtr<ZKeychainLinux> keychain = keyringKeychain();
  add(keychain.get(), "filed", "pw-in-the-file");
  unsetenv(ZKeychainLinux::kStoreVariable);
  EXPECT_EQ(accounts(fileKeychain().get()), (std::vector<std::string>{"filed"}));
  EXPECT_EQ(keyringItems(), 0u);
}

TEST_F(KeyringMove, WithoutASessionBusTheFileIsTheStore) {
  const std::string address = session().busAddress();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtimeFolder = runtime ? runtime : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(ZKeychainSecretService::connect());
  const ZSmartPtr<ZKeychainLinux> keychain = keyringKeychain();
  add(keychain.get(), "filed", "pw-in-the-file");
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
  EXPECT_EQ(accounts(fileKeychain().get()), (std::vector<std::string>{"filed"}));
  EXPECT_EQ(keyringItems(), 0u);
}

}  // namespace
}  // namespace keyring_test
