#pragma once
// What the connection tests share: three connection classes standing for the
// VNC, RDP and VELA sessions (registered in that order, priority 1 each),
// SSH and cloud connectors scripted by the test, a cloud link, a headless
// renderer, and settings records of each protocol.

#include <atomic>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "app/connection/CYConnectorGS.h"
#include "app/connection/CYConnectorSSH.h"
#include "app/connection/CYHyperConnection.h"
#include "app/connection/CYRemoteConnection.h"
#include "app/settings/CYPSettings.h"
#include "app/settings/RDPSettings.h"
#include "app/settings/RFBSettings.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketStream.h"
#include "tests/network/SocketTestSupport.h"
#include "tests/support/HeadlessRenderer.h"

namespace connection_test {

// A record of the connection type, with address and port (when not 0).
inline ZSmartPtr<RFBServerSettings> settingsFor(const char* type, const char* address = "127.0.0.1",
                                                int64_t port = 0) {
  ZSmartPtr<RFBServerSettings> settings =
      RFBServerSettings::createWithType(zString(type).get(), zString("computer").get(), zString(address).get(), nullptr);
  if (port) settings->setPort(static_cast<int32_t>(port));
  return settings;
}

// A connection whose protocol operations do nothing; its stop does what
// every session's stop does to the base: stops the connector and empties
// the lists.
class TestConnection : public CYRemoteConnection {
 public:
  void* castTo(ZClassName name) override { return CYRemoteConnection::castTo(name); }

  int32_t sendKeyEvent(uint32_t, bool, int32_t, int32_t) override { return 0; }
  bool isStopped() override { return m_stopped; }
  void stop() override {
    std::lock_guard lock(m_mutex);
    if (m_stopped.exchange(true)) return;
    if (m_connector) m_connector->stop();
    disconnectCallbacks();
  }
  void start() override {}
  void continueSession() override {}
  void pause() override {}
  int32_t resume() override { return -1; }
  int32_t applySettings(RFBServerSettings*) override { return 0; }
  ZSmartPtr<RFBServerSettings> currentSettings() override { return zCast<RFBServerSettings>(m_settings->copy()); }
  int32_t sendPointerEvent(uint32_t mask, int64_t x, int64_t y, bool isClick) override {
    std::lock_guard lock(m_mutex);
    m_pointerEvents.push_back({mask, x, y, isClick});
    return 0;
  }
  int32_t sendScroll(int64_t, int64_t, int32_t, float, float) override { return 0; }
  int32_t sendText(ZString*, ZString*) override { return 0; }
  int32_t typeKeysym(uint32_t, ZString*, bool, bool) override { return 0; }
  ZSmartPtr<ZString> errorMessage() override { return nullptr; }
  bool isObserving() override { return false; }
  bool supportsHorizontalScroll() override { return false; }
  bool supportsExtendedInput() override { return true; }

  struct PointerEvent {
    uint32_t mask;
    int64_t x, y;
    bool isClick;
    bool operator==(const PointerEvent&) const = default;
  };
  std::vector<PointerEvent> pointerEvents() {
    std::lock_guard lock(m_mutex);
    return m_pointerEvents;
  }

 protected:
  std::atomic<bool> m_stopped{false};
  std::vector<PointerEvent> m_pointerEvents;
};

template <const char* Name, class SettingsClass>
class ConnectionFor final : public TestConnection {
 public:
  static constexpr const char* kClassName = Name;
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return name == kClassName ? this : TestConnection::castTo(name); }
  bool canHandleSettings(RFBServerSettings* settings) override {
    return settings && settings->castTo(SettingsClass::kClassName) != nullptr;
  }
};

inline constexpr char kVNCName[] = "TestConnectionVNC";
inline constexpr char kRDPName[] = "TestConnectionRDP";
inline constexpr char kVELAName[] = "TestConnectionVELA";
using TestConnectionVNC = ConnectionFor<kVNCName, RFBSettings>;
using TestConnectionRDP = ConnectionFor<kRDPName, RDPSettings>;
using TestConnectionVELA = ConnectionFor<kVELAName, CYPSettings>;

// A cloud link of the kind given.
class TestCloudLink final : public CYHyperConnection {
 public:
  explicit TestCloudLink(int32_t kind) : m_kind(kind) {}
  void start(ZRunLoop*) override {}
  int32_t transportKind() override { return m_kind; }
  ZSmartPtr<ZDictionary> tunnelInfo() override {
    ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
    info->setObjectForKey(zString("tcp").get(), zString("mode").get());
    return info;
  }
  void close() override {}

 private:
  void setUp(ZString*, ZArray*, ZString*, ZString*, ZString*, CYHyperSettings*, ZData*) override {}

  int32_t m_kind;
};

// The cloud connector the registry makes: answers start as the test chose,
// from its own thread (as a real link does), or never.
class TestCloudConnector final : public CYConnectorGS {
 public:
  static constexpr char kClassName[] = "TestCloudConnector";
  ZClassName className() const override { return kClassName; }

  enum class Answer { kNever, kReady, kFail };
  static inline std::atomic<Answer> s_answer{Answer::kNever};
  static inline std::atomic<int32_t> s_failure{-10003};
  static inline std::atomic<int32_t> s_linkKind{1};
  static inline std::atomic<int> s_starts{0};
  static inline std::atomic<int> s_stops{0};

  void start(ZString*, ZString*, bool allowDirect, bool allowUDP) override {
    ++s_starts;
    {
      std::lock_guard lock(m_mutex);
      m_allowDirect = allowDirect;
      m_allowUDP = allowUDP;
    }
    const Answer answer = s_answer;
    if (answer == Answer::kNever) return;
    ZSmartPtr<TestCloudConnector> self(this);
    std::thread([self, answer] {
      if (answer == Answer::kFail) {
        self->linkFailed().fire(self.get(), s_failure.load());
        return;
      }
      {
        std::lock_guard lock(self->m_mutex);
        self->m_link.reset(new TestCloudLink(s_linkKind));
      }
      ZSmartPtr<ZInputStream> input;
      ZSmartPtr<ZOutputStream> output;
      {
        std::lock_guard lock(self->m_mutex);
        self->m_pair = connectedPair(kZSocketFamilyIPv4);
        input = ZSocketInputStream::create(self->m_pair.client.get());
        output = ZSocketOutputStream::create(self->m_pair.client.get());
      }
      self->linkReady().fire(self.get(), input.get(), output.get());
    }).detach();
  }
  void stop() override { ++s_stops; }
  bool allowedDirect() {
    std::lock_guard lock(m_mutex);
    return m_allowDirect;
  }
  bool allowedUDP() {
    std::lock_guard lock(m_mutex);
    return m_allowUDP;
  }
  ZSmartPtr<CYHyperConnection> hyperConnection() override {
    std::lock_guard lock(m_mutex);
    return m_link;
  }

 private:
  std::mutex m_mutex;
  ZSmartPtr<CYHyperConnection> m_link;
  ConnectedPair m_pair;
  bool m_allowDirect = false;
  bool m_allowUDP = false;
};

// The SSH connector the registry makes: a session that opens at once and a
// channel that is the socket itself.
class TestSSHConnector final : public CYConnectorSSH {
 public:
  static constexpr char kClassName[] = "TestSSHConnector";
  ZClassName className() const override { return kClassName; }

  static inline std::atomic<int> s_sessions{0};

  int32_t openSession(RFBServerSettings*, SSHServerSettings*, ZSocket* socket, bool, bool) override {
    ++s_sessions;
    std::lock_guard lock(m_mutex);
    m_socket.reset(socket);
    return socket ? 0 : -1;
  }
  int32_t openChannelStreams(ZSmartPtr<ZInputStream>* input, ZSmartPtr<ZOutputStream>* output) override {
    std::lock_guard lock(m_mutex);
    *input = ZSocketInputStream::create(m_socket.get());
    *output = ZSocketOutputStream::create(m_socket.get());
    return 0;
  }
  int32_t openLocalListener(ZSmartPtr<ZSocketEndpoint>*) override { return -1; }
  void removeAllListeners() override {}
  void stop() override {}
  void continueWithPassword(ZString*) override {}
  void continueWithPrivateKeyPassphrase(ZString*) override {}
  void continueWithHostKeyTrust(bool) override {}

 private:
  std::mutex m_mutex;
  ZSmartPtr<ZSocket> m_socket;
};

using ::HeadlessRenderer;

// A connection-info reporter, so that a test sees whether setup asks for
// one.
class TestConnectionInfoReporter final : public ZObject {
 public:
  static constexpr char kClassName[] = "CYConnInfoGS";
  ZClassName className() const override { return kClassName; }
};

}  // namespace connection_test
