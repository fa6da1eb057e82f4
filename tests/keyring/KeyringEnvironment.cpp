// Every test of this program runs against a desktop keyring of its own, and
// the keychain's shared tests run here a second time with the keyring as the
// store in place of the sealed file.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/Security/ZKeychainLinux.h"
#include "platform/Security/ZKeychainSecretService.h"
#include "tests/keyring/KeyringTestSupport.h"
#include "tests/security/KeychainTestSupport.h"

namespace keyring_test {

namespace {
std::unique_ptr<KeyringSession> s_session;
}  // namespace

KeyringSession& session() { return *s_session; }

void clearKeyring() {
  const ZSmartPtr<ZKeychainSecretService> keyring = ZKeychainSecretService::connect();
  ASSERT_TRUE(keyring);
  ZKeychainItems held;
  ASSERT_EQ(keyring->load(&held), 0);
  ZKeychainItems none;
  ASSERT_EQ(keyring->save(held, &none), 0);
}

namespace {

class KeyringEnvironment final : public testing::Environment {
 public:
  void SetUp() override {
    unsetenv(ZKeychainLinux::kStoreVariable);
    s_session = std::make_unique<KeyringSession>();
    const std::string why = s_session->start();
    ASSERT_EQ(why, "");
    // The bus ends before this process does; that must not end the process.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
    keychain_test::keychainOpener() = &ZKeychainLinux::createWithSecretService;
  }
  void TearDown() override { s_session.reset(); }
};

// Each test starts with an empty keyring.
class ClearBeforeEachTest final : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { clearKeyring(); }
};

const bool s_installed = [] {
  testing::AddGlobalTestEnvironment(new KeyringEnvironment());
  testing::UnitTest::GetInstance()->listeners().Append(new ClearBeforeEachTest());
  return true;
}();

}  // namespace
}  // namespace keyring_test
