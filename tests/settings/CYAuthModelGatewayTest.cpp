// The SSH tunnel and RD Gateway login forms: their rows, where their
// "Store Credentials" switch starts, what Done requires and what the
// read-back hands on or writes into the gateway.

#include <gtest/gtest.h>

#include "app/settings/CYAuthModelRDGateway.h"
#include "app/settings/CYAuthModelSSHTunnel.h"
#include "tests/settings/AuthFormTestSupport.h"

namespace {

using namespace settings_test;

constexpr char kPasswordType[] = "ssh.tunnelAuthType.passwordOrInteractive";
constexpr char kPublicKeyType[] = "ssh.tunnelAuthType.publickey";

class CYAuthModelGatewayTest : public AuthFormTest {
 protected:
  ZSmartPtr<SSHServerSettings> sshServer(const char* authType) {
    ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(m_keychain.get());
    server->setHost(str("jump.example.test").get());
    server->setUsername(str("tunnel-user").get());
    if (authType) server->setAuthType(str(authType).get());
    server->setPassword(str("tunnel-pass").get());
    server->setPublicKeyPassphrase(str("key-phrase").get());
    return server;
  }

  ZSmartPtr<CYAuthModelSSHTunnel> tunnelForm(SSHServerSettings* server, const Values& values = {}) {
    m_computer = record("connectionTypeVNC", values);
    return zCast<CYAuthModelSSHTunnel>(form(m_computer.get(), server));
  }

  ZSmartPtr<RDGServerSettings> gateway() {
    ZSmartPtr<RDGServerSettings> gateway = RDGServerSettings::create(m_keychain.get());
    gateway->setObjectForKey(str("gw.example.test").get(), str("rdp.tsgHost").get());
    gateway->setBoolForKey(false, str("rdp.tsgUseSameCredentials").get());
    for (const auto& [key, value] :
         {std::pair{"rdp.tsgUsername", "gw-user"}, {"rdp.tsgPassword", "gw-pass"}, {"rdp.tsgDomain", "GW"}}) {
      gateway->setObjectForKey(str(value).get(), str(key).get());
    }
    return gateway;
  }

  ZSmartPtr<CYAuthModelRDGateway> gatewayForm(RDGServerSettings* gateway) {
    m_computer = record("connectionTypeRDP", {});
    return zCast<CYAuthModelRDGateway>(form(m_computer.get(), nullptr, gateway));
  }

  ZSmartPtr<RFBServerSettings> m_computer;
};

// --- SSH tunnel

TEST_F(CYAuthModelGatewayTest, APasswordTunnelAsksForItsPassword) {
  ZSmartPtr<SSHServerSettings> server = sshServer(kPasswordType);
  ZSmartPtr<CYAuthModelSSHTunnel> form = tunnelForm(server.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(
      itemFor(form.get(), "ssh.tunnelAuthType"),
      (Entries{{"id", "ssh.tunnelAuthType"}, {"type", "select"}, {"values", std::string("[") + kPasswordType + "]"}}));
  EXPECT_EQ(valueOf(form.get(), "ssh.tunnelPassword"), "tunnel-pass");
  EXPECT_EQ(valueOf(form.get(), "ssh.tunnelPublicKeyPassphrase"), "(null)");
  EXPECT_EQ(dumpOf(form.get()),
            "section \"SSH Authentication\"\n"
            "  select ssh.tunnelAuthType title=\"Type\" value=\"Password\"\n"
            "  password ssh.tunnelPassword title=\"Password\" value=<hidden> placeholder=\"Password\" "
            "first-responder\n"
            "  bool ssh.tunnelNeedStoreAuth title=\"Store Credentials\" off\n");
}

TEST_F(CYAuthModelGatewayTest, AServerWithoutATypeIsAPasswordTunnel) {
  ZSmartPtr<SSHServerSettings> server = sshServer(nullptr);
  server->setAuthType(nullptr);
  ZSmartPtr<CYAuthModelSSHTunnel> form = tunnelForm(server.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(valueOf(form.get(), "ssh.tunnelAuthType"), kPasswordType);
  EXPECT_EQ(valueOf(form.get(), "ssh.tunnelPassword"), "tunnel-pass");
}

TEST_F(CYAuthModelGatewayTest, AKeyTunnelAsksForItsPassphrase) {
  ZSmartPtr<SSHServerSettings> server = sshServer(kPublicKeyType);
  ZSmartPtr<CYAuthModelSSHTunnel> form = tunnelForm(server.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(
      itemFor(form.get(), "ssh.tunnelAuthType"),
      (Entries{{"id", "ssh.tunnelAuthType"}, {"type", "select"}, {"values", std::string("[") + kPublicKeyType + "]"}}));
  EXPECT_EQ(valueOf(form.get(), "ssh.tunnelPassword"), "(null)");
  EXPECT_EQ(dumpOf(form.get()),
            "section \"SSH Authentication\"\n"
            "  select ssh.tunnelAuthType title=\"Type\" value=\"Public Key\"\n"
            "  password ssh.tunnelPublicKeyPassphrase title=\"Private Key Passphrase\" value=<hidden> "
            "placeholder=\"passphrase\" "
            "first-responder\n"
            "  bool ssh.tunnelNeedStoreAuth title=\"Store Credentials\" off\n");
}

TEST_F(CYAuthModelGatewayTest, AnUnknownMethodShowsNoChoiceValuesAndNoSecretField) {
  ZSmartPtr<SSHServerSettings> server = sshServer("ssh.tunnelAuthType.hostbased");
  ZSmartPtr<CYAuthModelSSHTunnel> form = tunnelForm(server.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(itemFor(form.get(), "ssh.tunnelAuthType"), (Entries{{"id", "ssh.tunnelAuthType"}, {"type", "select"}}));
  EXPECT_EQ(valueOf(form.get(), "ssh.tunnelPassword"), "(null)");
  EXPECT_EQ(valueOf(form.get(), "ssh.tunnelPublicKeyPassphrase"), "(null)");
  ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
  ASSERT_EQ(table->sections().size(), 1u);
  ASSERT_EQ(table->sections()[0].rows.size(), 2u);
  EXPECT_EQ(textOf(table->sections()[0].rows[0].key), "ssh.tunnelAuthType");
  EXPECT_EQ(table->sections()[0].rows[0].tap, CYSettingsTap::kNothing);
  EXPECT_EQ(textOf(table->sections()[0].rows[1].key), "ssh.tunnelNeedStoreAuth");
}

TEST_F(CYAuthModelGatewayTest, TheTunnelSwitchStartsFromTheComputersChoice) {
  const struct {
    const char* name;
    Values values;
    bool on;
  } cases[] = {
      {"never chosen", {}, false},
      {"kept", {{"ssh.tunnelNeedStoreAuth", yes()}}, true},
      {"not kept", {{"ssh.tunnelNeedStoreAuth", ZNumber::falseNumber()}}, false},
      // A computer that is never saved has its tunnel saved only when the
      // user turns the switch on here.
      {"one-off computer", {{"ssh.tunnelNeedStoreAuth", yes()}, {"settings.doNotSaveSettings", yes()}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<SSHServerSettings> server = sshServer(kPasswordType);
    ZSmartPtr<CYAuthModelSSHTunnel> form = tunnelForm(server.get(), c.values);
    ASSERT_TRUE(form);
    EXPECT_EQ(valueOf(form.get(), "ssh.tunnelNeedStoreAuth"), c.on ? "b:true" : "b:false");
    EXPECT_EQ(form->readBack().storeServer, c.on);
  }
}

TEST_F(CYAuthModelGatewayTest, TheTunnelFormRequiresNothing) {
  ZSmartPtr<SSHServerSettings> server = sshServer(kPasswordType);
  server->setPassword(nullptr);
  ZSmartPtr<CYAuthModelSSHTunnel> form = tunnelForm(server.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(errorsOf(form.get()), Errors());
  EXPECT_FALSE(tableOf(form.get())->finish());
}

TEST_F(CYAuthModelGatewayTest, DoneHandsTheTypedSecretAndTheStoreChoiceToTheTunnel) {
  const struct {
    const char* authType;
    const char* field;
    const char* password;
    const char* passphrase;
  } cases[] = {
      {kPasswordType, "ssh.tunnelPassword", "typed", "(null)"},
      {kPublicKeyType, "ssh.tunnelPublicKeyPassphrase", "(null)", "typed"},
      {"ssh.tunnelAuthType.hostbased", nullptr, "(null)", "(null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authType);
    ZSmartPtr<SSHServerSettings> server = sshServer(c.authType);
    ZSmartPtr<ZMutableDictionary> before = server->exportDictionary();
    ZSmartPtr<CYAuthModelSSHTunnel> form = tunnelForm(server.get());
    ASSERT_TRUE(form);
    ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
    if (c.field) {
      EXPECT_EQ(typeInto(table.get(), c.field, "typed"), CYSettingsEdit::kStored);
    }
    EXPECT_EQ(flip(table.get(), "ssh.tunnelNeedStoreAuth", true), CYSettingsEdit::kStored);
    CYAuthModelSSHTunnel::Login login = form->readBack();
    EXPECT_EQ(textOf(login.authType), c.authType);
    EXPECT_EQ(textOf(login.password), c.password);
    EXPECT_EQ(textOf(login.passphrase), c.passphrase);
    EXPECT_TRUE(login.storeServer);
    // The server itself is the prompt's to change and save.
    EXPECT_EQ(entriesOf(server->exportDictionary().get()), entriesOf(before.get()));
    EXPECT_EQ(form->applyToRecord(m_computer.get()), -1);
  }
}

// --- RD Gateway

TEST_F(CYAuthModelGatewayTest, TheGatewayFormShowsTheGatewaysLoginWithTheSwitchOff) {
  ZSmartPtr<RDGServerSettings> stored = gateway();
  ZSmartPtr<CYAuthModelRDGateway> form = gatewayForm(stored.get());
  ASSERT_TRUE(form);
  EXPECT_EQ(valueOf(form.get(), "rdp.tsgPassword"), "gw-pass");
  EXPECT_EQ(valueOf(form.get(), "rdp.tsgNeedStoreAuth"), "(null)");
  EXPECT_EQ(dumpOf(form.get()),
            "section \"RD Gateway\"\n"
            "  string rdp.tsgUsername title=\"Username\" value=\"gw-user\" placeholder=\"Username\" first-responder\n"
            "  password rdp.tsgPassword title=\"Password\" value=<hidden> placeholder=\"Password\"\n"
            "  string rdp.tsgDomain title=\"Domain\" value=\"GW\" placeholder=\"optional\"\n"
            "  bool rdp.tsgNeedStoreAuth title=\"Store Credentials\" off\n");
}

TEST_F(CYAuthModelGatewayTest, AGatewayWithoutALoginStartsEmptyAndAnEmptyUserPasses) {
  ZSmartPtr<RDGServerSettings> empty = RDGServerSettings::create(m_keychain.get());
  ZSmartPtr<CYAuthModelRDGateway> form = gatewayForm(empty.get());
  ASSERT_TRUE(form);
  for (const char* key : {"rdp.tsgUsername", "rdp.tsgPassword", "rdp.tsgDomain"}) {
    EXPECT_EQ(valueOf(form.get(), key), "(null)") << key;
  }
  ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
  typeInto(table.get(), "rdp.tsgUsername", "");
  EXPECT_EQ(errorsOf(form.get()), Errors());
  EXPECT_FALSE(table->finish());
}

TEST_F(CYAuthModelGatewayTest, DoneWritesTheLoginIntoTheGatewayAndItsKeychainItem) {
  for (bool store : {true, false}) {
    SCOPED_TRACE(store);
    ZSmartPtr<RDGServerSettings> stored = gateway();
    ZSmartPtr<CYAuthModelRDGateway> form = gatewayForm(stored.get());
    ASSERT_TRUE(form);
    ZSmartPtr<CYSettingsTable> table = tableOf(form.get());
    typeInto(table.get(), "rdp.tsgUsername", "new-user");
    typeInto(table.get(), "rdp.tsgPassword", "new-pass");
    if (store) flip(table.get(), "rdp.tsgNeedStoreAuth", true);
    // A domain left out of the form is removed from the gateway.
    form->setObjectForKey(nullptr, str("rdp.tsgDomain").get());
    // The running connection's own gateway.
    ZSmartPtr<RDGServerSettings> running = zCast<RDGServerSettings>(stored->copy());
    ASSERT_TRUE(running);
    EXPECT_EQ(form->applyToGateway(running.get()), store);
    EXPECT_EQ(valueOf(running.get(), "rdp.tsgUsername"), "new-user");
    EXPECT_EQ(valueOf(running.get(), "rdp.tsgPassword"), "new-pass");
    EXPECT_EQ(valueOf(running.get(), "rdp.tsgDomain"), "(null)");
    // What the prompt's save of the gateway keeps.
    ASSERT_EQ(running->saveSecretsToKeychain(), 0);
    ZSmartPtr<ZMutableString> service = running->keychainService();
    ZSmartPtr<ZDictionary> item = m_keychain->itemForService(service.get());
    ASSERT_TRUE(item);
    EXPECT_EQ(textOf(item->objectForKeyAs<ZString>(str("account").get())), "new-user");
    EXPECT_EQ(
        textOf(ZString::createWithData(m_keychain->passwordForService(service.get()).get(), kZStringEncodingUTF8)),
        "new-pass");
  }
}

TEST_F(CYAuthModelGatewayTest, NoGatewayGetsNothingAndIsNeverSaved) {
  ZSmartPtr<RDGServerSettings> stored = gateway();
  ZSmartPtr<CYAuthModelRDGateway> form = gatewayForm(stored.get());
  ASSERT_TRUE(form);
  tableOf(form.get());
  form->setBoolForKey(true, str("rdp.tsgNeedStoreAuth").get());
  EXPECT_FALSE(form->applyToGateway(nullptr));
  EXPECT_EQ(form->applyToRecord(m_computer.get()), -1);
}

}  // namespace
