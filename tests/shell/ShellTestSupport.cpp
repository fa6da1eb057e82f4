#include "tests/shell/ShellTestSupport.h"

#include <filesystem>

#include "app/settings/RFBSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZStream.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocketEndpoint.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/PrivateXDGFolders.h"

namespace shell_test {
namespace {

PrivateXDGFolders s_folders;

// The scripted classes ahead of the real SSH connector and interface list;
// the scripted connection after the VNC session. The renderer is the real
// one, which the viewer draws and takes its thumbnails from.
ZClassRegistration<ScriptedConnection> s_scripted(CYRemoteConnection::kClassName, 2);
ZClassRegistration<ScriptedVNCConnection> s_scriptedVNC(CYRemoteConnection::kClassName, 0);
ZClassRegistration<TestSSHConnector> s_ssh(CYConnectorSSH::kClassName, 0);
ZClassRegistration<TestIfaceList> s_interfaces(ZNetIfaceList::kClassName, 0);

ZSmartPtr<ZArray> arrayOf(ZObject* object) {
  ZSmartPtr<ZMutableArray> array = ZMutableArray::create();
  array->addObject(object);
  return array;
}

std::string indexed(const char* prefix, int64_t index) { return prefix + std::to_string(index); }

bool onMainThread() { return ZMainLoop::main()->isMainThread(); }

}  // namespace

// --- Server list

TestServerList::TestServerList() : m_keychain(test_doubles::FakeKeychain::create()) {
  char pattern[] = "/tmp/calyra-shell-list-XXXXXX";
  m_root = mkdtemp(pattern);
  const char* folders[] = {"servers", "screenshots", "sshKeys", "deviceProperties"};
  for (const char* folder : folders) std::filesystem::create_directories(m_root + "/" + folder);
  m_list = ZSmartPtr<CYServerList>(new CYServerList());
  m_list->useKeychain(m_keychain.get());
  m_list->init(zString(m_root + "/servers").get(), nullptr, zString(m_root + "/screenshots").get(),
               zString(m_root + "/sshKeys").get(), zString(m_root + "/deviceProperties").get(), nullptr,
               zString("com.calyra.Calyra").get(), zString("shell-test").get(), zString("1").get(), nullptr);
  m_list->setCloudStorageType(0);
}

TestServerList::~TestServerList() {
  m_list = nullptr;
  std::error_code ignored;
  std::filesystem::remove_all(m_root, ignored);
}

// --- Delegate

std::string stateFields(CYServerConnection* connection, int32_t state) {
  switch (state) {
    case CYServerConnection::kStateRequestAppleSession:
      return text(connection->userOnConsole().get()) + " " + std::to_string(connection->wouldAsk()) + " " +
             std::to_string(connection->wouldLogin());
    case CYServerConnection::kStateRequestRDPAuth:
      return text(connection->rdpUsername().get()) + " " + text(connection->rdpPassword().get()) + " " +
             text(connection->rdpDomain().get());
    case CYServerConnection::kStateRequestRDPGatewayAuth:
      return text(connection->rdpGatewayUsername().get()) + " " + text(connection->rdpGatewayPassword().get()) + " " +
             text(connection->rdpGatewayDomain().get());
    case CYServerConnection::kStateRequestRDPCertificate: {
      const ZSmartPtr<ZSSLCertificate> certificate = connection->newCert();
      return text(connection->certHost().get()) + " " +
             (certificate ? text(certificate->subjectText().get()) : "(null)") + " " +
             std::to_string(connection->isCertChanged());
    }
    case CYServerConnection::kStateRequestCYPAuthType: {
      const ZSmartPtr<ZArray> types =
          zCast<ZArray>(connection->settings()->objectForKey(zString("cyp.allowedAuthTypes").get()));
      const ZSmartPtr<ZNumber> first = types && types->count() ? types->objectAtIndexAs<ZNumber>(0) : nullptr;
      return first ? std::to_string(first->longLongValue()) : "(none)";
    }
    case CYServerConnection::kStateRequestCYPSession: {
      const ZSmartPtr<ZArray> sessions = connection->cypSessions();
      return sessions && sessions->count() ? text(sessions->objectAtIndexAs<ZString>(0).get()) : "(none)";
    }
    case CYServerConnection::kStateAuthFailed:
      return std::to_string(connection->authResult()) + " " + text(connection->extendedError().get());
    case CYServerConnection::kStateError: return std::to_string(connection->error());
    case CYServerConnection::kStateTrustQuestion:
      return text(connection->trustHost().get()) + " " + text(connection->trustFingerprint().get());
    default: return "";
  }
}

void RecordingDelegate::serverConnectionDidChangeState(CYServerConnection* connection, int32_t state) {
  announcements.push_back({state, onMainThread(), stateFields(connection, state)});
  if (onState) onState(connection, state);
}

std::vector<int32_t> RecordingDelegate::states() const {
  std::vector<int32_t> states;
  for (const Announcement& announcement : announcements) states.push_back(announcement.state);
  return states;
}

bool RecordingDelegate::saw(int32_t state) const {
  for (const Announcement& announcement : announcements) {
    if (announcement.state == state) return true;
  }
  return false;
}

// --- Answers

void AnswerLog::add(std::string name, std::string detail) {
  const int32_t state = stateProbe ? stateProbe() : -1;
  std::lock_guard lock(m_mutex);
  m_answers.push_back({std::move(name), std::move(detail), onMainThread(), state});
}

std::vector<Answer> AnswerLog::answers() const {
  std::lock_guard lock(m_mutex);
  return m_answers;
}

std::vector<std::string> AnswerLog::names() const {
  std::vector<std::string> names;
  for (const Answer& answer : answers()) names.push_back(answer.name);
  return names;
}

void AnswerLog::clear() {
  std::lock_guard lock(m_mutex);
  m_answers.clear();
}

ZSmartPtr<ZData> TestCertificate::fingerprint() const { return ZData::createWithBytes(m_name.data(), m_name.size()); }

// --- Scripted connection

void* ScriptedConnection::castTo(ZClassName name) {
  if (name == kClassName) return this;
  if (void* found = CYRemoteConnection::castTo(name)) return found;
  if (name == MCYRemoteConnectionRFB::kClassName) return static_cast<MCYRemoteConnectionRFB*>(this);
  if (name == MCYAppleRFBFeatures::kClassName) return static_cast<MCYAppleRFBFeatures*>(this);
  if (name == MCYRemoteConnectionRDP::kClassName) return static_cast<MCYRemoteConnectionRDP*>(this);
  if (name == MCYRemoteConnectionCYP::kClassName) return static_cast<MCYRemoteConnectionCYP*>(this);
  if (name == MCYRemoteConnectionPOS::kClassName) return static_cast<MCYRemoteConnectionPOS*>(this);
  if (name == MCYDesktopSize::kClassName) return static_cast<MCYDesktopSize*>(this);
  if (name == MCYViewResize::kClassName) return static_cast<MCYViewResize*>(this);
  if (name == MCYScreenLocking::kClassName) return static_cast<MCYScreenLocking*>(this);
  return nullptr;
}

bool ScriptedConnection::canHandleSettings(RFBServerSettings* settings) {
  if (!settings) return false;
  if (settings->castTo(RDPSettings::kClassName) || settings->castTo(CYPSettings::kClassName)) return true;
  const ZSmartPtr<ZString> type = settings->connectionType();
  return type && zUTF8(type.get()).starts_with("connectionTypeTest");
}

void ScriptedConnection::stop() {
  ++stops;
  if (m_stopped.exchange(true) || !emptiesListsOnStop) return;
  if (m_connector) {
    if (ZSmartPtr<CYConnectorSSH> ssh = m_connector->sshConnector()) ssh->removeAllListeners();
  }
  removeRFBListeners();
  removeAppleFeatureListeners();
  removeRDPListeners();
  removeCYPListeners();
  removePOSListeners();
  removeDesktopSizeListeners();
  removeScreenLockingListeners();
  disconnectCallbacks();
}

uint64_t ScriptedConnection::listenerCount() {
  uint64_t count =
      error().count() + authResult().count() + didValidateFramebuffer().count() + fileClientReady().count() +
      requestSecurityType().count() + MCYRemoteConnectionRFB::requestSessionSelect().count() +
      sessionSelectFailed().count() + waitSessionSelect().count() + userNameAndIcon().count() + requestAuth().count() +
      requestGatewayAuth().count() + requestCertificate().count() + requestPerformanceProfile().count() +
      requestAuthType().count() + MCYRemoteConnectionCYP::requestSessionSelect().count() +
      requestDesktopSize().count() + requestCurrentDesktopSize().count() + requestFullscreenDesktopSize().count();
  if (ZSmartPtr<CYConnectorSSH> ssh = m_connector ? m_connector->sshConnector() : nullptr) {
    count += ssh->establishingTunnel().count() + ssh->requestPassword().count() +
             ssh->requestPublicKeyPassphrase().count() + ssh->requestHostKeyTrust().count();
  }
  return count;
}

void ScriptedConnection::fireFor(int32_t state, int64_t index) {
  const ZSmartPtr<CYConnectorSSH> ssh = m_connector ? m_connector->sshConnector() : nullptr;
  switch (state) {
    case CYServerConnection::kStateEstablishingSSHTunnel:
      if (ssh) ssh->establishingTunnel().fire(ssh.get());
      break;
    case CYServerConnection::kStateRequestSecurityType:
      requestSecurityType().fire(this, arrayOf(ZNumber::numberWithLongLong(2).get()).get());
      break;
    case CYServerConnection::kStateRequestSSHPassword:
      if (ssh) ssh->requestPassword().fire(ssh.get());
      break;
    case CYServerConnection::kStateRequestSSHPassphrase:
      if (ssh) ssh->requestPublicKeyPassphrase().fire(ssh.get());
      break;
    case CYServerConnection::kStateRequestAppleSession:
      MCYRemoteConnectionRFB::requestSessionSelect().fire(this, zString(indexed("u", index)).get(), index % 2 == 1,
                                                          index % 3 == 0);
      break;
    case CYServerConnection::kStateWaitAppleSession: waitSessionSelect().fire(this); break;
    case CYServerConnection::kStateAppleSessionDeclined: sessionSelectFailed().fire(this); break;
    case CYServerConnection::kStateRequestRDPAuth:
      requestAuth().fire(this, zString(indexed("u", index)).get(), zString(indexed("p", index)).get(),
                         zString(indexed("d", index)).get());
      break;
    case CYServerConnection::kStateRequestRDPGatewayAuth:
      requestGatewayAuth().fire(this, zString(indexed("g", index)).get(), zString(indexed("q", index)).get(),
                                zString(indexed("e", index)).get());
      break;
    case CYServerConnection::kStateRequestRDPCertificate: {
      ZSmartPtr<TestCertificate> certificate(new TestCertificate(indexed("c", index)));
      requestCertificate().fire(this, zString(indexed("h", index)).get(), certificate.get(), index % 2 == 1);
      break;
    }
    case CYServerConnection::kStateRequestCYPAuthType:
      requestAuthType().fire(this, arrayOf(ZNumber::numberWithLongLong(index).get()).get());
      break;
    case CYServerConnection::kStateRequestCYPSession:
      MCYRemoteConnectionCYP::requestSessionSelect().fire(this, arrayOf(zString(indexed("s", index)).get()).get());
      break;
    case CYServerConnection::kStateAuthFailed: authResult().fire(this, ZResultValue(-2050)); break;
    case CYServerConnection::kStateAuthenticated: authResult().fire(this, ZResultValue(0)); break;
    case CYServerConnection::kStateFramebufferValid: didValidateFramebuffer().fire(this); break;
    case CYServerConnection::kStateFileClientReady: fileClientReady().fire(this); break;
    case CYServerConnection::kStateError: error().fire(this, ZResultValue(static_cast<int32_t>(-index))); break;
    case CYServerConnection::kStateTrustQuestion:
      if (ssh) {
        const ZSmartPtr<ZHostEndpoint> host = ZHostEndpoint::create(zString(indexed("h", index)).get(), 22);
        ssh->requestHostKeyTrust().fire(ssh.get(), host.get(), zString(indexed("SHA256:f", index)).get());
      }
      break;
    default: break;
  }
}

std::string ScriptedConnection::expectedFields(int32_t state, int64_t index) {
  const std::string i = std::to_string(index);
  switch (state) {
    case CYServerConnection::kStateRequestAppleSession:
      return "u" + i + " " + std::to_string(index % 2 == 1) + " " + std::to_string(index % 3 == 0);
    case CYServerConnection::kStateRequestRDPAuth: return "u" + i + " p" + i + " d" + i;
    case CYServerConnection::kStateRequestRDPGatewayAuth: return "g" + i + " q" + i + " e" + i;
    case CYServerConnection::kStateRequestRDPCertificate:
      return "h" + i + " c" + i + " " + std::to_string(index % 2 == 1);
    case CYServerConnection::kStateRequestCYPAuthType: return i;
    case CYServerConnection::kStateRequestCYPSession: return "s" + i;
    case CYServerConnection::kStateAuthFailed: return "-2050 scripted failure";
    case CYServerConnection::kStateError: return std::to_string(-index);
    case CYServerConnection::kStateTrustQuestion: return "h" + i + ":22 SHA256:f" + i;
    default: return "";
  }
}

void ScriptedConnection::continueWithSecurityType(int32_t type, ZString* user, ZString* password, bool remember) {
  log.add("continueWithSecurityType",
          std::to_string(type) + " " + text(user) + " " + text(password) + " " + std::to_string(remember));
}

void ScriptedConnection::continueWithSessionSelect(bool separateSession) {
  log.add("continueWithSessionSelect", separateSession ? "1" : "0");
}

void ScriptedConnection::acceptCertificate(ZSSLCertificate* certificate) {
  log.add("acceptCertificate", certificate ? text(certificate->subjectText().get()) : "(null)");
}

void ScriptedConnection::continueWithAuth(ZString* user, ZString* password, ZString* domain, bool remember) {
  log.add("continueWithRDPAuth",
          text(user) + " " + text(password) + " " + text(domain) + " " + std::to_string(remember));
}

void ScriptedConnection::continueWithGatewayAuth(ZString* user, ZString* password, ZString* domain, bool remember) {
  log.add("continueWithGatewayAuth",
          text(user) + " " + text(password) + " " + text(domain) + " " + std::to_string(remember));
}

void ScriptedConnection::continueWithAuth(CYPClientAuthCredentials* credentials) {
  log.add("continueWithCYPAuth", std::to_string(credentials->authType()) + " " + text(credentials->userName()) + " " +
                                     text(credentials->password()) + " " +
                                     std::to_string(credentials->storeCredentials()));
}

void ScriptedConnection::setDesktopSize(int64_t width, int64_t height) {
  log.add("setPOSDesktopSize", std::to_string(width) + "x" + std::to_string(height));
}

void ScriptedConnection::setDesktopSize(int64_t width, int64_t height, double desktopScale, double screenScale) {
  log.add("setDesktopSize", std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(desktopScale) +
                                " " + std::to_string(screenScale));
}

int32_t ScriptedConnection::setScreenLocked(bool locked, ZString* message) {
  log.add("setScreenLocked", std::to_string(locked) + " " + text(message));
  return 0;
}

bool ScriptedVNCConnection::canHandleSettings(RFBServerSettings* settings) {
  return settings && settings->castTo(RFBSettings::kClassName) && settings->boolForKey(zString("test.scripted").get());
}

// --- Interfaces

ZSmartPtr<ZMutableArray> TestIfaceList::interfaces(bool) {
  ZSmartPtr<ZMutableArray> records = ZMutableArray::create();
  std::lock_guard lock(s_mutex);
  for (const std::string& name : s_names) {
    ZSmartPtr<ZMutableDictionary> record = ZMutableDictionary::create();
    record->setObjectForKey(zString(name).get(), zString("name").get());
    record->setObjectForKey(ZNumber::numberWithBool(true).get(), zString("up").get());
    record->setObjectForKey(ZSocketAddress::createIPv4(0x0A000002).get(), zString("address").get());
    records->addObject(record.get());
  }
  return records;
}

ZSmartPtr<RFBServerSettings> testRecord(const char* type) {
  return RFBServerSettings::createWithType(zString(type).get(), zString("computer").get(), zString("127.0.0.1").get(),
                                           nullptr);
}

}  // namespace shell_test

namespace shell_test {

ZSmartPtr<RFBServerSettings> scriptedVNCRecord() {
  ZSmartPtr<RFBServerSettings> record = testRecord(RFBServerSettings::kConnectionTypeVNC);
  record->setBoolForKey(true, zString("test.scripted").get());
  record->setBoolForKey(true, zString("ssh.useTunnel").get());
  record->setObjectForKey(zString("127.0.0.1").get(), zString("ssh.tunnelHost").get());
  record->setObjectForKey(zString("tunnel").get(), zString("ssh.tunnelUsername").get());
  return record;
}

}  // namespace shell_test
