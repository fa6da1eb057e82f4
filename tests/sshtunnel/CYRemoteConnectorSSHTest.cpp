// The remote connector carrying a session through the real SSH connector:
// a socket to a test sshd, the prompts answered through the connector's
// sshConnector as the connection bridge answers them, and Xvnc's RFB
// greeting read through the channel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/connection/CYConnectorSSHImpl.h"
#include "app/connection/CYRemoteConnector.h"
#include "foundation/ZResultCodes.h"
#include "tests/connection/SSHConnectorTestSupport.h"
#include "tests/support/XvncPeer.h"

namespace {

using ssh_connector_test::Event;
using ssh_connector_test::Prompter;

class RemoteConnectorSSHTest : public ssh_test::SSHServerTest {
 protected:
  void SetUp() override {
    // The known-hosts store lives in the application-support folder.
    setenv("XDG_DATA_HOME", m_stores.path("data").c_str(), 1);
    std::filesystem::create_directories(m_stores.path("data"));
    startServer({});
  }

  // A remote connector for the computer at the port behind the test sshd,
  // whose password the record lacks, and a prompter bound to its SSH
  // connector.
  void makeConnector(int64_t port) {
    m_connector = CYRemoteConnector::create(
        ssh_connector_test::computer(port).get(),
        ssh_connector_test::record(*m_server, SSHServerSettings::kAuthTypePassword).get(), nullptr, 0);
    ZSmartPtr<CYConnectorSSH> ssh = m_connector->sshConnector();
    ASSERT_TRUE(zCast<CYConnectorSSHImpl>(ssh));
    m_prompter->bind(ssh.get());
  }

  ZSmartPtr<CYRemoteConnector> m_connector;
  ZSmartPtr<Prompter> m_prompter{new Prompter()};
};

TEST_F(RemoteConnectorSSHTest, VNCServerGreetsThroughTheTunnel) {
  XvncPeer xvnc;
  if (XvncPeer::program().empty() || !xvnc.start()) GTEST_SKIP() << "Xvnc cannot run here";
  makeConnector(xvnc.port());
  m_prompter->password = ssh_connector_test::answerPassword(m_server->user().password);
  ASSERT_EQ(m_connector->connect(false), 0);
  EXPECT_EQ(m_prompter->count(Event::kEstablishing), 1);
  EXPECT_EQ(m_prompter->count(Event::kHostKey), 1);
  EXPECT_EQ(m_prompter->count(Event::kPassword), 1);

  ZSmartPtr<ZInputStream> input = m_connector->inputStream();
  ZSmartPtr<ZOutputStream> output = m_connector->outputStream();
  ASSERT_TRUE(input && output);
  std::string version(12, '\0');
  uint64_t total = 0;
  ASSERT_EQ(input->readFully(version.data(), version.size(), &total), 0);
  EXPECT_EQ(version, "RFB 003.008\n");
  // The client's version, then the server's list of security types.
  ASSERT_EQ(output->write(version.data(), version.size()), 0);
  uint8_t count = 0;
  ASSERT_EQ(input->readFully(&count, 1, &total), 0);
  EXPECT_GT(count, 0);
}

TEST_F(RemoteConnectorSSHTest, StopDuringThePasswordPromptEndsTheConnect) {
  ssh_test::EchoServer echo;
  makeConnector(echo.port());
  std::atomic<int32_t> result{1};
  std::thread session([&] { result = m_connector->connect(false); });
  ASSERT_TRUE(m_prompter->waitFor(Event::kPassword));
  m_connector->stop();
  session.join();
  EXPECT_EQ(result.load(), kZResultCancelled);
}

}  // namespace
