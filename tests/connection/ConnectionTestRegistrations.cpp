// The test program's connection classes, registered as the sessions are: VNC
// first, then RDP, then VELA, each with the same priority; and the scripted
// SSH and cloud connectors and a connection-info reporter under their names.
// Priority 0 puts them ahead of the real sessions and the real SSH and cloud
// connectors (priority 1) that a program linking the framework carries too.

#include "tests/connection/ConnectionTestSupport.h"

namespace connection_test {
namespace {

ZClassRegistration<TestConnectionVNC> s_vnc(CYRemoteConnection::kClassName, 0);
ZClassRegistration<TestConnectionRDP> s_rdp(CYRemoteConnection::kClassName, 0);
ZClassRegistration<TestConnectionVELA> s_vela(CYRemoteConnection::kClassName, 0);
ZClassRegistration<TestSSHConnector> s_ssh(CYConnectorSSH::kClassName, 0);
ZClassRegistration<TestCloudConnector> s_cloud(CYConnectorGS::kClassName, 0);
ZClassRegistration<TestConnectionInfoReporter> s_reporter;

}  // namespace
}  // namespace connection_test
