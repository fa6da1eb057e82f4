#pragma once
// A VNC session under test: an RFBConnection set up for a loopback port with
// a renderer that records its layers, and a recorder bound inline to its
// events that answers the prompts as the test chose.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/connection/CYRemoteConnection.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/settings/RFBSettings.h"
#include "app/vnc/RFBConnection.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/XvncPeer.h"
#include "tests/vnc/RFBTestSupport.h"

namespace vnc_test {

// Xvnc with a screen of that size.
inline XvncOptions xvncScreen(int width, int height) {
  XvncOptions options;
  options.width = width;
  options.height = height;
  return options;
}

// The frame buffer's pixels as 0x00RRGGBB (it holds blue, green, red, alpha).
inline std::vector<uint32_t> frameBufferPixels(RFBFramebuffer* frameBuffer) {
  std::vector<uint32_t> pixels;
  const ZIntSize size = frameBuffer->bitmapSize();
  for (int64_t row = 0; row < size.height; ++row) {
    const uint8_t* line = frameBuffer->bitmap()->rowPointer(row);
    for (int64_t column = 0; column < size.width; ++column) {
      const uint8_t* p = line + 4 * column;
      pixels.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
  }
  return pixels;
}

// Polls the condition every few milliseconds: whether it held within the
// time.
template <class Condition>
bool waitUntil(Condition&& condition, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Every event of the session as a line of text, in firing order.
class Recorder final : public ZObject {
 public:
  static constexpr char kClassName[] = "SessionRecorder";
  ZClassName className() const override { return kClassName; }

  // The answer to a security prompt: type, user, password, remember.
  struct SecurityAnswer {
    int32_t type;
    std::string user;
    std::string password;
    bool remember;
  };
  std::vector<SecurityAnswer> securityAnswers;
  // Answered to session prompts in turn (true: separate session).
  std::vector<bool> sessionAnswers;
  // Answer authResult(0) and didValidateFramebuffer at once.
  bool continueAtOnce = true;
  // Called on the session thread after the event was recorded.
  std::function<void(const std::string&)> onEvent;

  void bind(RFBConnection* connection) {
    m_connection = connection;
    connection->error().addMethod(this, &Recorder::result, std::string("error"));
    connection->authResult().addMethod(this, &Recorder::result, std::string("authResult"));
    connection->didValidateFramebuffer().addMethod(this, &Recorder::plain, std::string("didValidateFramebuffer"));
    connection->willReconnect().addMethod(this, &Recorder::text, std::string("willReconnect"));
    connection->didReconnect().addMethod(this, &Recorder::plain, std::string("didReconnect"));
    connection->requestSecurityType().addMethod(this, &Recorder::securityPrompt);
    connection->requestSessionSelect().addMethod(this, &Recorder::sessionPrompt);
    connection->waitSessionSelect().addMethod(this, &Recorder::rfbPlain, std::string("waitSessionSelect"));
    connection->sessionSelectFailed().addMethod(this, &Recorder::sessionFailed);
  }

  std::vector<std::string> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  // Waits until n events starting with the text were recorded.
  bool waitFor(const std::string& prefix, double seconds = 20, size_t n = 1) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      size_t found = 0;
      for (const std::string& event : m_events) found += event.rfind(prefix, 0) == 0;
      return found >= n;
    });
  }
  size_t count(const std::string& prefix) {
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    for (const std::string& event : m_events) n += event.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  void record(const std::string& event) {
    {
      std::lock_guard lock(m_mutex);
      m_events.push_back(event);
    }
    m_changed.notify_all();
    if (onEvent) onEvent(event);
  }
  void result(std::string name, CYRemoteConnection*, ZResultValue value) {
    record(name + "(" + std::to_string(value.m_code) + ")");
    if (name == "authResult" && value.m_code == 0 && continueAtOnce) m_connection->continueSession();
  }
  void plain(std::string name, CYRemoteConnection*) {
    record(name);
    if (name == "didValidateFramebuffer" && continueAtOnce) m_connection->continueSession();
  }
  void rfbPlain(std::string name, MCYRemoteConnectionRFB*) { record(name); }
  void text(std::string name, CYRemoteConnection*, ZString* reason) {
    record(name + "(" + (reason ? reason->utf8String() : "") + ")");
  }
  void securityPrompt(MCYRemoteConnectionRFB*, ZArray* offered) {
    std::string line = "requestSecurityType(";
    for (int32_t type : intsOf(offered)) line += std::to_string(type) + ",";
    record(line + ")");
    if (securityAnswers.empty()) return;
    const SecurityAnswer answer = securityAnswers.front();
    securityAnswers.erase(securityAnswers.begin());
    m_connection->continueWithSecurityType(answer.type, zString(answer.user).get(), zString(answer.password).get(),
                                           answer.remember);
  }
  void sessionPrompt(MCYRemoteConnectionRFB*, ZString* user, bool wouldAsk, bool wouldLogIn) {
    record("requestSessionSelect(" + std::string(user ? user->utf8String() : "") + "," + std::to_string(wouldAsk) +
           "," + std::to_string(wouldLogIn) + ")");
    if (sessionAnswers.empty()) return;
    const bool separate = sessionAnswers.front();
    sessionAnswers.erase(sessionAnswers.begin());
    m_connection->continueWithSessionSelect(separate);
  }
  void sessionFailed(MCYRemoteConnectionRFB*) {
    record("sessionSelectFailed");
    m_connection->continueSession();
  }

  RFBConnection* m_connection = nullptr;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_events;
};

// A session for the port with the settings given (a fresh VNC record when
// none), flags 0x1 unless told, through the SSH server when one is given.
struct Session {
  explicit Session(int64_t port, RFBSettings* record = nullptr, uint32_t flags = 0x1,
                   CYCommonCredential* credential = nullptr, SSHServerSettings* sshServer = nullptr)
      : settings(record ? ZSmartPtr<RFBSettings>(record) : vncSettings()), renderer(new HeadlessRenderer()) {
    settings->setPort(static_cast<int32_t>(port));
    ZSmartPtr<ZMutableArray> hextile = ZMutableArray::create();
    ZSmartPtr<ZMutableArray> pair = ZMutableArray::create();
    pair->addObject(zString("Hextile").get());
    pair->addObject(ZNumber::trueNumber().get());
    hextile->addObject(pair.get());
    settings->setPreferredEncodings(hextile.get());
    settings->setPreferredBpp(ZNumber::numberWithInt(32).get());
    connection = ZSmartPtr<RFBConnection>(new RFBConnection());
    connection->setup(
        CYRemoteConnectionInitArgs::create(settings.get(), credential, sshServer, nullptr, nullptr, flags, nullptr)
            .get());
    connection->setRenderer(renderer.get());
    recorder = ZSmartPtr<Recorder>(new Recorder());
  }
  ~Session() {
    connection->stop();
    EXPECT_TRUE(waitUntilThreadEnded());
  }
  void start() {
    recorder->bind(connection.get());
    connection->start();
  }
  // The session's thread holds the session while it runs.
  bool waitUntilThreadEnded(double seconds = 20) {
    return waitUntil([&] { return connection->retainCount() == 1; }, seconds);
  }
  // Set-up is through once the session reports its statistics.
  bool waitUntilRunning(double seconds = 20) {
    return waitUntil([&] { return connection->connectionInfo() != nullptr; }, seconds);
  }
  RFBSettings* sessionSettings() { return zCastBorrowed<RFBSettings>(connection->settings().get()); }

  ZSmartPtr<RFBSettings> settings;
  ZSmartPtr<HeadlessRenderer> renderer;
  ZSmartPtr<RFBConnection> connection;
  ZSmartPtr<Recorder> recorder;
};

}  // namespace vnc_test
