#pragma once
// What the settings editor tests share: the credential-form fixture (its
// application settings and in-memory keychain) with a server list of the
// test's own that holds two groups, an SSH server, an RD gateway and a
// shared credential for rows to refer to.

#include <gtest/gtest.h>

#include <string>

#include "app/discovery/CYNetScannerStored.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYCommonCredential.h"
#include "tests/settings/AuthFormTestSupport.h"

namespace settings_ui_test {

using settings_test::str;
using settings_test::textOf;

constexpr char kGroupA[] = "AAAAAAAA-0000-0000-0000-00000000000A";
constexpr char kGroupB[] = "BBBBBBBB-0000-0000-0000-00000000000B";

class EditorFixture : public settings_test::AuthFormTest {
 protected:
  void SetUp() override {
    AuthFormTest::SetUp();
    for (const char* folder : {"servers", "screenshots", "sshKeys", "deviceProperties"}) {
      std::filesystem::create_directories(m_folder.path(folder));
    }
    m_list = ZSmartPtr<CYServerList>(new CYServerList());
    m_list->useKeychain(m_keychain.get());
    m_list->init(str(m_folder.path("servers")).get(), nullptr, str(m_folder.path("screenshots")).get(),
                 str(m_folder.path("sshKeys")).get(), str(m_folder.path("deviceProperties")).get(), nullptr,
                 str("com.calyra.Calyra").get(), str("zo-diz").get(), str("1").get(), nullptr);
    m_list->setCloudStorageType(0);
    m_list->addScanner(CYNetScannerStored::create(m_list.get(), str(kGroupA).get(), str("Office").get()).get());
    m_list->addScanner(CYNetScannerStored::create(m_list.get(), str(kGroupB).get(), str("Lab").get()).get());

    m_sshServer = SSHServerSettings::create(m_keychain.get());
    m_sshServer->setObjectForKey(str("jump.example").get(), str("ssh.tunnelHost").get());
    m_sshServer->setObjectForKey(str("ops").get(), str("ssh.tunnelUsername").get());
    m_list->storeSSHServer(m_sshServer.get(), false);
    m_gateway = RDGServerSettings::create(m_keychain.get());
    m_gateway->setObjectForKey(str("gw.example").get(), str("rdp.tsgHost").get());
    m_list->storeRDGateway(m_gateway.get(), false);
    m_credential = CYCommonCredential::create(m_keychain.get());
    m_credential->setObjectForKey(str("Admin login").get(), str("name").get());
    m_list->storeCommonCredential(m_credential.get());
  }

  ZSmartPtr<CYServerList> m_list;
  ZSmartPtr<SSHServerSettings> m_sshServer;
  ZSmartPtr<RDGServerSettings> m_gateway;
  ZSmartPtr<CYCommonCredential> m_credential;
};

}  // namespace settings_ui_test
