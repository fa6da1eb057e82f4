#pragma once
// What the tunnel tests share: Debian's sshd and a real Xvnc with VncAuth
// behind it, both started on loopback by the test, and the record of a VNC
// computer reached through that SSH server by its own tunnel keys, with no
// password stored.

#include <gtest/gtest.h>

#include "app/app-settings/CYAppSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZStringUTF8.h"
#include "tests/ssh/SSHTestSupport.h"
#include "tests/support/XvncPeer.h"

class XvncBehindSSHTest : public ssh_test::SSHServerTest {
 protected:
  void SetUp() override {
    if (XvncPeer::program().empty()) GTEST_SKIP() << "Xvnc is not installed";
    startServer({});
    if (IsSkipped()) return;
    XvncOptions options;
    options.security = XvncOptions::Security::kVncAuth;
    ASSERT_TRUE(m_peer.start(options));
    CYAppSettings::appSettings()->setIsAutoreconnect(false);
    CYAppSettings::appSettings()->setIsLockScreenByDefault(false);
  }

  ZSmartPtr<RFBServerSettings> tunnelledRecord(ZKeychain* owner) const {
    ZSmartPtr<RFBServerSettings> record =
        RFBServerSettings::createWithType(zString(RFBServerSettings::kConnectionTypeVNC).get(),
                                          zString("computer").get(), zString("127.0.0.1").get(), owner);
    record->setPort(static_cast<int32_t>(m_peer.port()));
    record->setBoolForKey(true, zString("ssh.useTunnel").get());
    record->setObjectForKey(zString("127.0.0.1").get(), zString("ssh.tunnelHost").get());
    record->setIntForKey(static_cast<int32_t>(m_server->port()), zString("ssh.tunnelPort").get());
    record->setObjectForKey(zString(m_server->user().name).get(), zString("ssh.tunnelUsername").get());
    record->setObjectForKey(zString(SSHServerSettings::kAuthTypePassword).get(), zString("ssh.tunnelAuthType").get());
    return record;
  }

  XvncPeer m_peer;
};
