#include "network/ZIORelay.h"

#include <mutex>

// --- ZIORelaySingle.

ZSmartPtr<ZIORelaySingle> ZIORelaySingle::create(ZRunLoop* loop, ZInputStream* input, ZOutputStream* output,
                                                 const char* name) {
  if (!loop || !input || !zCastBorrowed<MOutputStreamAsyncWrite>(output)) return nullptr;
  ZSmartPtr<ZIORelaySingle> relay(new ZIORelaySingle(loop, input, output, name));
  return relay->m_buffer ? relay : nullptr;
}

ZIORelaySingle::ZIORelaySingle(ZRunLoop* loop, ZInputStream* input, ZOutputStream* output, const char* name)
    : m_loop(loop),
      m_name(name),
      m_input(input),
      m_reader(ZInputStreamAsyncReader::create()),
      m_output(output),
      m_asyncWrite(zCastBorrowed<MOutputStreamAsyncWrite>(output)),
      m_buffer(ZMutableData::createWithLength(kBlockSize)),
      m_readDone(ZInputStreamReadCompletion::create(this, &ZIORelaySingle::readDone)),
      m_writeDone(ZOutputStreamAsyncCompletion::create(this, &ZIORelaySingle::writeDone)) {}

ZIORelaySingle::~ZIORelaySingle() { stop(); }

void ZIORelaySingle::start() {
  std::lock_guard lock(m_mutex);
  startRead();
}

void ZIORelaySingle::startRead() {
  m_reading = true;
  m_reader->start(m_input.get(), m_loop.get(), m_buffer->mutableBytes(), kBlockSize, &m_lastCount, m_readDone.get());
}

void ZIORelaySingle::stop() {
  std::lock_guard lock(m_mutex);
  if (m_reading) {
    m_reader->stop();
    m_reading = false;
  }
  if (m_writing) {
    m_asyncWrite->cancelAsyncWrite();
    m_writing = false;
    m_pendingWrites = 0;
  }
}

void ZIORelaySingle::readDone(int32_t result) {
  std::unique_lock lock(m_mutex);
  if (!m_reading) return;
  if (result != 0) {
    m_reading = false;
    lock.unlock();
    finish(result);
    return;
  }
  m_writing = true;
  m_pendingWrites = 1;
  // The output stream copies the block: the buffer is free for the next read
  // as soon as the write has started.
  const int32_t written = m_asyncWrite->writeAsync(m_loop.get(), m_buffer->bytes(), m_lastCount, m_writeDone.get());
  if (written == 0) return;
  m_writing = false;
  m_pendingWrites = 0;
  m_reading = false;
  lock.unlock();
  finish(written);
}

void ZIORelaySingle::writeDone(ZOutputStream* stream, int32_t result) {
  std::unique_lock lock(m_mutex);
  if (!m_writing) return;
  m_writing = false;
  m_pendingWrites = 0;
  if (result >= 0) {
    startRead();
    return;
  }
  m_reading = false;
  lock.unlock();
  finish(result);
}

void ZIORelaySingle::finish(int32_t result) {
  // A listener may let go of the last other reference to this relay.
  const ZSmartPtr<ZIORelaySingle> self(this);
  m_finished.fire(this, result);
}

ZSmartPtr<ZString> ZIORelaySingle::description() const {
  std::lock_guard lock(m_mutex);
  ZSmartPtr<ZMutableString> text = ZMutableString::createWithFormat(
      ZString::createWithUTF8String("RS: isRead %d write pending %d").get(), m_reading ? 1 : 0, m_pendingWrites);
  if (m_pendingWrites > 0) {
    if (ZSmartPtr<ZString> output = m_output->description()) text->appendString(output.get());
  }
  return text;
}

// --- ZIORelay.

ZSmartPtr<ZIORelay> ZIORelay::create(ZRunLoop* loop, ZInputStream* cInput, ZOutputStream* cOutput, ZInputStream* aInput,
                                     ZOutputStream* aOutput, const char* name) {
  ZSmartPtr<ZIORelaySingle> cToA = ZIORelaySingle::create(loop, cInput, aOutput, "c->a");
  ZSmartPtr<ZIORelaySingle> aToC = ZIORelaySingle::create(loop, aInput, cOutput, "a->c");
  if (!cToA || !aToC) return nullptr;
  return ZSmartPtr<ZIORelay>(new ZIORelay(cToA.get(), aToC.get(), name));
}

ZIORelay::ZIORelay(ZIORelaySingle* cToA, ZIORelaySingle* aToC, const char* name)
    : m_cToA(cToA), m_aToC(aToC), m_name(name) {
  // Not held by the directions: they belong to this relay, which removes the
  // entries when it goes.
  for (ZIORelaySingle* single : {cToA, aToC}) {
    single->finishedListeners().addSelector(this,
                                            [this](ZIORelaySingle*, int32_t result) { directionFinished(result); });
  }
}

ZIORelay::~ZIORelay() {
  for (ZIORelaySingle* single : {m_cToA.get(), m_aToC.get()}) {
    single->finishedListeners().removeTarget(this);
    single->stop();
  }
}

void ZIORelay::start() {
  m_cToA->start();
  m_aToC->start();
}

void ZIORelay::directionFinished(int32_t result) {
  const ZSmartPtr<ZIORelay> self(this);
  m_finished.fire(this, result);
}

ZSmartPtr<ZString> ZIORelay::description() const {
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  text->appendUTF8String("a2c: ");
  text->appendString(m_aToC->description().get());
  text->appendUTF8String("\nc2a: ");
  text->appendString(m_cToA->description().get());
  text->appendUTF8String("\n");
  return text;
}
