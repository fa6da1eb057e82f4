#pragma once
// For fuzz targets that play a whole VNC server to a real session over a
// loopback connection: the session, answered at once wherever it asks (the
// first offered security type with a user and a password, the console
// screen, continueSession wherever it waits), and the server's side handed
// to the target. Whatever the server does, the session thread ends on its
// own once the server has closed, with at most one error.

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "FuzzLoopback.h"
#include "app/settings/RFBSettings.h"
#include "app/vnc/RFBConnection.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/HeadlessRenderer.h"

namespace fuzz_session {

inline constexpr double kPatience = 20;

inline void check(bool condition) {
  if (!condition) std::abort();
}

class Answers final : public ZObject {
 public:
  static constexpr char kClassName[] = "FuzzAnswers";
  ZClassName className() const override { return kClassName; }

  explicit Answers(RFBConnection* connection) : m_connection(connection) {}

  void bind() {
    m_connection->error().addMethod(this, &Answers::failed);
    m_connection->authResult().addMethod(this, &Answers::result);
    m_connection->didValidateFramebuffer().addMethod(this, &Answers::proceed);
    m_connection->requestSecurityType().addMethod(this, &Answers::security);
    m_connection->requestSessionSelect().addMethod(this, &Answers::session);
    m_connection->sessionSelectFailed().addMethod(this, &Answers::refused);
  }
  int errors = 0;

 private:
  void failed(CYRemoteConnection*, ZResultValue) { ++errors; }
  void result(CYRemoteConnection*, ZResultValue value) {
    if (value.m_code == 0) m_connection->continueSession();
  }
  void proceed(CYRemoteConnection*) { m_connection->continueSession(); }
  void security(MCYRemoteConnectionRFB*, ZArray* offered) {
    const ZNumber* first =
        offered && offered->count() ? zCastBorrowed<ZNumber>(offered->objectAtIndexNoRetain(0)) : nullptr;
    m_connection->continueWithSecurityType(first ? first->intValue() : 1, zString("user").get(),
                                           zString("password").get(), false);
  }
  void session(MCYRemoteConnectionRFB*, ZString*, bool, bool) { m_connection->continueWithSessionSelect(false); }
  void refused(MCYRemoteConnectionRFB*) { m_connection->continueSession(); }

  RFBConnection* m_connection;
};

// Starts a session to the loopback listener, hands the accepted connection's
// descriptor (blocking) to serve, and waits for the session to end by
// itself after serve returns; the connection is closed then.
template <typename Serve>
void runSession(Serve serve) {
  ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
  values->setObjectForKey(zString("connectionTypeVNC").get(), zString("connectionType").get());
  values->setObjectForKey(zString("fuzz").get(), zString("serverUid").get());
  values->setObjectForKey(zString("127.0.0.1").get(), zString("address").get());
  ZSmartPtr<RFBServerSettings> settings = RFBServerSettings::createWithDictionary(values.get(), nullptr, true);
  settings->setPort(static_cast<int32_t>(fuzzLoopbackListener()->localEndpoint()->port()));
  ZSmartPtr<RFBConnection> connection(new RFBConnection());
  connection->setup(
      CYRemoteConnectionInitArgs::create(settings.get(), nullptr, nullptr, nullptr, nullptr, 0x1, nullptr).get());
  ZSmartPtr<HeadlessRenderer> renderer(new HeadlessRenderer());
  connection->setRenderer(renderer.get());
  ZSmartPtr<Answers> answers(new Answers(connection.get()));
  answers->bind();
  connection->start();

  ZSmartPtr<ZSocket> accepted;
  check(fuzzLoopbackListener()->acceptWithTimeout(kPatience, &accepted) == 0);
  const int peer = accepted->nativeDescriptor();
  fcntl(peer, F_SETFL, fcntl(peer, F_GETFL) & ~O_NONBLOCK);
  serve(peer);

  // The thread holds the session while it runs; it must end by itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
  while (connection->retainCount() > 1) {
    check(std::chrono::steady_clock::now() < deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  check(answers->errors <= 1);
  accepted->cancel();
  connection->stop();
}

}  // namespace fuzz_session
