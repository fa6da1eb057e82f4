#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLBIO.h"

#include <openssl/bio.h>

#include <cstring>

#include "foundation/ZClock.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZRunLoop.h"

namespace {

// A source/sink BIO of our own.
constexpr int kBIOType = 1024;

// The calling thread's WaitBound deadline; negative for none.
thread_local double t_waitBound = -1;

}  // namespace

ZOpenSSLBIO::WaitBound::WaitBound(double deadline) : m_previous(t_waitBound) { t_waitBound = deadline; }

ZOpenSSLBIO::WaitBound::~WaitBound() { t_waitBound = m_previous; }

ZSmartPtr<ZOpenSSLBIO> ZOpenSSLBIO::create(ZInputStream* input, ZOutputStream* output) {
  if (!input || !output) return nullptr;
  return ZSmartPtr<ZOpenSSLBIO>(new ZOpenSSLBIO(input, output));
}

ZOpenSSLBIO::ZOpenSSLBIO(ZInputStream* input, ZOutputStream* output)
    : m_input(input), m_output(output), m_asyncWrite(zCastBorrowed<MOutputStreamAsyncWrite>(output)) {}

ZOpenSSLBIO::~ZOpenSSLBIO() {
  if (m_method) BIO_meth_free(m_method);
}

BIO* ZOpenSSLBIO::createBIO() {
  if (!m_method) {
    BIO_METHOD* method = BIO_meth_new(kBIOType, "ZOpenSSLBIO");
    if (!method) return nullptr;
    BIO_meth_set_write(method, &ZOpenSSLBIO::bioWrite);
    BIO_meth_set_read(method, &ZOpenSSLBIO::bioRead);
    BIO_meth_set_puts(method, &ZOpenSSLBIO::bioPuts);
    BIO_meth_set_gets(method, &ZOpenSSLBIO::bioGets);
    BIO_meth_set_ctrl(method, &ZOpenSSLBIO::bioControl);
    BIO_meth_set_create(method, &ZOpenSSLBIO::bioCreate);
    BIO_meth_set_destroy(method, &ZOpenSSLBIO::bioDestroy);
    m_method = method;
  }
  BIO* bio = BIO_new(m_method);
  if (bio) BIO_set_data(bio, this);
  return bio;
}

void ZOpenSSLBIO::setReadMode(bool blocking) {
  m_blockingReads = blocking;
  if (!blocking || m_handshakeBegun) return;
  m_handshakeBegun = true;
  const double limit = m_input->timeout();
  if (limit >= 0) m_handshakeDeadline = ZClock::monotonic()->now() + limit;
}

void ZOpenSSLBIO::setAsyncWriteRunLoop(ZRunLoop* runLoop) { m_runLoop.reset(runLoop); }

void ZOpenSSLBIO::setAsyncWriteCompletion(ZOutputStreamAsyncCompletion* completion) { m_completion.reset(completion); }

void ZOpenSSLBIO::cancelAsyncWrites() {
  m_asyncInFlight = false;
  if (m_asyncWrite) m_asyncWrite->cancelAsyncWrite();
}

ZSmartPtr<ZMutableData> ZOpenSSLBIO::takeCollected() {
  if (!m_collected || m_collected->length() == 0) return nullptr;
  return std::move(m_collected);
}

int ZOpenSSLBIO::read(char* buffer, int length, BIO* bio) {
  BIO_clear_retry_flags(bio);
  if (length <= 0) return 0;
  uint64_t count = 0;
  const uint64_t size = static_cast<uint64_t>(length);
  if (m_blockingReads) return readBlocking(buffer, size, bio);
  const int32_t result = m_input->read(buffer, size, &count);
  if (result >= 0) return static_cast<int>(count);
  // OpenSSL takes 0 for the peer closing the transport.
  if (result == kZResultEndOfStream) return 0;
  if (result == kZResultWouldBlock) BIO_set_retry_read(bio);
  return -1;
}

int ZOpenSSLBIO::readBlocking(char* buffer, uint64_t size, BIO* bio) {
  const double bound = t_waitBound;
  // Whose wait ends first: the thread's bound leaves the handshake to go on
  // later, the handshake's own deadline ends it.
  const bool bounded = bound >= 0 && (m_handshakeDeadline < 0 || bound < m_handshakeDeadline);
  const double deadline = bounded ? bound : m_handshakeDeadline;
  for (;;) {
    uint64_t count = 0;
    const int32_t result = m_input->read(buffer, size, &count);
    // OpenSSL asks again for what is still missing.
    if (result >= 0) return static_cast<int>(count);
    if (result != kZResultWouldBlock) return -1;
    const int32_t waited = deadline < 0 ? m_input->waitForDataWithTimeout(-1) : m_input->waitForDataBefore(deadline);
    if (waited == kZResultTimeout) {
      if (bounded) BIO_set_retry_read(bio);
      return -1;
    }
    // The end shows on the next read.
    if (waited < 0 && waited != kZResultWouldBlock && waited != kZResultEndOfStream) return -1;
  }
}

int ZOpenSSLBIO::write(const char* bytes, int length, BIO* bio) {
  BIO_clear_retry_flags(bio);
  if (length <= 0) return 0;
  const uint64_t size = static_cast<uint64_t>(length);
  int32_t result = kZResultFail;
  switch (m_writeMode) {
    case WriteMode::collected:
      if (!m_collected) m_collected = ZMutableData::create();
      result = m_collected->appendBytes(bytes, size);
      break;
    case WriteMode::asynchronous:
      if (m_asyncWrite && m_runLoop) {
        result = m_asyncWrite->writeAsync(m_runLoop.get(), bytes, size, m_completion.get());
        m_asyncInFlight = m_asyncInFlight || result == 0 || result == kZResultInProgress;
        break;
      }
      [[fallthrough]];
    case WriteMode::synchronous: result = m_output->write(bytes, size); break;
  }
  if (result == 0) return length;
  // A write still under way: OpenSSL is told to wait for the peer's answer,
  // which is what the session waits for anyway, while the write completes.
  if (result == kZResultInProgress) BIO_set_retry_read(bio);
  return -1;
}

int ZOpenSSLBIO::bioWrite(BIO* bio, const char* bytes, int length) {
  return static_cast<ZOpenSSLBIO*>(BIO_get_data(bio))->write(bytes, length, bio);
}

int ZOpenSSLBIO::bioRead(BIO* bio, char* buffer, int length) {
  return static_cast<ZOpenSSLBIO*>(BIO_get_data(bio))->read(buffer, length, bio);
}

int ZOpenSSLBIO::bioPuts(BIO* bio, const char* text) { return bioWrite(bio, text, static_cast<int>(strlen(text))); }

int ZOpenSSLBIO::bioGets(BIO* bio, char* buffer, int size) { return -1; }

long ZOpenSSLBIO::bioControl(BIO* bio, int command, long number, void* pointer) {
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int ZOpenSSLBIO::bioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

int ZOpenSSLBIO::bioDestroy(BIO* bio) {
  BIO_set_init(bio, 0);
  return 1;
}
