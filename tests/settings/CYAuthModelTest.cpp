// What every credential form shares: which form a login gets, the form's own
// values, its copy, the application setting that starts its "Store
// Credentials" switch, and that editing a form never changes a record.

#include "app/settings/CYAuthModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/settings/CYAuthModelRDGateway.h"
#include "app/settings/CYAuthModelSSHTunnel.h"
#include "tests/settings/AuthFormTestSupport.h"

namespace {

using namespace settings_test;

enum class Kind { kTunnel, kGateway, kVNC, kRDP, kVELA };

struct FormKind {
  Kind kind;
  const char* className;
  const char* connectionType;
  // The form's keys, each set to a value the records never hold.
  std::vector<const char*> keys;
};

const FormKind kForms[] = {
    {Kind::kTunnel,
     "CYAuthModelSSHTunnel",
     "connectionTypeVNC",
     {"ssh.tunnelAuthType", "ssh.tunnelPassword", "ssh.tunnelNeedStoreAuth"}},
    {Kind::kGateway,
     "CYAuthModelRDGateway",
     "connectionTypeRDP",
     {"rdp.tsgUsername", "rdp.tsgPassword", "rdp.tsgDomain", "rdp.tsgNeedStoreAuth"}},
    {Kind::kVNC,
     "CYAuthModelRFB",
     "connectionTypeVNC",
     {"securityType", "vncPassword", "apple.username", "apple.password", "needStoreAuth"}},
    {Kind::kRDP,
     "CYAuthModelRDP",
     "connectionTypeRDP",
     {"rdp.username", "rdp.password", "rdp.domain", "rdp.needStoreAuth"}},
    {Kind::kVELA,
     "CYAuthModelCYP",
     "connectionTypeCYP",
     {"cyp.authType", "cyp.username", "cyp.password", "cyp.needStoreAuth"}},
};

class CYAuthModelTest : public AuthFormTest {
 protected:
  // The computer, SSH server and gateway of one form of each kind, each
  // with stored credentials of its own.
  void makeRecords(const FormKind& kind) {
    m_computer = record(kind.connectionType, {{"supportedSecurityTypes", numbers({2, 30})},
                                              {"securityType", num(30)},
                                              {"cyp.allowedAuthTypes", numbers({5, 6})},
                                              {"cyp.authType", num(6)},
                                              {"ssh.useTunnel", yes()},
                                              {"ssh.tunnelNeedStoreAuth", yes()}});
    for (const auto& [key, value] : {std::pair{"apple.username", "mac-user"},
                                     {"apple.password", "mac-pass"},
                                     {"rdp.username", "ann"},
                                     {"rdp.password", "rdp-pass"},
                                     {"rdp.domain", "CORP"},
                                     {"cyp.username", "me"},
                                     {"cyp.password", "cyp-pass"},
                                     {"ssh.tunnelPassword", "inline-pass"}}) {
      m_computer->setObjectForKey(str(value).get(), str(key).get());
    }
    m_computer = savedAndRead(m_computer.get());
    m_computer->setObjectForKey(numbers({2, 30}).get(), str("supportedSecurityTypes").get());
    m_computer->setObjectForKey(numbers({5, 6}).get(), str("cyp.allowedAuthTypes").get());
    m_sshServer = nullptr;
    m_gateway = nullptr;
    if (kind.kind == Kind::kTunnel) {
      m_sshServer = SSHServerSettings::create(m_keychain.get());
      m_sshServer->setHost(str("jump.example.test").get());
      m_sshServer->setPassword(str("tunnel-pass").get());
    }
    if (kind.kind == Kind::kGateway) {
      m_gateway = RDGServerSettings::create(m_keychain.get());
      m_gateway->setBoolForKey(false, str("rdp.tsgUseSameCredentials").get());
      m_gateway->setObjectForKey(str("gw-user").get(), str("rdp.tsgUsername").get());
      m_gateway->setObjectForKey(str("gw-pass").get(), str("rdp.tsgPassword").get());
    }
  }

  ZSmartPtr<CYAuthModel> formOf(const FormKind& kind) {
    makeRecords(kind);
    return form(m_computer.get(), m_sshServer.get(), m_gateway.get());
  }

  ZSmartPtr<RFBServerSettings> m_computer;
  ZSmartPtr<SSHServerSettings> m_sshServer;
  ZSmartPtr<RDGServerSettings> m_gateway;
};

TEST_F(CYAuthModelTest, TheLoginDecidesTheForm) {
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(m_keychain.get());
  ZSmartPtr<RDGServerSettings> gateway = RDGServerSettings::create(m_keychain.get());
  ZSmartPtr<ZNumber> notText = ZNumber::numberWithInt(1);
  const struct {
    const char* name;
    ZSmartPtr<ZObject> connectionType;
    SSHServerSettings* sshServer;
    RDGServerSettings* gateway;
    const char* form;
  } cases[] = {
      {"tunnel and gateway", text("connectionTypeRDP"), server.get(), gateway.get(), "CYAuthModelSSHTunnel"},
      {"tunnel", text("connectionTypeVNC"), server.get(), nullptr, "CYAuthModelSSHTunnel"},
      {"gateway", text("connectionTypeRDP"), nullptr, gateway.get(), "CYAuthModelRDGateway"},
      {"VNC", text("connectionTypeVNC"), nullptr, nullptr, "CYAuthModelRFB"},
      {"RDP", text("connectionTypeRDP"), nullptr, nullptr, "CYAuthModelRDP"},
      {"VELA", text("connectionTypeCYP"), nullptr, nullptr, "CYAuthModelCYP"},
      {"SSH", text("connectionTypeSSH"), nullptr, nullptr, "(none)"},
      {"another protocol", text("connectionTypeTest"), nullptr, nullptr, "(none)"},
      {"another spelling", text("connectionTypeVnc"), nullptr, nullptr, "(none)"},
      {"no type", notText, nullptr, nullptr, "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<RFBServerSettings> computer = record("connectionTypeVNC", {{"connectionType", c.connectionType}});
    ZSmartPtr<CYAuthModel> made = CYAuthModel::create(computer.get(), c.sshServer, c.gateway, m_appSettings.get());
    EXPECT_EQ(made ? made->className() : "(none)", std::string(c.form));
    if (!made) continue;
    EXPECT_EQ(made->settings(), computer.get());
    EXPECT_EQ(textOf(made->connectionType()), textOf(zCast<ZString>(c.connectionType)));
  }
  EXPECT_FALSE(CYAuthModel::create(nullptr, server.get(), gateway.get(), m_appSettings.get()));
}

TEST_F(CYAuthModelTest, OnlyVNCAndVELAFormsNeedAnOfferedType) {
  // The VNC and VELA cases are those forms' own tests.
  EXPECT_TRUE(CYAuthModel::hasOfferedTypes(record("connectionTypeRDP", {}).get()));
  EXPECT_TRUE(CYAuthModel::hasOfferedTypes(record("connectionTypeTest", {}).get()));
  EXPECT_FALSE(CYAuthModel::hasOfferedTypes(nullptr));
  EXPECT_STREQ(CYAuthModel::kNoAuthTypesMessage, "No available authentication types");
}

TEST_F(CYAuthModelTest, AFormIsASettingsModelOfItsOwnKind) {
  for (const FormKind& kind : kForms) {
    SCOPED_TRACE(kind.className);
    ZSmartPtr<CYAuthModel> made = formOf(kind);
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->className(), kind.className);
    // Casts go by the class's own name constant.
    EXPECT_EQ(made->castTo(made->className()), made.get());
    EXPECT_EQ(zCastBorrowed<CYAuthModel>(made.get()), made.get());
    EXPECT_TRUE(zCastBorrowed<CYSettingsModel>(made.get()));
    EXPECT_TRUE(zCastBorrowed<CYSettingsModelBuilder>(made.get()));
    EXPECT_FALSE(zCastBorrowed<RFBServerSettings>(made.get()));
    EXPECT_STREQ(textOf(made->description()).c_str(), kind.className);
  }
}

TEST_F(CYAuthModelTest, TheFormsCarryEverythingInTheirItems) {
  for (const FormKind& kind : kForms) {
    SCOPED_TRACE(kind.className);
    ZSmartPtr<CYAuthModel> made = formOf(kind);
    ASSERT_TRUE(made);
    std::vector<const char*> keys = kind.keys;
    keys.push_back("name");
    keys.push_back("port");
    for (const char* key : keys) EXPECT_FALSE(made->descriptionForKey(str(key).get())) << key;
  }
}

TEST_F(CYAuthModelTest, AFormKeepsWhatItIsGivenUntilItIsRemoved) {
  ZSmartPtr<CYAuthModel> made = formOf(kForms[3]);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->setObjectForKey(str("bob").get(), str("rdp.username").get()), 0);
  EXPECT_EQ(made->setObjectForKey(str("carol").get(), str("rdp.username").get()), 0);
  EXPECT_EQ(valueOf(made.get(), "rdp.username"), "carol");
  EXPECT_EQ(made->setObjectForKey(nullptr, str("rdp.username").get()), 0);
  EXPECT_EQ(valueOf(made.get(), "rdp.username"), "(null)");
  EXPECT_EQ(valueOf(made.get(), "no.such.key"), "(null)");
}

TEST_F(CYAuthModelTest, TheConnectionTypeIsTheOneSeenWhenTheRecordWasAttached) {
  ZSmartPtr<CYAuthModel> made = formOf(kForms[2]);
  ASSERT_TRUE(made);
  m_computer->setObjectForKey(str("connectionTypeRDP").get(), str("connectionType").get());
  EXPECT_EQ(textOf(made->connectionType()), "connectionTypeVNC");
  ZSmartPtr<RFBServerSettings> vela = record("connectionTypeCYP", {});
  made->setSettings(vela.get());
  EXPECT_EQ(textOf(made->connectionType()), "connectionTypeCYP");
  EXPECT_EQ(made->settings(), vela.get());
  // Attaching starts with no values.
  EXPECT_EQ(valueOf(made.get(), "securityType"), "(null)");
}

TEST_F(CYAuthModelTest, ACopyStartsAfreshFromTheRecords) {
  for (const FormKind& kind : kForms) {
    SCOPED_TRACE(kind.className);
    ZSmartPtr<CYAuthModel> made = formOf(kind);
    ASSERT_TRUE(made);
    ZSmartPtr<CYAuthModel> fresh = form(m_computer.get(), m_sshServer.get(), m_gateway.get());
    for (const char* key : kind.keys) made->setObjectForKey(str("edited").get(), str(key).get());
    ZSmartPtr<CYAuthModel> copied = zCast<CYAuthModel>(made->copy());
    ASSERT_TRUE(copied);
    EXPECT_STREQ(copied->className(), kind.className);
    EXPECT_NE(copied.get(), made.get());
    EXPECT_EQ(copied->settings(), m_computer.get());
    for (const char* key : kind.keys) EXPECT_EQ(valueOf(copied.get(), key), valueOf(fresh.get(), key)) << key;
    if (auto tunnel = zCast<CYAuthModelSSHTunnel>(copied)) {
      EXPECT_EQ(tunnel->sshServer(), m_sshServer.get());
    }
    if (auto gateway = zCast<CYAuthModelRDGateway>(copied)) {
      EXPECT_EQ(gateway->gateway(), m_gateway.get());
    }
  }
}

TEST_F(CYAuthModelTest, TheSwitchOfTheProtocolFormsStartsFromTheApplicationSetting) {
  const struct {
    const char* name;
    std::function<void(CYAppSettings*)> set;
    bool on;
  } cases[] = {
      {"never set", [](CYAppSettings*) {}, true},
      {"turned off", [](CYAppSettings* settings) { settings->setOfferSavingCredentialsByDefault(false); }, false},
      {"turned on again", [](CYAppSettings* settings) { settings->setOfferSavingCredentialsByDefault(true); }, true},
  };
  const std::pair<Kind, const char*> switches[] = {
      {Kind::kVNC, "needStoreAuth"}, {Kind::kRDP, "rdp.needStoreAuth"}, {Kind::kVELA, "cyp.needStoreAuth"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(m_appSettings.get());
    for (const auto& [kind, key] : switches) {
      SCOPED_TRACE(key);
      ZSmartPtr<CYAuthModel> made = formOf(kForms[static_cast<int>(kind)]);
      ASSERT_TRUE(made);
      EXPECT_EQ(valueOf(made.get(), key), c.on ? "b:true" : "b:false");
      // A copy asks the same settings.
      EXPECT_EQ(valueOf(zCast<CYAuthModel>(made->copy()).get(), key), c.on ? "b:true" : "b:false");
    }
  }
  // The application settings keep the choice under their own key.
  EXPECT_EQ(showWithKinds(m_store->objectForKey(str("kCYAppSettingOfferSavingCredentialsByDefault").get()).get()),
            "b:true");
}

TEST_F(CYAuthModelTest, VNCAndRDPFormsOfferToStoreOnComputersThatAreNeverSaved) {
  for (Kind kind : {Kind::kVNC, Kind::kRDP}) {
    const FormKind& formKind = kForms[static_cast<int>(kind)];
    SCOPED_TRACE(formKind.className);
    makeRecords(formKind);
    m_computer->setBoolForKey(true, str("settings.doNotSaveSettings").get());
    ZSmartPtr<CYAuthModel> made = form(m_computer.get());
    ASSERT_TRUE(made);
    EXPECT_NE(dumpOf(made.get()).find("title=\"Store Credentials\" on"), std::string::npos);
  }
}

TEST_F(CYAuthModelTest, EditingAFormNeverChangesARecord) {
  for (const FormKind& kind : kForms) {
    SCOPED_TRACE(kind.className);
    makeRecords(kind);
    RecordSnapshot computer(m_computer.get());
    ZSmartPtr<ZMutableDictionary> server = m_sshServer ? m_sshServer->exportDictionary() : nullptr;
    ZSmartPtr<ZMutableDictionary> gateway = m_gateway ? m_gateway->exportDictionary() : nullptr;

    ZSmartPtr<CYAuthModel> made = form(m_computer.get(), m_sshServer.get(), m_gateway.get());
    ASSERT_TRUE(made);
    ZSmartPtr<CYSettingsTable> table = tableOf(made.get());
    // Every row the editor shows, edited as the editor edits it: text typed,
    // switches flipped, choices picked.
    for (size_t section = 0; section < table->sections().size(); ++section) {
      for (size_t row = 0; row < table->sections()[section].rows.size(); ++row) {
        const CYSettingsTableRow* shown = table->rowAt(section, row);
        if (!shown) continue;
        const std::string type = textOf(shown->type);
        if (type == "string" || type == "password") table->setText(section, row, str("typed").get());
        if (type == "bool") table->setSwitch(section, row, !shown->isOn);
        if (type == "select" && shown->tap == CYSettingsTap::kChoices) table->choose(section, row, 0);
        if (type == "selectInPlaceItem") table->tap(section, row);
      }
    }
    table->finish();
    made->validate();
    made->copy();
    for (const char* key : kind.keys) made->setObjectForKey(nullptr, str(key).get());
    made->buildItems(nullptr, nullptr);

    expectUnchanged(computer, m_computer.get());
    if (server) {
      EXPECT_EQ(entriesOf(m_sshServer->exportDictionary().get()), entriesOf(server.get()));
    }
    if (gateway) {
      EXPECT_EQ(entriesOf(m_gateway->exportDictionary().get()), entriesOf(gateway.get()));
    }
  }
}

}  // namespace
