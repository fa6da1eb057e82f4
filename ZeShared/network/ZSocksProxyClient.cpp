#include "network/ZSocksProxyClient.h"

#include "foundation/ZClassFactory.h"
#include "network/ZNetworkResults.h"
#include "network/ZSocketAddressResolverPosix.h"

namespace {

bool isType(const ZString* type, const char* name) {
  return type && type->compareWithCString(name, kZStringEncodingUTF8) == 0;
}

// "socks" is version 5.
bool isVersion4(const ZString* type) { return isType(type, "socks4"); }

}  // namespace

static ZClassRegistration<ZSocksProxyClient> s_registration(ZProxyClient::kClassName);

ZSocksProxyClient::ZSocksProxyClient()
    : m_reader(ZInputStreamAsyncReader::create()),
      m_readCompletion(ZInputStreamReadCompletion::create(this, &ZSocksProxyClient::readDone)),
      m_writeCompletion(ZOutputStreamAsyncCompletion::create(this, &ZSocksProxyClient::writeDone)) {}

ZSocksProxyClient::~ZSocksProxyClient() { m_reader->stop(); }

bool ZSocksProxyClient::accepts(const ZProxyInfo* proxy) {
  return proxy &&
         (isType(proxy->type(), "socks") || isType(proxy->type(), "socks5") || isType(proxy->type(), "socks4"));
}

int32_t ZSocksProxyClient::connect(const ZString* type, ZInputStream* input, ZOutputStream* output,
                                   const ZHostEndpoint* target, const ZString* user, const ZString* password) {
  Lock lock(m_mutex);
  m_input.reset(input);
  m_output.reset(output);
  if (!input || !output || !target) return kZResultFail;
  if (m_cancelled) return kZResultCancelled;
  const double deadline = handshakeDeadline();

  if (!isVersion4(type)) {
    if (const int32_t started = m_handshake.startVersion5(user, password, target->host(), target->port()); started < 0)
      return started;
    return runBlocking(lock, deadline);
  }

  const ZSmartPtr<ZSocketAddressResolver> resolver = ZSocketAddressResolverPosix::create();
  m_resolver = resolver;
  const ZSmartPtr<ZString> host(target->host());
  lock.unlock();
  const ZSmartPtr<ZArray> addresses = resolver->resolve(host.get());
  lock.lock();
  m_resolver = nullptr;
  if (m_cancelled) return kZResultCancelled;
  if (const int32_t started = m_handshake.startVersion4(target->port(), addresses.get(), kZResultFail); started < 0)
    return started;
  return runBlocking(lock, deadline);
}

int32_t ZSocksProxyClient::runBlocking(Lock& lock, double deadline) {
  const ZSmartPtr<ZInputStream> input = m_input;
  const ZSmartPtr<ZOutputStream> output = m_output;
  for (;;) {
    // Copied: the handshake is only touched under the mutex.
    const std::vector<uint8_t> packet = m_handshake.output();
    const uint64_t wanted = m_handshake.bytesWanted();
    lock.unlock();
    int32_t result = packet.empty() ? 0 : output->write(packet.data(), packet.size());
    if (result >= 0) result = input->readFullyBefore(deadline, m_reply, wanted, nullptr);
    lock.lock();
    if (m_cancelled) return kZResultCancelled;
    if (result < 0) return result;
    result = m_handshake.receive(m_reply, wanted);
    if (result != ZSocksHandshake::kResultMore) return result;
  }
}

int32_t ZSocksProxyClient::connectAsync(ZIOLoop* runLoop, const ZString* type, ZInputStream* input,
                                        ZOutputStream* output, const ZHostEndpoint* target, const ZString* user,
                                        const ZString* password, ZProxyClientCompletion* completion) {
  Lock lock(m_mutex);
  if (!runLoop || !input || !output || !target || !completion || m_selfWhileAsync) return kZResultFail;
  if (!zCastBorrowed<MOutputStreamAsyncWrite>(output)) return kZResultFail;
  if (m_cancelled) return kZResultCancelled;
  m_runLoop.reset(runLoop);
  m_input.reset(input);
  m_output.reset(output);

  if (!isVersion4(type)) {
    if (const int32_t started = m_handshake.startVersion5(user, password, target->host(), target->port()); started < 0)
      return started;
  } else {
    m_targetPort = target->port();
    const ZSmartPtr<ZIOLoopResolveCallback> callback =
        ZIOLoopResolveCallback::create(this, &ZSocksProxyClient::resolved);
    m_resolution = runLoop->resolveHost(target->host(), callback.get());
    if (m_resolution < 0) return kZResultFail;
  }
  // Version 5 speaks first; version 4 once the target's addresses are in.
  if (!isVersion4(type)) {
    if (const int32_t sending = sendStep(); sending < 0) return sending;
  }
  m_completion.reset(completion);
  m_selfWhileAsync.reset(this);
  return 0;
}

void ZSocksProxyClient::resolved(int32_t identifier, ZString* host, ZArray* addresses) {
  Lock lock(m_mutex);
  if (identifier != m_resolution) return;
  m_resolution = -1;
  if (!m_selfWhileAsync) return;
  if (m_cancelled) return finish(lock, kZResultCancelled);
  const int32_t started = m_handshake.startVersion4(m_targetPort, addresses, kZResultProxyInvalidResponse);
  if (started < 0) return finish(lock, started);
  if (const int32_t sending = sendStep(); sending < 0) finish(lock, sending);
}

int32_t ZSocksProxyClient::sendStep() {
  // Each step's reply is gathered from the start of the buffer.
  m_replyCount = 0;
  const std::vector<uint8_t>& packet = m_handshake.output();
  if (packet.empty()) return readStep();
  // Posts its completion to the loop, so the mutex may stay held.
  return zCastBorrowed<MOutputStreamAsyncWrite>(m_output.get())
      ->writeAsync(m_runLoop.get(), packet.data(), packet.size(), m_writeCompletion.get());
}

int32_t ZSocksProxyClient::readStep() {
  return m_reader->start(m_input.get(), m_runLoop.get(), m_reply + m_replyCount,
                         m_handshake.bytesWanted() - m_replyCount, &m_readCount, m_readCompletion.get());
}

void ZSocksProxyClient::writeDone(ZOutputStream* stream, int32_t result) {
  Lock lock(m_mutex);
  if (!m_selfWhileAsync) return;
  // However the closed socket made the step end.
  if (m_cancelled) return finish(lock, kZResultCancelled);
  if (result < 0) return finish(lock, result);
  if (const int32_t started = readStep(); started < 0) finish(lock, started);
}

void ZSocksProxyClient::readDone(int32_t result) {
  Lock lock(m_mutex);
  if (!m_selfWhileAsync) return;
  if (m_cancelled) return finish(lock, kZResultCancelled);
  if (result < 0) return finish(lock, result);
  m_replyCount += m_readCount;
  const uint64_t wanted = m_handshake.bytesWanted();
  // A reply that came in pieces: the rest is read before it is looked at.
  if (m_replyCount < wanted) {
    if (const int32_t started = readStep(); started < 0) finish(lock, started);
    return;
  }
  const int32_t step = m_handshake.receive(m_reply, wanted);
  if (step != ZSocksHandshake::kResultMore) return finish(lock, step);
  if (const int32_t started = sendStep(); started < 0) finish(lock, started);
}

void ZSocksProxyClient::cancelledOnLoop() {
  Lock lock(m_mutex);
  if (m_selfWhileAsync) finish(lock, kZResultCancelled);
}

void ZSocksProxyClient::finish(Lock& lock, int32_t result) {
  abandonAsyncLocked();
  const ZSmartPtr<ZProxyClientCompletion> completion = std::move(m_completion);
  // Keeps the client alive through the call, whoever held it before.
  const ZSmartPtr<ZSocksProxyClient> self = std::move(m_selfWhileAsync);
  lock.unlock();
  if (completion) completion->invoke(this, result);
}

void ZSocksProxyClient::abandonAsyncLocked() {
  m_reader->stop();
  if (auto* writer = zCastBorrowed<MOutputStreamAsyncWrite>(m_output.get())) writer->cancelAsyncWrite();
  if (m_resolution >= 0 && m_runLoop) m_runLoop->cancelResolve(m_resolution);
  m_resolution = -1;
}

void ZSocksProxyClient::stopConnect() {
  ZSmartPtr<ZSocksProxyClient> self;
  ZSmartPtr<ZProxyClientCompletion> completion;
  Lock lock(m_mutex);
  m_cancelled = true;
  abandonAsyncLocked();
  completion = std::move(m_completion);
  self = std::move(m_selfWhileAsync);
  lock.unlock();
}

ZSmartPtr<ZInputStream> ZSocksProxyClient::inputStream() {
  Lock lock(m_mutex);
  return m_input;
}

ZSmartPtr<ZOutputStream> ZSocksProxyClient::outputStream() {
  Lock lock(m_mutex);
  return m_output;
}

void ZSocksProxyClient::cancel() {
  ZSmartPtr<ZInputStream> input;
  ZSmartPtr<ZOutputStream> output;
  ZSmartPtr<ZSocketAddressResolver> resolver;
  ZSmartPtr<ZIOLoop> loop;
  {
    Lock lock(m_mutex);
    m_cancelled = true;
    input = m_input;
    output = m_output;
    resolver = m_resolver;
    if (m_selfWhileAsync) loop = m_runLoop;
  }
  // Outside the mutex: a stream's cancel may wait for its own reader.
  if (resolver) resolver->cancel();
  if (input) input->cancel();
  if (output) output->cancel();
  // A cancelled socket leaves the loop without a word: the handshake is ended
  // there instead.
  if (loop) loop->perform(ZSelectorMethod<void()>::create(this, &ZSocksProxyClient::cancelledOnLoop).get());
}
