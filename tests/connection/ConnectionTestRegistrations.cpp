// The test program's connection classes, registered as the sessions are: VNC
// first, then RDP, then VELA, each with priority 1; and the scripted SSH and
// cloud connectors and a connection-info reporter under their names; the
// scripted SSH connector with priority 0, ahead of the real one.

#include "tests/connection/ConnectionTestSupport.h"

namespace connection_test {
namespace {

ZClassRegistration<TestConnectionVNC> s_vnc(CYRemoteConnection::kClassName, 1);
ZClassRegistration<TestConnectionRDP> s_rdp(CYRemoteConnection::kClassName, 1);
ZClassRegistration<TestConnectionVELA> s_vela(CYRemoteConnection::kClassName, 1);
ZClassRegistration<TestSSHConnector> s_ssh(CYConnectorSSH::kClassName, 0);
ZClassRegistration<TestCloudConnector> s_cloud(CYConnectorGS::kClassName, 1);
ZClassRegistration<TestConnectionInfoReporter> s_reporter;

}  // namespace
}  // namespace connection_test
