#pragma once
// What the SSH connector's tests share: the records of a computer behind a
// test sshd, and a listener of the connector's request events that records
// them and answers as the test says, from a thread of its own as the screens
// would, or inline.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/connection/CYConnectorSSH.h"
#include "app/connection/CYConnectorSSHImpl.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectories.h"
#include "ssh/ZSSHKnownHosts.h"
#include "tests/ssh/SSHTestSupport.h"

namespace ssh_connector_test {

// A VNC computer on loopback at the port.
inline ZSmartPtr<RFBServerSettings> computer(int64_t port) {
  ZSmartPtr<RFBServerSettings> settings = RFBServerSettings::createWithType(
      zString("connectionTypeVNC").get(), zString("computer").get(), zString("127.0.0.1").get(), nullptr);
  settings->setPort(static_cast<int32_t>(port));
  return settings;
}

// A tunnel record for the server's test user, of the authentication type,
// with the password when one is given.
inline ZSmartPtr<SSHServerSettings> record(const ssh_test::SSHServer& sshd, const char* type,
                                           const std::string& password = "") {
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(nullptr);
  server->setHost(zString("127.0.0.1").get());
  server->setPort(ZNumber::numberWithLongLong(sshd.port()).get());
  server->setUsername(zString(sshd.user().name).get());
  server->setAuthType(zString(type).get());
  if (!password.empty()) server->setPassword(zString(password).get());
  return server;
}

// Stores another key than the server's for the loopback SSH server at the
// port, in the connector's known-hosts store, as if the server's key had
// changed since it was trusted: 0, or the store's failure.
inline int32_t storeChangedHostKey(int64_t port) {
  ZSmartPtr<ZSystemDirectories> directories = ZSystemDirectories::create();
  ZSmartPtr<ZString> support = directories->applicationSupportDirectory(zString(kZBundleIdentifier).get());
  ZSmartPtr<ZSSHKnownHosts> store = ZSSHKnownHosts::create(
      support->stringByAppendingPathComponent(zString(CYConnectorSSHImpl::kKnownHostsFolderName).get()).get());
  ZSmartPtr<ZHostEndpoint> named = ZHostEndpoint::create(zString("127.0.0.1").get(), port);
  return store->setFingerprint(named.get(), zString("SHA256:c29tZSBvdGhlciBrZXkgZW50aXJlbHk").get());
}

inline constexpr auto kEventTimeout = std::chrono::seconds(60);

// What the connector asked for, in order; each request answered as the test
// says, from another thread as the screens would, or inline.
class Prompter final : public ZObject {
 public:
  static constexpr char kClassName[] = "SSHConnectorTestPrompter";
  ZClassName className() const override { return kClassName; }

  enum class Event { kEstablishing, kPassword, kPassphrase, kHostKey };
  using Answer = std::function<void(CYConnectorSSH*)>;

  void bind(CYConnectorSSH* connector) {
    connector->establishingTunnel().addMethod(this, &Prompter::onEstablishing);
    connector->requestPassword().addMethod(this, &Prompter::onPassword);
    connector->requestPublicKeyPassphrase().addMethod(this, &Prompter::onPassphrase);
    connector->requestHostKeyTrust().addMethod(this, &Prompter::onHostKey);
  }

  // Answers run on their own thread unless inline is set.
  Answer password;
  Answer passphrase;
  Answer hostKey = [](CYConnectorSSH* connector) { connector->continueWithHostKeyTrust(true); };
  bool answerInline = false;

  int count(Event event) {
    std::lock_guard lock(m_mutex);
    int total = 0;
    for (const Event seen : m_events) total += seen == event;
    return total;
  }
  // Waits until the event was seen; false after a minute.
  bool waitFor(Event event) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kEventTimeout, [&] {
      for (const Event seen : m_events)
        if (seen == event) return true;
      return false;
    });
  }
  std::string fingerprint() {
    std::lock_guard lock(m_mutex);
    return m_fingerprint;
  }
  void join() {
    for (std::thread& thread : m_answers)
      if (thread.joinable()) thread.join();
  }
  ~Prompter() override { join(); }

 private:
  void record(Event event, CYConnectorSSH* connector, const Answer& answer) {
    {
      std::lock_guard lock(m_mutex);
      m_events.push_back(event);
    }
    m_changed.notify_all();
    if (!answer) return;
    if (answerInline) {
      answer(connector);
      return;
    }
    ZSmartPtr<CYConnectorSSH> retained(connector);
    m_answers.emplace_back([answer, retained] { answer(retained.get()); });
  }
  void onEstablishing(CYConnectorSSH* connector) { record(Event::kEstablishing, connector, nullptr); }
  void onPassword(CYConnectorSSH* connector) { record(Event::kPassword, connector, password); }
  void onPassphrase(CYConnectorSSH* connector) { record(Event::kPassphrase, connector, passphrase); }
  void onHostKey(CYConnectorSSH* connector, ZHostEndpoint*, ZString* fingerprint) {
    {
      std::lock_guard lock(m_mutex);
      m_fingerprint = zUTF8(fingerprint);
    }
    record(Event::kHostKey, connector, hostKey);
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
  std::string m_fingerprint;
  std::vector<std::thread> m_answers;
};
using Event = Prompter::Event;

inline Prompter::Answer answerPassword(const std::string& text) {
  return [text](CYConnectorSSH* connector) { connector->continueWithPassword(zString(text).get()); };
}
inline Prompter::Answer answerPassphrase(const std::string& text) {
  return [text](CYConnectorSSH* connector) { connector->continueWithPrivateKeyPassphrase(zString(text).get()); };
}

}  // namespace ssh_connector_test
