#include "app/vnc/RFBConnection.h"

#include <algorithm>
#include <mutex>

#include "app/connection/CYAppleDrag.h"
#include "app/screen/CYPLayer.h"
#include "app/screen/MCYPRenderer.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBAppleFileTransferManager.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBClipboard.h"
#include "app/vnc/RFBDecoderCursor.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDate.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZPixelConversion.h"
#include "network/ZDestStreamingBuffer.h"
#include "network/ZSocket.h"
#include "security/ZSSLStream.h"

namespace {

constexpr char kTag[] = "RFBConnection";

ZClassRegistration<RFBConnection> s_registration(CYRemoteConnection::kClassName, 1);

bool keyIs(const ZString* value, const char* text) { return value && value->isEqual(zString(text).get()); }

}  // namespace

RFBConnection::RFBConnection()
    : m_clock(ZClock::monotonic()), m_builtInCursors(new RFBDecoderAppleCursor(kZBitmapFormatRGBA32)) {
  std::lock_guard lock(m_mutex);
  m_cursorBitmap = m_builtInCursors->predefinedCursorBitmap(0, &m_cursorHotspot);
  reset();
}

RFBConnection::~RFBConnection() { stop(); }

void* RFBConnection::castTo(ZClassName name) {
  if (name == kClassName) return this;
  if (void* found = CYRemoteConnection::castTo(name)) return found;
  if (name == MCYRemoteConnectionRFB::kClassName) return static_cast<MCYRemoteConnectionRFB*>(this);
  if (name == MRFBClientDelegate::kClassName) return static_cast<MRFBClientDelegate*>(this);
  if (name == MCYAppleGestures::kClassName) return static_cast<MCYAppleGestures*>(this);
  if (name == MCYAppleRFBFeatures::kClassName) return static_cast<MCYAppleRFBFeatures*>(this);
  if (name == MCYClipboardOperations::kClassName) return static_cast<MCYClipboardOperations*>(this);
  if (name == MCYScreenLocking::kClassName) return static_cast<MCYScreenLocking*>(this);
  return nullptr;
}

void RFBConnection::setClock(ZClock* clock) {
  std::lock_guard lock(m_mutex);
  m_clock.reset(clock ? clock : ZClock::monotonic());
}

// --- The contract

bool RFBConnection::canHandleSettings(RFBServerSettings* settings) {
  return settings && settings->castTo(RFBSettings::kClassName) != nullptr;
}

void RFBConnection::start() {
  std::lock_guard lock(m_mutex);
  m_state = kNotRunning;
  m_handshakeDone = m_flags & kFlagHandshakeDone;
  m_vncSettings = zCast<RFBSettings>(m_settings);
  m_thread = ZThread::create(ZSelectorMethod<void()>::create(this, &RFBConnection::run).get(), kTag, true);
  if (m_thread) m_thread->start();
}

void RFBConnection::stop() {
  std::lock_guard lock(m_mutex);
  if (stopped()) return;
  if (m_connector) m_connector->stop();
  if (m_thread) m_thread->cancel();
  disconnectCallbacks();
  m_state = kStopRequested;
  m_wait.wake();
  m_sessionCondition->broadcast();
  m_pauseCondition->broadcast();
  if (m_input) m_input->cancel();
  if (m_output) m_output->cancel();
  if (m_buffer) m_buffer->cancel();
  if (m_engine) m_engine->stop();
  stopFileTransfers();
  if (m_layerAdded && m_renderer) {
    m_renderer->removeLayer(static_cast<MObject*>(m_layer.get()));
    m_layerAdded = false;
  }
}

bool RFBConnection::isStopped() {
  std::lock_guard lock(m_mutex);
  return stopped();
}

void RFBConnection::pause() {
  std::lock_guard lock(m_mutex);
  if (m_state != kRunning) return;
  m_state = kPauseRequested;
  m_wait.wake();
}

int32_t RFBConnection::resume() {
  std::lock_guard lock(m_mutex);
  if (m_state == kPauseRequested) {
    m_state = kRunning;
    return 0;
  }
  if (m_state != kPaused) return kZResultFail;
  m_fullUpdateNeeded = true;
  m_state = kRunning;
  m_pauseCondition->broadcast();
  return 0;
}

void RFBConnection::continueSession() {
  std::lock_guard lock(m_mutex);
  ++m_answers;
  m_sessionCondition->broadcast();
}

int32_t RFBConnection::applySettings(RFBServerSettings* settings) {
  std::lock_guard lock(m_mutex);
  m_pendingSettings = settings ? zCast<RFBServerSettings>(settings->copy()) : nullptr;
  if (m_pendingSettings) m_wait.wake();
  return 0;
}

ZSmartPtr<RFBServerSettings> RFBConnection::currentSettings() {
  std::lock_guard lock(m_mutex);
  RFBServerSettings* source = m_pendingSettings ? m_pendingSettings.get() : m_settings.get();
  return source ? zCast<RFBServerSettings>(source->copy()) : nullptr;
}

// The engine calls this session's handlers with its own mutex held, and they
// take the connection mutex; so the engine is asked only after the
// connection mutex is let go.
ZSmartPtr<RFBClient> RFBConnection::currentEngine() {
  std::lock_guard lock(m_mutex);
  return m_engine;
}

ZSmartPtr<ZString> RFBConnection::errorMessage() {
  ZSmartPtr<RFBClient> engine = currentEngine();
  return engine ? engine->failureReason() : nullptr;
}

// Kept from ServerInit: the engine holds its mutex while it reads a server
// message, which a server can stall.
bool RFBConnection::isObserving() { return m_observeOnly; }

bool RFBConnection::supportsHorizontalScroll() {
  std::lock_guard lock(m_mutex);
  if (!m_vncSettings) return false;
  const int32_t type = m_vncSettings->securityType();
  return type == RFBSecurityType::kAppleLogin || type == RFBSecurityType::kAppleAskControl;
}

bool RFBConnection::supportsExtendedInput() {
  std::lock_guard lock(m_mutex);
  return true;
}

void RFBConnection::disconnectCallbacks() {
  std::lock_guard lock(m_mutex);
  removeRFBListeners();
  removeAppleFeatureListeners();
  removeScreenLockingListeners();
  removeClipboardListeners();
  CYRemoteConnection::disconnectCallbacks();
}

ZSmartPtr<MCYPRenderer> RFBConnection::renderer() {
  std::lock_guard lock(m_mutex);
  return m_renderer;
}

ZSmartPtr<RFBFramebuffer> RFBConnection::frameBuffer() {
  std::lock_guard lock(m_mutex);
  return m_frameBuffer;
}

ZSmartPtr<CYPLayer> RFBConnection::frameBufferLayer() {
  std::lock_guard lock(m_mutex);
  return m_layer;
}

void RFBConnection::adoptSetUp(RFBFramebuffer* frameBuffer, CYPLayer* layer) {
  std::lock_guard lock(m_mutex);
  m_vncSettings = zCast<RFBSettings>(m_settings);
  m_frameBuffer = ZSmartPtr<RFBFramebuffer>(frameBuffer);
  m_layer = ZSmartPtr<CYPLayer>(layer);
}

ZSmartPtr<ZDictionary> RFBConnection::connectionInfo() {
  std::lock_guard lock(m_mutex);
  if (m_state != kRunning) return nullptr;
  ZSmartPtr<ZMutableDictionary> info = ZMutableDictionary::create();
  if (m_statisticsSocket) {
    info->setObjectForKey(ZNumber::numberWithUnsignedLongLong(m_statisticsSocket->totalBytesRead()).get(),
                          zString("kRemoteConnectionTotalBytesIn").get());
    info->setObjectForKey(ZNumber::numberWithUnsignedLongLong(m_statisticsSocket->totalBytesWritten()).get(),
                          zString("kRemoteConnectionTotalBytesOut").get());
  }
  const char* encryption = "None";
  if (m_tls) {
    // Anonymous TLS keeps out a passive listener only: whoever carries the
    // bytes can stand in the middle, so it is not shown as plain "TLS".
    encryption = m_tlsUnverified ? "TLS (unverified)" : "TLS";
  } else if (m_settings && m_settings->sshTunnelUID()) {
    encryption = "SSH";
  }
  info->setObjectForKey(zString(encryption).get(), zString("kRemoteConnectionEncryption").get());
  if (m_layer) {
    const ZIntRect rect = m_layer->frameRect();
    info->setObjectForKey(ZNumber::numberWithLongLong(rect.width).get(), zString("kRemoteConnectionPhysWidth").get());
    info->setObjectForKey(ZNumber::numberWithLongLong(rect.height).get(), zString("kRemoteConnectionPhysHeight").get());
  }
  return info;
}

// --- Delegate handlers

void RFBConnection::framebufferDidUpdate(RFBClient*, const ZIntRect& dirty, bool complete) {
  std::lock_guard lock(m_mutex);
  assertSessionThread();
  if (m_fullFrameSeen) return;
  if (complete) {
    m_fullFrameSeen = true;
    m_hadFullFrame = true;
    if (!m_reconnecting) {
      const uint64_t ticket = m_answers;
      didValidateFramebuffer().fire(this);
      waitForAnswer(ticket);
    } else {
      m_reconnectAttempt = 0;
      m_reconnectDelay = kReconnectDelayAfterSuccess;
      m_reconnecting = false;
      if (m_connector) m_connector->setReconnecting(false);
      m_pointerUntouchedSinceReconnect = true;
      didReconnect().fire(this);
    }
    return;
  }
  if (m_reconnecting) return;
  const ZIntSize size = m_frameBuffer ? m_frameBuffer->bitmapSize() : ZIntSize{};
  const int64_t area = size.width * size.height;
  const int64_t percent = area > 0 ? dirty.width * dirty.height * 100 / area : 0;
  framebufferProgress().fire(this, static_cast<int32_t>(percent));
}

int32_t RFBConnection::desktopSizeDidChange(RFBClient*, int64_t width, int64_t height, int64_t scaledWidth,
                                            int64_t scaledHeight) {
  std::lock_guard lock(m_mutex);
  assertSessionThread();
  return resizeFramebuffer(width, height, scaledWidth, scaledHeight);
}

void RFBConnection::bellDidRing(RFBClient*) {
  std::lock_guard lock(m_mutex);
  if (didReceiveBell().count()) didReceiveBell().fire(this);
}

// --- Session thread

void RFBConnection::assertSessionThread() const {
  [[maybe_unused]] const bool adopted =
      m_adoptedThread != std::thread::id() && std::this_thread::get_id() == m_adoptedThread;
  assert((adopted || (m_thread && ZThread::current().get() == m_thread.get())) &&
         "a session-thread step off the session thread");
}

int32_t RFBConnection::waitForAnswer(uint64_t ticket) {
  assertSessionThread();
  while (!stopped() && m_answers == ticket) m_sessionCondition->waitWithTimeout(m_mutex, -1);
  return stopped() ? kZResultCancelled : 0;
}

// Waits on the session condition until the delay has passed on the clock.
// A replaced clock is looked at every few milliseconds, since advancing it
// signals nothing.
int32_t RFBConnection::waitReconnectDelay(double seconds) {
  const double deadline = m_clock->now() + seconds;
  const bool monotonic = m_clock.get() == ZClock::monotonic();
  for (double left = seconds; !stopped() && left > 0; left = deadline - m_clock->now())
    m_sessionCondition->waitWithTimeout(m_mutex, monotonic ? left : std::min(left, 0.005));
  return stopped() ? kZResultCancelled : 0;
}

void RFBConnection::reset() {
  m_drag = CYAppleDrag::create();
  m_waitingForResize = false;
  m_fullFrameSeen = false;
  m_state = kNotRunning;
  m_requestOutstanding = false;
  m_autoUpdateOn = false;
  m_lastRequestTime = 0;
  m_lastMessageTime = 0;
  m_scalePending = false;
  m_requestedScale = 1.0;
  m_inputClock = ZDate::timeIntervalSinceReferenceDate();
  m_fullUpdateNeeded = false;
  m_lockReapply = false;
  m_lockStateKnown = false;
  m_serverCanLock = false;
  m_engine.reset();
  if (m_input) m_input->cancel();
  m_input.reset();
  if (m_output) m_output->cancel();
  m_output.reset();
  if (m_writer) m_writer->cancel();
  m_writer.reset();
  // After the writer: the link is gone, so the sessions' cancels go nowhere.
  m_fileTransfers.reset();
  m_buffer.reset();
  m_scrollAccumulator = 0;
  m_scrollSteps = 0;
  m_veNCrypt = false;
  m_veNCryptGroups.clear();
  m_tls = false;
  m_tlsUnverified = false;
  // What the server told of its clipboard belongs to one link.
  m_serverClipboard = {};
  m_serverExtendedClipboard = false;
  m_serverClipboardFlags = 0;
  for (std::atomic<uint32_t>& size : m_serverClipboardSizes) size = 0;
  m_serverClipboardRequested = false;
  m_promiseCounter = 0;
  m_observeOnly = false;
}

// The server sees the link go at once, not only when the session object
// goes; the engine stays for its failure reason.
void RFBConnection::closeTransport() {
  if (m_engine) m_engine->stop();
  if (m_input) m_input->cancel();
  if (m_output) m_output->cancel();
  if (m_statisticsSocket) m_statisticsSocket->cancel();
}

void RFBConnection::run() {
  m_mutex.lock();
  int32_t result = openAndRun();
  for (;;) {
    closeTransport();
    if (result >= 0 || result == kZResultCancelled || stopped()) {
      m_mutex.unlock();
      return;
    }
    if (result == kRFBResultPromptWhileReconnecting) {
      result = kRFBResultConnectionError;
      break;
    }
    if (!(m_flags & kFlagAutoReconnect) || !m_hadFullFrame || m_reconnectAttempt >= kLastReconnectAttempt) break;
    if (!m_reconnecting) {
      m_reconnecting = true;
      willReconnect().fire(this, zString("").get());
    } else {
      ++m_reconnectAttempt;
    }
    zLog(kTag, this, 2, "link lost (%d), reconnecting in %.0f s (attempt %lld).", result, m_reconnectDelay,
         static_cast<long long>(m_reconnectAttempt));
    if (m_frameBuffer) {
      CYPLayerLock lock(*m_frameBuffer);
      m_frameBuffer->setFullFrameReceived(false);
      m_frameBuffer->setScale(1.0);
    }
    waitReconnectDelay(m_reconnectDelay);
    m_reconnectDelay = std::min(m_reconnectDelay * 2, kLongestReconnectDelay);
    if (stopped()) {
      m_mutex.unlock();
      return;
    }
    const bool lockRequested = m_lockReapply;
    reset();
    // The new link is asked for the scale and lock state the old one had, or
    // for the lock state asked for while the link was down.
    if (m_remoteScale < 1.0) {
      m_requestedScale = m_remoteScale;
      m_scalePending = m_vncSettings->isModernAppleServer() && m_vncSettings->appleServerScalingEnabled();
    }
    if (!lockRequested) m_lockStateToReapply = m_screenLocked;
    m_lockReapply = true;
    m_connector = CYRemoteConnector::create(m_settings.get(), m_sshServer.get(), m_options.get(), m_flags);
    result = openAndRun();
  }
  if (result == kRFBResultPromptWhileReconnecting) result = kRFBResultConnectionError;
  zLog(kTag, this, 1, "session ended with %d.", result);
  m_state = kStopped;
  error().fire(this, result);
  m_mutex.unlock();
}

int32_t RFBConnection::openAndRun() {
  if (!m_settings || !m_vncSettings || !m_connector) return kZResultFail;
  const ZSmartPtr<ZString> agent = m_settings->agentKind();
  if (keyIs(agent.get(), RFBServerSettings::kAgentCloud)) {
    // The cloud link needs the VELA client, which this system lacks.
    zLog(kTag, this, 1, "cloud computers cannot be reached.");
    return kZResultFail;
  }
  ZSmartPtr<CYRemoteConnector> connector = m_connector;
  const bool quiet = m_reconnecting;
  connector->setReconnecting(quiet);
  int32_t result = checked(unlocked([&] { return connector->connect(quiet); }));
  if (result < 0) return result;
  m_input = connector->inputStream();
  m_output = connector->outputStream();
  if (!m_input || !m_output) return kZResultFail;
  m_statisticsSocket = findSocketInputStream(m_input.get());
  result = setUpSession();
  if (result >= 0) result = messageLoop();
  return result;
}

int32_t RFBConnection::setUpSession() {
  m_buffer = ZDestStreamingBuffer::create(m_output.get(), kWriterRing);
  if (!m_buffer) return kZResultFail;
  if (!m_frameBuffer) {
    m_frameBuffer = ZSmartPtr<RFBFramebuffer>(new RFBFramebuffer(0));
    m_frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
  }
  if (!m_layer && m_renderer) m_layer = m_renderer->createFrameBufferLayer(m_frameBuffer.get());
  m_engine = ZSmartPtr<RFBClient>(new RFBClient(kZBitmapFormatRGB565, kZBitmapFormatBGRA32, m_frameBuffer.get(),
                                                m_layer.get(), m_renderer.get(), m_vncSettings.get()));
  m_engine->attachStreams(m_input.get(), m_buffer.get());
  m_writer = m_engine->writer();
  m_engine->setDelegate(this);
  int32_t result = 0;
  if (!m_handshakeDone) {
    if ((result = connectAndAuthenticate()) < 0) return result;
    ZSmartPtr<RFBNetworkDest> writer = m_writer;
    const uint8_t shared = m_vncSettings->isAppleServer() ? 0xC1 : 1;
    if ((result = checked(unlocked([&] { return writer->writeClientInit(shared); }))) < 0) return result;
    if ((result = serverInitAndSessionChoice()) < 0) return result;
    ZSmartPtr<RFBClient> engine = m_engine;
    m_observeOnly = unlocked([&] { return engine->isObserveOnly(); });
    if (m_vncSettings->isAppleServer() && (result = appleStartUp()) < 0) return result;
    // A failed write of the clipboard set-up leaves the session running.
    if (isClipboardAllowed() && checked(setUpClipboard(m_engine.get())) == kZResultCancelled) return kZResultCancelled;
    setUpFileTransfer();
  }
  if ((result = checked(sendEncodings())) < 0) return result;
  if ((result = checked(sendPixelDepth())) < 0) return result;
  ZSmartPtr<RFBClient> engine = m_engine;
  const int32_t bitsPerPixel = framebufferBitsPerPixel(m_vncSettings.get(), m_localCloudLink);
  if ((result = checked(unlocked([&] { return engine->applyFramebufferPixelFormat(bitsPerPixel); }))) < 0)
    return result;
  correctX11vncScreen();
  takeInputStateFrom(engine.get());
  if (stopped()) return kZResultCancelled;
  m_state = kRunning;
  if (!m_handshakeDone && !m_reconnecting && authResult().count()) {
    const uint64_t ticket = m_answers;
    authResult().fire(this, 0);
    if ((result = waitForAnswer(ticket)) < 0) return result;
  }
  if (!m_layerAdded && m_renderer && m_layer) {
    m_renderer->addLayer(static_cast<MObject*>(m_layer.get()));
    m_layerAdded = true;
  }
  m_buffer.reset();
  return 0;
}

int32_t RFBConnection::messageLoop() {
  int32_t result = 0;
  // Set-up was the server's last word so far.
  m_lastMessageTime = ZDate::timeIntervalSinceReferenceDate();
  while (result >= 0) {
    switch (m_state) {
      case kRunning: {
        m_wait.rearm();
        if (m_scalePending && (result = checked(applyRemoteScale(m_requestedScale))) < 0) break;
        if (m_pendingSettings && (result = checked(applyPendingSettings())) < 0) break;
        if (m_pendingClipboard) {
          // Its result reaches the screens through didSendClipboard only. It
          // takes the mutex itself, so the loop's hold goes first: its writes
          // then really run without the mutex.
          ZSmartPtr<RFBClipboard> clipboard = takePendingClipboard();
          unlocked([&] { return sendClipboard(clipboard.get()); });
          if ((result = checked(0)) < 0) break;
        }
        if (m_serverClipboardRequested) {
          answerClipboardRequest();
          if ((result = checked(0)) < 0) break;
        }
        letFileTransferSend();
        ZSmartPtr<RFBClient> engine = m_engine;
        ZSmartPtr<RFBNetworkDest> writer = m_writer;
        const ZIntRect whole =
            m_frameBuffer ? ZIntRect{0, 0, m_frameBuffer->bitmapSize().width, m_frameBuffer->bitmapSize().height}
                          : ZIntRect{};
        if (!m_waitingForResize && m_fullUpdateNeeded) {
          engine->resetFrameState(false);
          if ((result = checked(unlocked([&] { return engine->requestUpdate(false, whole); }))) < 0) break;
          m_fullUpdateNeeded = false;
          m_requestOutstanding = true;
        }
        if ((result = checked(startAutoUpdate())) < 0) break;
        if (m_requestOutstanding) {
          result = checked(waitForServer(engine.get()));
          if (result == kZResultWouldBlock || result == kZResultTimeout) {
            if (requestRepeatDue()) m_requestOutstanding = false;
            result = 0;
          } else if (result == 0) {
            bool isUpdate = false;
            result = checked(unlocked([&] { return engine->readServerMessage(&isUpdate, nullptr); }));
            if (result < 0) break;
            m_lastMessageTime = ZDate::timeIntervalSinceReferenceDate();
            followInputCipher(engine.get());
            // Only an update answers the request: after any other message it
            // stands until it is due again, so a flood of small messages
            // makes no flood of requests.
            if (isUpdate || requestRepeatDue()) m_requestOutstanding = false;
          }
        } else {
          if (!m_autoUpdateOn && !m_waitingForResize) {
            const bool incremental = m_fullFrameSeen;
            if ((result = checked(unlocked([&] { return engine->requestUpdate(incremental, whole); }))) < 0) break;
            m_lastRequestTime = ZDate::timeIntervalSinceReferenceDate();
          }
          m_requestOutstanding = true;
        }
        break;
      }
      case kPauseRequested:
        if (m_autoUpdateOn) {
          ZSmartPtr<RFBNetworkDest> writer = m_writer;
          result = checked(unlocked([&] { return writer->writeType9Message(0, ZIntRect{}); }));
          m_autoUpdateOn = false;
          if (result < 0) break;
        }
        if (m_settings && m_settings->isClipboardAutoSyncEnabled() && (result = checked(sendAppleClipboardMode())) < 0)
          break;
        if (m_state != kPauseRequested) break;
        m_state = kPaused;
        while (m_state == kPaused) {
          m_pauseCondition->waitWithTimeout(m_mutex, kPausePoll);
          ++m_loopWakeUps;
        }
        if (stopped()) result = kZResultCancelled;
        break;
      case kStopRequested: m_state = kStopped; return kZResultCancelled;
      case kStopped: return kZResultCancelled;
      default: break;
    }
  }
  return result;
}

double RFBConnection::requestRepeat() const {
  if (m_autoUpdateOn && m_fullFrameSeen) return -1;
  return m_lastRequestTime - m_lastMessageTime < kIdleWait ? kRequestRepeat : kIdleWait;
}

bool RFBConnection::requestRepeatDue() const {
  const double repeat = requestRepeat();
  return repeat >= 0 && ZDate::timeIntervalSinceReferenceDate() - m_lastRequestTime > repeat;
}

int32_t RFBConnection::waitForServer(RFBClient* engine) {
  double seconds = kIdleWait;
  if (m_fileTransfers && m_fileTransfers->hasSessions()) {
    // The first session's turn comes once the output is idle, which nothing
    // signals.
    seconds = kInputPoll;
  } else if (const double repeat = requestRepeat(); repeat >= 0) {
    // A millisecond past the time, as waits count whole milliseconds.
    const double left = m_lastRequestTime + repeat - ZDate::timeIntervalSinceReferenceDate() + 0.001;
    seconds = std::clamp(left, kInputPoll, kIdleWait);
  }
  ZSmartPtr<RFBClient> held(engine);
  ZSmartPtr<ZSocket> socket = m_statisticsSocket;
  bool woken = false;
  const int32_t result = unlocked([&] { return m_wait.wait(held.get(), socket.get(), seconds, &woken); });
  ++m_loopWakeUps;
  if (woken) ++m_wokenWakeUps;
  return result;
}

// --- What set-up asks of the server

int32_t RFBConnection::sendEncodings() {
  ZSmartPtr<RFBClient> engine = m_engine;
  ZSmartPtr<ZMutableArray> encodings =
      encodingsForSettings(m_vncSettings.get(), isClipboardAllowed(), m_localCloudLink);
  const bool apple = m_vncSettings->isAppleServer();
  int32_t result = checked(unlocked([&] { return engine->setEncodings(encodings.get(), apple); }));
  if (result < 0) return result;
  // A modern Apple server answers with its display information, which sets
  // the frame buffer up before the first request.
  if (m_vncSettings->isModernAppleServer()) {
    bool displayInformation = false;
    while (!displayInformation) {
      result = checked(unlocked([&] { return engine->readServerMessage(nullptr, &displayInformation); }));
      if (result < 0) return result;
      followInputCipher(engine.get());
    }
  }
  m_fullUpdateNeeded = true;
  return 0;
}

int32_t RFBConnection::sendPixelDepth() {
  if (const int32_t result = stopAutoUpdate(); result < 0) return result;
  ZSmartPtr<RFBClient> engine = m_engine;
  const int32_t depth = requestedColorDepth(m_vncSettings.get(), m_localCloudLink);
  const int32_t result = checked(unlocked([&] { return engine->setPixelFormat(depth); }));
  if (result < 0) return result;
  m_fullUpdateNeeded = true;
  return 0;
}

// The picture a tall x11vnc frame buffer holds is its top part, at the
// standard height for its width.
void RFBConnection::correctX11vncScreen() {
  if (!m_vncSettings || !keyIs(m_vncSettings->serverType().get(), "x11vnc") || !m_frameBuffer || !m_renderer) return;
  ZIntSize size;
  {
    CYPLayerLock lock(*m_frameBuffer);
    size = m_frameBuffer->bitmapSize();
  }
  int64_t height = size.height;
  if (height > 2 * size.width) {
    static constexpr int64_t kStandard[][2] = {{320, 240},   {400, 300},   {640, 480},   {800, 600},
                                               {1024, 768},  {1152, 864},  {1280, 1024}, {1440, 900},
                                               {1600, 1200}, {1680, 1050}, {1920, 1200}};
    height = size.width * 3 / 4;
    for (const auto& entry : kStandard)
      if (entry[0] == size.width) height = entry[1];
  }
  m_renderer->setDesktopRect(ZIntRect{0, 0, size.width, height});
}

int32_t RFBConnection::resizeFramebuffer(int64_t width, int64_t height, int64_t fbWidth, int64_t fbHeight,
                                         bool fromDisplayConfiguration, ZArray* displays, uint32_t displayNumber) {
  // The engine has held every size to the frame-buffer caps
  // (RFBClient::isScreenSizeAllowed) on each path that leads here. A display
  // this wide and exactly four taller is what server-side scaling produces
  // when it goes wrong.
  if (fromDisplayConfiguration && width > 5000 && height == width + 4) return kRFBResultInvalidFramebuffer;
  correctX11vncScreen();
  m_autoUpdateOn = false;
  if (!m_frameBuffer) return 0;
  const ZIntSize current = m_frameBuffer->bitmapSize();
  const bool frameBufferChange = current.width != fbWidth || current.height != fbHeight;
  const ZIntRect screen = m_renderer ? m_renderer->desktopRect() : ZIntRect{};
  const bool screenChange = screen.width != width || screen.height != height;
  const bool displayChange =
      (displays != nullptr) != (m_displayList != nullptr) || (displays && !displays->isEqual(m_displayList.get()));
  if (frameBufferChange) {
    CYPLayerLock lock(*m_frameBuffer);
    if (const int32_t result = m_frameBuffer->resize(fbWidth, fbHeight); result < 0) return result;
    if (m_layer) m_layer->setFrameRect(ZIntRect{0, 0, fbWidth, fbHeight});
    const uint32_t black = 0xFF000000;
    m_frameBuffer->fillRectDirect(&black, ZIntRect{0, 0, fbWidth, fbHeight});
    m_frameBuffer->setFullFrameReceived(false);
    m_fullUpdateNeeded = true;
  }
  if (screenChange) {
    if (m_renderer) m_renderer->setDesktopRect(ZIntRect{0, 0, width, height});
    if (m_layer) m_layer->setContentRect(ZIntRect{0, 0, width, height});
  }
  if (frameBufferChange || screenChange)
    m_frameBuffer->setScale(static_cast<double>(fbWidth) / static_cast<double>(width));
  if (displayChange) {
    m_displayList.reset(displays);
    m_displayNumber = displayNumber;
  }
  if (!frameBufferChange && !screenChange && !displayChange) return 0;
  if (m_state != kNotRunning && m_fullFrameSeen && didChangeDisplayConfig().count()) {
    const ZIntRect shown = m_renderer ? m_renderer->desktopRect() : ZIntRect{0, 0, width, height};
    didChangeDisplayConfig().fire(this, ZIntSize{shown.width, shown.height});
  }
  return 0;
}
