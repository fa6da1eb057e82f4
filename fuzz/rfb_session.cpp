// The VNC session's set-up on a hostile server's bytes, over a real loopback
// connection: the version answered, the security choice with its prompts
// answered at once, anonymous TLS and VeNCrypt negotiation, ServerInit, the
// Apple session choice and the first updates. Whatever arrives, the session
// thread ends on its own once the server has closed, with at most one error
// and nothing read or written out of bounds (the sanitizers watch).
//
// Input: byte 0 sets the size of the pieces the server sends; the rest is
// what it sends.

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "FuzzLoopback.h"
#include "app/settings/RFBSettings.h"
#include "app/vnc/RFBConnection.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "tests/support/HeadlessRenderer.h"

namespace {

constexpr double kPatience = 20;

void check(bool condition) {
  if (!condition) std::abort();
}

// Answers every prompt at once: the first offered type with a password, the
// console screen, and continueSession wherever the session waits for it.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + input[0] % 64;
  const std::string reply(reinterpret_cast<const char*>(input) + 1, size - 1);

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
  for (size_t at = 0; at < reply.size(); at += piece) {
    if (send(peer, reply.data() + at, std::min(piece, reply.size() - at), MSG_NOSIGNAL) < 0) break;
  }
  shutdown(peer, SHUT_WR);

  // The thread holds the session while it runs; it must end by itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
  while (connection->retainCount() > 1) {
    check(std::chrono::steady_clock::now() < deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  check(answers->errors <= 1);
  accepted->cancel();
  connection->stop();
  return 0;
}
