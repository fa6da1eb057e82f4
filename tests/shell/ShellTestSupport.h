#pragma once
// What the connection-flow tests share: a server list over the test's own
// folders and a fake keychain, a delegate that records every state with the
// fields of that state as it saw them, and a scripted connection class for
// the states the VNC session cannot reach (RDP, VELA, Apple and SSH prompts):
// the test fires its events from any thread and reads back the answers it
// got, with the thread they came on and the state the server connection was
// in. Its SSH connector and the interface list are scripted as well.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/connection/CYAppleDrag.h"
#include "app/connection/CYConnectorSSH.h"
#include "app/connection/CYRemoteConnection.h"
#include "app/discovery/ZNetIfaceList.h"
#include "app/serverlist/CYServerList.h"
#include "app/settings/CYPSettings.h"
#include "app/settings/RDPSettings.h"
#include "app/shell/CYPClientAuthCredentials.h"
#include "app/shell/CYServerConnection.h"
#include "app/shell/MCYDesktopSize.h"
#include "app/shell/MCYRemoteConnectionCYP.h"
#include "app/shell/MCYRemoteConnectionRDP.h"
#include "app/vnc/MCYAppleRFBFeatures.h"
#include "app/vnc/MCYRemoteConnectionRFB.h"
#include "app/vnc/MCYScreenLocking.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "security/ZSSLCertificate.h"
#include "tests/support/LogCapture.h"

namespace shell_test {

inline std::string text(const ZString* string) { return string ? zUTF8(string) : std::string("(null)"); }

// Runs the main loop until the condition holds; whether it did within the
// (generous) time.
inline bool pumpUntil(const std::function<bool()>& condition, double seconds = 20) {
  return ZMainLoop::main()->runUntil(condition, seconds);
}
// Runs what is queued on the main loop now and what that queues in turn.
inline void pumpQueued() {
  for (int turn = 0; turn < 5; ++turn) ZMainLoop::main()->runFor(0);
}

// A server list over folders of the test's own and a fake keychain, not
// started (no scanner runs).
class TestServerList {
 public:
  TestServerList();
  ~TestServerList();
  TestServerList(const TestServerList&) = delete;
  TestServerList& operator=(const TestServerList&) = delete;

  CYServerList* list() const { return m_list.get(); }
  ZKeychain* keychain() const { return m_keychain.get(); }
  // The folder that holds "servers", "screenshots" and the others.
  const std::string& root() const { return m_root; }

 private:
  std::string m_root;
  ZSmartPtr<ZKeychain> m_keychain;
  ZSmartPtr<CYServerList> m_list;
};

// One announcement as the delegate saw it.
struct Announcement {
  int32_t state;
  bool onMainThread;
  // What the state carries, read through the accessors when announced.
  std::string fields;
};

// The fields a state carries, as one text.
std::string stateFields(CYServerConnection* connection, int32_t state);

class RecordingDelegate final : public UIObject, public CYServerConnectionDelegate {
 public:
  static constexpr char kClassName[] = "RecordingDelegate";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<RecordingDelegate, UIObject, CYServerConnectionDelegate>(this, name);
  }

  void serverConnectionDidChangeState(CYServerConnection* connection, int32_t state) override;
  void serverConnectionRequestRDPCurrentDesktopSize(CYServerConnection*, ZIntSize* size) override {
    *size = currentSize;
  }
  void serverConnectionRequestRDPFullscreenDesktopSize(CYServerConnection*, ZIntSize* size, bool isLandscape) override {
    *size = isLandscape ? ZIntSize{fullscreenSize.height, fullscreenSize.width} : fullscreenSize;
  }
  void serverConnectionRequestPOSDesktopSize(CYServerConnection*, ZIntSize* size, bool) override { *size = posSize; }

  std::vector<int32_t> states() const;
  bool saw(int32_t state) const;

  std::vector<Announcement> announcements;
  // Called after recording, to answer as a dispatcher would.
  std::function<void(CYServerConnection*, int32_t)> onState;
  ZIntSize currentSize{1024, 768};
  ZIntSize fullscreenSize{2048, 1536};
  ZIntSize posSize{640, 480};
};

// An answer as a scripted peer saw it.
struct Answer {
  std::string name;
  std::string detail;
  bool onMainThread;
  // The server connection's state when it came (the probe's reading).
  int32_t serverState;
};

class AnswerLog {
 public:
  void add(std::string name, std::string detail);
  std::vector<Answer> answers() const;
  std::vector<std::string> names() const;
  void clear();
  // Read on the answering (main) thread.
  std::function<int32_t()> stateProbe;

 private:
  mutable std::mutex m_mutex;
  std::vector<Answer> m_answers;
};

// The SSH connector the registry makes in this program: it opens nothing and
// records the answers.
class TestSSHConnector final : public CYConnectorSSH {
 public:
  static constexpr char kClassName[] = "TestSSHConnector";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return name == kClassName ? this : CYConnectorSSH::castTo(name); }

  int32_t openSession(RFBServerSettings*, SSHServerSettings*, ZSocket*, bool, bool) override { return -1; }
  int32_t openChannelStreams(ZSmartPtr<ZInputStream>*, ZSmartPtr<ZOutputStream>*) override { return -1; }
  int32_t openLocalListener(ZSmartPtr<ZSocketEndpoint>*) override { return -1; }
  void removeAllListeners() override { removeEventListeners(); }
  void stop() override {}
  void continueWithPassword(ZString* password) override { log.add("continueWithPassword", text(password)); }
  void continueWithPrivateKeyPassphrase(ZString* passphrase) override {
    log.add("continueWithPrivateKeyPassphrase", text(passphrase));
  }
  void continueWithHostKeyTrust(bool trusted) override { log.add("continueWithHostKeyTrust", trusted ? "1" : "0"); }

  AnswerLog log;
};

// A certificate of a fixed fingerprint.
class TestCertificate final : public ZSSLCertificate {
 public:
  static constexpr char kClassName[] = "TestCertificate";
  ZClassName className() const override { return kClassName; }
  explicit TestCertificate(std::string name) : m_name(std::move(name)) {}

  ZSmartPtr<ZData> publicKey() const override { return nullptr; }
  ZSmartPtr<ZString> subjectText() const override { return zString(m_name); }
  ZSmartPtr<ZString> subjectCommonName() const override { return zString(m_name); }
  ZSmartPtr<ZArray> subjectAltDNSNames() const override { return nullptr; }
  ZSmartPtr<ZString> issuerText() const override { return nullptr; }
  ZSmartPtr<ZString> issuerCommonName() const override { return nullptr; }
  ZSmartPtr<ZData> fingerprint() const override;
  ZSmartPtr<ZData> derData() const override { return nullptr; }

 private:
  std::string m_name;
};

// A connection with every prompt interface of the three protocols, taken
// for RDP, VELA and "connectionTypeTest..." records after the VNC session
// declined them. start
// runs nothing: the test fires the events (fireFor) from the thread it
// chooses.
class ScriptedConnection : public CYRemoteConnection,
                           public MCYRemoteConnectionRFB,
                           public MCYAppleRFBFeatures,
                           public MCYRemoteConnectionRDP,
                           public MCYRemoteConnectionCYP,
                           public MCYRemoteConnectionPOS,
                           public MCYDesktopSize,
                           public MCYViewResize,
                           public MCYScreenLocking {
 public:
  static constexpr char kClassName[] = "ScriptedConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override;

  // Records of these kinds: RDP, VELA and "connectionTypeTest...".
  bool canHandleSettings(RFBServerSettings* settings) override;

  // Fires the event that announces the state, its arguments made from the
  // index (user "u<index>", host "h<index>", error -<index> ...). States 16
  // and 17 have no event.
  void fireFor(int32_t state, int64_t index);
  // The fields the server connection stores for that event, as
  // stateFields gives them.
  static std::string expectedFields(int32_t state, int64_t index);

  // Off: stop leaves the lists as they are, as a connection that someone
  // else still shows might, so only the server connection's own unbinding
  // keeps its entries out.
  std::atomic<bool> emptiesListsOnStop{true};
  AnswerLog log;
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  // Every list's entries, the SSH connector's included.
  uint64_t listenerCount();

  // --- The contract
  int32_t sendKeyEvent(uint32_t, bool, int32_t, int32_t) override { return 0; }
  bool isStopped() override { return m_stopped; }
  void stop() override;
  void start() override {
    ++starts;
    if (s_onStart) s_onStart();
  }
  // Called by every start, on the main thread.
  static inline std::function<void()> s_onStart;
  void continueSession() override { log.add("continueSession", ""); }
  void pause() override { log.add("pause", ""); }
  int32_t resume() override {
    log.add("resume", "");
    return 0;
  }
  int32_t applySettings(RFBServerSettings*) override { return 0; }
  ZSmartPtr<RFBServerSettings> currentSettings() override { return zCast<RFBServerSettings>(m_settings->copy()); }
  int32_t sendPointerEvent(uint32_t, int64_t, int64_t, bool) override { return 0; }
  int32_t sendScroll(int64_t, int64_t, int32_t, float, float) override { return 0; }
  int32_t sendText(ZString*, ZString*) override { return 0; }
  int32_t typeKeysym(uint32_t, ZString*, bool, bool) override { return 0; }
  ZSmartPtr<ZString> errorMessage() override { return zString("scripted failure"); }
  int32_t setRemoteScale(double scale) override {
    log.add("setRemoteScale", std::to_string(scale));
    return 0;
  }
  bool isObserving() override { return false; }
  bool supportsHorizontalScroll() override { return false; }
  bool supportsExtendedInput() override { return false; }

  // --- The prompts' answers
  void continueWithSecurityType(int32_t type, ZString* user, ZString* password, bool remember) override;
  void continueWithSessionSelect(bool separateSession) override;
  void acceptCertificate(ZSSLCertificate* certificate) override;
  void continueWithAuth(ZString* user, ZString* password, ZString* domain, bool remember) override;
  void setPerformanceProfile(ZString* profile) override { log.add("setPerformanceProfile", text(profile)); }
  void continueWithGatewayAuth(ZString* user, ZString* password, ZString* domain, bool remember) override;
  void continueWithAuth(CYPClientAuthCredentials* credentials) override;
  void continueWithSession(ZString* sessionID) override { log.add("continueWithSession", text(sessionID)); }
  void setDesktopSize(int64_t width, int64_t height) override;
  void setDesktopSize(int64_t width, int64_t height, double desktopScale, double screenScale) override;
  void viewDidResize(int64_t width, int64_t height) override {
    log.add("viewDidResize", std::to_string(width) + "x" + std::to_string(height));
  }

  // --- Apple features and screen locking
  ZSmartPtr<CYAppleDrag> dragObject() override { return nullptr; }
  int32_t dragStart() override { return 0; }
  int32_t dragEnd() override { return 0; }
  bool supportsScreenLocking() override { return true; }
  bool isLockStateKnown() override { return true; }
  int32_t setScreenLocked(bool locked, ZString* message) override;
  bool isScreenLocked() override { return false; }

 private:
  std::atomic<bool> m_stopped{false};
};

// The scripted connection for VNC records marked "test.scripted", ahead of
// the VNC session, so that the VNC answers can be checked in every state.
class ScriptedVNCConnection final : public ScriptedConnection {
 public:
  static constexpr char kClassName[] = "ScriptedVNCConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return name == kClassName ? this : ScriptedConnection::castTo(name); }
  bool canHandleSettings(RFBServerSettings* settings) override;
};

// The interface list the registry makes in this program: the active
// interfaces named in names.
class TestIfaceList final : public ZNetIfaceList {
 public:
  static constexpr char kClassName[] = "TestIfaceList";
  ZClassName className() const override { return kClassName; }

  static inline std::mutex s_mutex;
  static inline std::vector<std::string> s_names;
  static void setNames(std::vector<std::string> names) {
    std::lock_guard lock(s_mutex);
    s_names = std::move(names);
  }
  ZSmartPtr<ZMutableArray> interfaces(bool includeInactive) override;
};

// A record of the type for 127.0.0.1 named "computer".
ZSmartPtr<RFBServerSettings> testRecord(const char* type = "connectionTypeTest");
// A VNC record for the scripted VNC connection, with an SSH tunnel of its own
// keys, so that every prompt of every protocol can be fired at it.
ZSmartPtr<RFBServerSettings> scriptedVNCRecord();

}  // namespace shell_test
