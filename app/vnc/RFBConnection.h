#pragma once
// The VNC session: the remote connection the bridge gets for a computer with
// VNC settings. One worker thread, "RFBConnection", opens the transport
// through the connector, runs the handshake with the security choice and its
// prompts (optionally inside TLS or VeNCrypt), sets the session up, runs the
// message loop and, after the session's first complete frame, reconnects a
// lost link on its own (flags bit 3). The frame buffer is made once, and its
// layer by the renderer at the first set-up that has one; both survive every
// reconnect, and one protocol engine is made per attempt.
//
// Locking. The connection's recursive mutex guards every member. The session
// thread holds it once for its whole run and releases it around every
// blocking read, write, handshake step and engine operation (the engine calls
// the delegate handlers, which take the connection mutex, with its own mutex
// held: engine mutex before connection mutex, never the other way). Every
// wait but the message loop's uses one of two conditions with that mutex: the
// session condition (continueSession, the prompts, the reconnect back-off)
// and the pause condition. stop wakes both and cancels every stream, so no
// step of the thread outlasts it; a stopped thread ends without an event.
//
// The message loop sleeps on its input and its wake-up (RFBConnectionWait):
// what other threads hand it (settings, a clipboard, a scale, a pause, a file
// copy) they set under the mutex and then wake it. Otherwise it wakes only
// to repeat an unanswered update request, after kRequestRepeat while the
// server spoke within the last kIdleWait and after kIdleWait once it has been
// quiet that long, so an idle session wakes about once a second.
//
// The back-off is measured on a clock that tests may replace (setClock).

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <vector>

#include "app/connection/CYRemoteConnection.h"
#include "app/connection/MCYClipboardOperations.h"
#include "app/settings/RFBSettings.h"
#include "app/vnc/MCYAppleGestures.h"
#include "app/vnc/MCYAppleRFBFeatures.h"
#include "app/vnc/MCYRemoteConnectionRFB.h"
#include "app/vnc/MCYScreenLocking.h"
#include "app/vnc/MRFBClientDelegate.h"
#include "app/vnc/RFBConnectionWait.h"
#include "foundation/ZClock.h"
#include "foundation/ZMutex.h"
#include "foundation/ZThread.h"

class CYAppleDrag;
class CYPLayer;
class RFBAppleFileTransferManager;
class RFBClient;
class RFBClipboard;
class RFBDecoderAppleCursor;
class ZAESCryptorECB;
class RFBFramebuffer;
class RFBNetworkDest;
class ZDestStreamingBuffer;
class ZMutableArray;
class ZSocket;

// Result codes of the session besides the engine's.
inline constexpr int32_t kRFBResultReconnecting = -1504;
inline constexpr int32_t kRFBResultConnectionError = -1502;
inline constexpr int32_t kRFBResultWrongSecurityType = -2052;
inline constexpr int32_t kRFBResultVeNCryptVersion = -2059;
inline constexpr int32_t kRFBResultVeNCryptSubtypes = -2060;
inline constexpr int32_t kRFBResultCredentialUnusable = -2061;
inline constexpr int32_t kRFBResultCredentialFailed = -2062;
// Internal: a prompt would be needed while reconnecting.
inline constexpr int32_t kRFBResultPromptWhileReconnecting = -2070;

class RFBConnection : public CYRemoteConnection,
                      public MCYRemoteConnectionRFB,
                      public MRFBClientDelegate,
                      public MCYAppleGestures,
                      public MCYAppleRFBFeatures,
                      public MCYClipboardOperations,
                      public MCYScreenLocking {
 public:
  static constexpr char kClassName[] = "RFBConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override;

  static constexpr uint32_t kFlagAutoReconnect = 1u << 3;
  static constexpr uint32_t kFlagHandshakeDone = 1u << 4;
  static constexpr uint32_t kFlagSeparateSession = 1u << 8;

  // Reconnect schedule: the first wait of a session's first sequence, the
  // first wait after a successful reconnect, the longest wait, and the
  // attempts of one sequence.
  static constexpr double kFirstReconnectDelay = 2.0;
  static constexpr double kReconnectDelayAfterSuccess = 1.0;
  static constexpr double kLongestReconnectDelay = 16.0;
  static constexpr int64_t kLastReconnectAttempt = 20;
  // The ring of the buffered writer.
  static constexpr uint64_t kWriterRing = 0x8000;
  // The message loop's shortest wait for input (and its wait while a file
  // copy runs), how long an unanswered incremental request stands before it
  // is asked again, and the longest the loop sleeps, which is also how long
  // the server must have been quiet for requests to be repeated only that
  // often.
  static constexpr double kInputPoll = 0.01;
  static constexpr double kRequestRepeat = 0.2;
  static constexpr double kIdleWait = 1.0;
  static constexpr double kPausePoll = 1.0;

  RFBConnection();

  // The clock the reconnect back-off waits on; the monotonic clock unless a
  // test gives another. Call before start.
  void setClock(ZClock* clock);

  // --- The contract. Any thread: the screens call it on the main thread,
  // listeners bound inline call it on the session thread, and each operation
  // takes the mutex.
  bool canHandleSettings(RFBServerSettings* settings) override;
  void start() override;
  void stop() override;
  bool isStopped() override;
  void pause() override;
  int32_t resume() override;
  void continueSession() override;
  int32_t applySettings(RFBServerSettings* settings) override;
  ZSmartPtr<RFBServerSettings> currentSettings() override;
  ZSmartPtr<ZString> errorMessage() override;
  bool isObserving() override;
  bool supportsHorizontalScroll() override;
  bool supportsExtendedInput() override;
  void disconnectCallbacks() override;
  bool hasActiveFileTransfer() override;
  ZSmartPtr<ZDictionary> connectionInfo() override;
  ZSmartPtr<MCYPRenderer> renderer() override;

  // --- Input (RFBConnectionInput.cpp)
  bool usesPCKeyboard() override;
  int32_t sendKeyEvent(uint32_t keysym, bool down, int32_t keyboardType, int32_t keyCode) override;
  int32_t sendPointerEvent(uint32_t buttonMask, int64_t x, int64_t y, bool isClick) override;
  int32_t sendScroll(int64_t x, int64_t y, int32_t flags, float deltaX, float deltaY) override;
  int32_t sendText(ZString* text, ZString* keyboardLayout) override;
  int32_t typeKeysym(uint32_t keysym, ZString* characters, bool down, bool charactersHandled) override;
  // Caps lock goes as a key, except to an Apple server, which takes it as a
  // state: locking presses it, unlocking releases it. force is not used.
  int32_t setCapsLock(bool down, bool locked, bool force) override;
  // Stored for the session thread to ask an Apple server (not of the 10.4
  // generation) for; always 0.
  int32_t setRemoteScale(double scale) override;
  int32_t reservedOperation() override;
  // "vnc.keyboardType" is "vnc.keyboardTypeANSI".
  bool isKeyboardTypeANSI();

  // --- MCYAppleGestures (RFBConnectionInput.cpp)
  bool supportsGestures() override;
  int32_t sendAppleGesture1(int32_t a, int16_t b, int16_t c) override;
  int32_t sendAppleGesture7(int16_t a, int16_t b) override;
  int32_t sendAppleGesture3(int16_t a, int16_t b, double value) override;
  int32_t sendAppleGesture6(int32_t a, int32_t b, int32_t c, int32_t d, int16_t e, int16_t f, float f1, float f2,
                            float f3, float f4, float f5, float f6) override;
  int32_t sendAppleGesture5(int16_t a, int16_t b, double value) override;
  int32_t sendAppleGesture8(int32_t a, int32_t b, int32_t c, int16_t d, int16_t e, float f1, float f2,
                            float f3) override;
  int32_t sendAppleGesture11(int16_t a, int16_t b, int16_t c, int32_t d, int32_t e, int32_t f, int32_t g, int64_t h,
                             int64_t i, int64_t j, int32_t k) override;
  int32_t sendAppleGesture4(int16_t a, int16_t b) override;
  int32_t sendAppleGesture2(int32_t a, int16_t b, int16_t c) override;

  // --- MCYRemoteConnectionRFB
  void continueWithSecurityType(int32_t type, ZString* user, ZString* password, bool remember) override;
  void continueWithSessionSelect(bool separateSession) override;

  // --- MRFBClientDelegate. The engine calls its handlers on the session
  // thread; those that need that thread (a wait for an answer, a resize of
  // the frame buffer the engine paints, a read of the engine's input) assert
  // it, the rest only take the mutex.
  void framebufferDidUpdate(RFBClient*, const ZIntRect& dirty, bool complete) override;
  int32_t desktopSizeDidChange(RFBClient*, int64_t width, int64_t height, int64_t scaledWidth,
                               int64_t scaledHeight) override;
  void bellDidRing(RFBClient*) override;

  // --- Apple server reports (RFBConnectionApple.cpp)
  void pointerPositionDidChange(RFBClient*, int64_t x, int64_t y) override;
  void cursorShapeDidChange(RFBClient*, ZBitmap* bitmap, int64_t hotspotX, int64_t hotspotY, bool rich) override;
  void displayConfigurationDidChange(RFBClient*, int64_t width, int64_t height, ZArray* displays, int64_t scaledWidth,
                                     int64_t scaledHeight, bool extended, uint32_t currentDisplay) override;
  void userNameAndIconDidArrive(RFBClient*, ZString* name, ZBitmap* icon) override;
  void remoteSessionDidClose(RFBClient*) override;
  void displaySleepStateDidChange(RFBClient*, bool asleep) override;
  void cursorVisibilityDidChange(RFBClient*, bool visible) override;
  void screenLockStateDidChange(RFBClient*, bool locked) override;

  // --- MCYScreenLocking (RFBConnectionApple.cpp)
  bool supportsScreenLocking() override;
  bool isLockStateKnown() override;
  int32_t setScreenLocked(bool locked, ZString* message) override;
  bool isScreenLocked() override;

  // --- Dragging (RFBConnectionApple.cpp)
  ZSmartPtr<CYAppleDrag> dragObject() override;
  int32_t dragStart() override;
  int32_t dragEnd() override;
  // Taken only under the current drag's number, within its deadline.
  void dragDataDidArrive(RFBClient*, uint32_t dragNumber, ZData* data) override;
  // Ignored: see the definition.
  void dropDestinationDidArrive(RFBClient*, ZString* folder) override;

  // --- Apple file copy (RFBConnectionFileTransfer.cpp)
  // Receives the server's items into the local folder when the settings
  // allow dragging and the server offers file copy: -1504 while
  // reconnecting, else 0.
  int32_t startFileCopy(const ZArray* serverPaths, const ZString* localFolder);
  void fileCopyMessageDidArrive(RFBClient*, uint32_t sessionID, uint16_t command, ZData* payload) override;

  // --- MCYClipboardOperations (RFBConnectionClipboard.cpp)
  ZSmartPtr<CYClipboard> remoteClipboard() override;
  int32_t syncClipboard(CYClipboard* clipboard) override;
  int32_t setClipboard(CYClipboard* clipboard) override;
  int32_t requestRemoteClipboard(CYClipboard* clipboard) override;
  // Sends the clipboard the way the server takes it (Apple pasteboard,
  // promises, extended clipboard, plain cut text); the session thread calls
  // it with the pending clipboard. Fires didSendClipboard when the clipboard
  // held data. -1 for a clipboard without types or nothing to send.
  int32_t sendClipboard(RFBClipboard* clipboard);

  // --- What the server sends of its clipboard (RFBConnectionClipboard.cpp)
  // Each takes the connection mutex; data is kept and reported only while
  // clipboard exchange is allowed.
  void sendAppleClipboardRequestMessage(RFBClient*) override;
  void requestLocalClipboard(RFBClient*) override;
  void cutTextDidArrive(RFBClient*, ZString* text) override;
  void appleClipboardWillArrive(RFBClient*) override;
  void appleClipboardDidArrive(RFBClient*, uint32_t requestNumber, ZData* data) override;
  void clipboardTypesDidArrive(RFBClient*, uint32_t number, ZString* pasteboard, ZArray* types) override;
  void clipboardDataRequested(RFBClient*, uint32_t number, ZString* pasteboard, ZString* type) override;
  void clipboardDataWillArrive(RFBClient*) override;
  void clipboardDataDidArrive(RFBClient*, ZString* pasteboard, ZString* type, ZData* data) override;
  // Keeps the server's capabilities, answers its request with the clipboard
  // announced last, reports its notifications and reads its provide.
  int32_t extendedClipboardDidArrive(RFBClient*, uint32_t flags, RFBNetworkSource* source,
                                     uint32_t payloadLength) override;

  // How many times the message loop's waits have returned (for input, or
  // paused): what the loop costs while nothing happens; and how many of the
  // waits for input another thread's hand-over ended. Any thread.
  uint64_t loopWakeUps() const { return m_loopWakeUps; }
  uint64_t wokenWakeUps() const { return m_wokenWakeUps; }

  // Lets the calling thread stand for the session thread, for a harness
  // that drives the engine's delegate calls itself and never starts the
  // session. Call before those calls.
  void adoptCallingThreadAsSessionThread() { m_adoptedThread = std::this_thread::get_id(); }
  // For the same harnesses, after setup and before those calls: what start
  // and set-up would have made, the settings record the handlers read and
  // the frame buffer and layer they resize.
  void adoptSetUp(RFBFramebuffer* frameBuffer, CYPLayer* layer);

  // The session's frame buffer and layer (null before the first set-up; the
  // layer also without a renderer).
  ZSmartPtr<RFBFramebuffer> frameBuffer();
  ZSmartPtr<CYPLayer> frameBufferLayer();

  // What set-up asks of the server, from the settings (RFBConnectionApple.cpp).
  // A cloud link that runs straight to a private address turns an Apple
  // server's level High into Medium.
  static ZSmartPtr<ZString> effectiveAppleQualityLevel(RFBSettings* settings, bool localCloudLink = false);
  static ZSmartPtr<ZMutableArray> encodingsForSettings(RFBSettings* settings, bool clipboardAllowed,
                                                       bool localCloudLink = false);
  static int32_t requestedColorDepth(RFBSettings* settings, bool localCloudLink = false);
  static int32_t framebufferBitsPerPixel(RFBSettings* settings, bool localCloudLink = false);

 protected:
  ~RFBConnection() override;

 private:
  enum State : int32_t {
    kNotRunning = 0,
    kRunning = 1,
    kPauseRequested = 2,
    kPaused = 3,
    kStopRequested = 6,
    kStopped = 7,
  };

  // --- Session thread (the mutex held once, except inside unlocked)
  void run();
  template <class Step>
  auto unlocked(Step&& step) {
    m_mutex.unlock();
    // A second hold (an operation that takes the mutex calling in here)
    // would keep the mutex through the step, which then blocks every other
    // thread's operation, or waits for the engine under it.
    assert(!m_mutex.isHeldByCurrentThread() && "the session's mutex is still held in unlocked()");
    auto result = step();
    m_mutex.lock();
    return result;
  }
  bool stopped() const { return m_state == kStopRequested || m_state == kStopped; }
  // Debug builds: for what only the session thread may do (read the engine's
  // input, resize the frame buffer the engine paints, wait for an answer).
  void assertSessionThread() const;
  // The result, or -3 once stopped.
  int32_t checked(int32_t result) const { return stopped() ? kZResultCancelled : result; }
  // Waits until one of the answers that wake the session arrives after the
  // ticket was taken, or the session stops: 0 or -3.
  int32_t waitForAnswer(uint64_t ticket);
  int32_t waitReconnectDelay(double seconds);
  void reset();
  void closeTransport();
  int32_t openAndRun();
  int32_t setUpSession();
  int32_t messageLoop();
  // How long an unanswered request stands before it is asked again; negative
  // while the Apple server sends updates unasked.
  double requestRepeat() const;
  // Whether the unanswered request has stood that long.
  bool requestRepeatDue() const;
  // The loop's wait for the server until the request is due again (no longer
  // than kIdleWait), which a hand-over ends; the wait's result.
  int32_t waitForServer(RFBClient* engine);
  int32_t sendEncodings();
  int32_t sendPixelDepth();
  int32_t resizeFramebuffer(int64_t width, int64_t height, int64_t fbWidth, int64_t fbHeight,
                            bool fromDisplayConfiguration = false, ZArray* displays = nullptr,
                            uint32_t displayNumber = 0);
  void correctX11vncScreen();

  // --- Apple session features (RFBConnectionApple.cpp)
  int32_t appleStartUp();
  int32_t applyRemoteScale(double scale);
  int32_t applyPendingSettings();
  void updateDisplayList(ZArray* displays, uint32_t displayNumber);
  int32_t selectDisplay(uint32_t displayID);
  // Type 9 (1, the whole frame buffer) once the picture is complete, for an
  // Apple server whose settings ask the server to send updates unasked.
  int32_t startAutoUpdate();
  // Stops the unasked updates when they run; the write's result.
  int32_t stopAutoUpdate();

  // --- Input (RFBConnectionInput.cpp)
  // Called by set-up once the session is ready for input: the engine's
  // session cipher and gesture bit, read without the connection mutex (the
  // engine calls back into the session with its own mutex held), and the
  // writer that input may use from now on.
  void takeInputStateFrom(RFBClient* engine);
  // Called after each server message: the server's switch to stream
  // encryption brings a new session cipher, which input then uses.
  void followInputCipher(RFBClient* engine);
  RFBSettings* inputSettings() const;
  bool isAppleSession() const;
  bool isServerType(const char* type) const;
  // The writer of a session set up for input, or -108.
  int32_t currentInputWriter(ZSmartPtr<RFBNetworkDest>* writer);
  // Each character with a keysym down and up (Shift's US character for a
  // character below 128 while Shift is held, when shiftedUS); sentAny tells
  // whether any went. The first failure, or 0.
  int32_t typeCharacters(const ZString* text, bool shiftedUS, bool* sentAny);
  // The Apple clipboard typing mode: the text as a clipboard, then the paste
  // key.
  int32_t pasteText(ZString* text, ZString* layout);
  // The engine, taken under the connection mutex, for asking it after that
  // mutex is let go.
  ZSmartPtr<RFBClient> currentEngine();
  // The clipboard handed over and not sent yet, taken by the session thread.
  ZSmartPtr<RFBClipboard> takePendingClipboard();
  // Makes a clipboard of the session's kind the one waiting to be sent, and
  // wakes the loop for it.
  void handOver(CYClipboard* clipboard);
  // The provide message (after a notification when announce is set and the
  // server takes them); the write's result.
  int32_t sendExtendedProvide(RFBClipboard* clipboard, bool announce);
  // Provides the clipboard announced last when the server asked for it.
  void answerClipboardRequest();
  // Set-up of a link that may exchange clipboards: the screens' clipboard
  // keys, then configureClipboard without announcing.
  int32_t setUpClipboard(RFBClient* engine);
  // Decides from what the server announced what the user may do with the
  // clipboard (the "clipboard.*" keys) and tells the server how the
  // clipboards stay in step; with announce, settingsChanged follows. The
  // write's result, -3 once stopped.
  int32_t configureClipboard(bool announce);
  // An Apple server that keeps the clipboards in step itself is sent an
  // empty pasteboard marked as promises; 0 for every other server.
  int32_t sendAppleClipboardMode();
  int32_t sendGesture(uint16_t subtype, std::initializer_list<int64_t> integers, std::initializer_list<float> floats,
                      double value);

  // --- Apple file copy (RFBConnectionFileTransfer.cpp)
  // After ServerInit: the manager when file transfer is allowed and the
  // server offers it, and the setting that tells whether it was made.
  void setUpFileTransfer();
  // The loop's turn: the first session may send while output is idle.
  void letFileTransferSend();
  void stopFileTransfers();

  // --- Security selection and prompts (RFBConnectionSecurity.cpp)
  int32_t connectAndAuthenticate();
  int32_t startTLS(bool anonymous);
  int32_t negotiateVeNCrypt(std::vector<int32_t>* groups);
  int32_t readVeNCryptSubtypes();
  int32_t authenticateVeNCrypt(int32_t group);
  bool isStoredTypeOffered(const std::vector<int32_t>& offered);
  int32_t chooseWithCredential(const std::vector<int32_t>& offered);
  bool storedCredentialsComplete(int32_t type);
  int32_t exchange(int32_t type);
  // Fires authResult with the code; answers -3 (the attempt ends quietly).
  int32_t reportAuthenticationResult(int32_t code);
  int32_t serverInitAndSessionChoice();
  // Reads exactly n bytes of the transport below the engine, unlocked.
  int32_t readTransport(void* bytes, uint64_t n);

  // --- Members, all under m_mutex
  ZSmartPtr<ZClock> m_clock;
  ZSmartPtr<ZThread> m_thread;
  // The harness thread standing for the session thread; none by default.
  std::thread::id m_adoptedThread;
  ZSmartPtr<ZCondition> m_sessionCondition = ZCondition::create();
  // Counts continueSession and the prompt answers, so a wait knows it was
  // answered and not woken spuriously.
  uint64_t m_answers = 0;
  ZSmartPtr<ZInputStream> m_input;
  ZSmartPtr<ZOutputStream> m_output;
  // The buffered writer under the engine's writer during set-up.
  ZSmartPtr<ZDestStreamingBuffer> m_buffer;
  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZSmartPtr<CYPLayer> m_layer;
  bool m_layerAdded = false;
  ZSmartPtr<RFBClient> m_engine;
  ZSmartPtr<RFBNetworkDest> m_writer;
  ZSmartPtr<RFBSettings> m_vncSettings;
  bool m_waitingForResize = false;
  bool m_fullFrameSeen = false;
  int32_t m_state = kNotRunning;
  ZSmartPtr<ZCondition> m_pauseCondition = ZCondition::create();
  ZSmartPtr<RFBServerSettings> m_pendingSettings;
  bool m_requestOutstanding = false;
  bool m_autoUpdateOn = false;
  bool m_fullUpdateNeeded = false;
  double m_lastRequestTime = 0;
  // When the server last sent a message (set-up counts as one).
  double m_lastMessageTime = 0;
  bool m_scalePending = false;
  double m_requestedScale = 1.0;
  // Kept by the input operations: the time of the last Apple encrypted
  // event (set at every reset), the last scale asked for, the last button
  // mask sent and the scroll distance not yet sent as wheel steps.
  double m_inputClock = 0;
  double m_remoteScale = 1.0;
  uint8_t m_lastButtonMask = 0;
  float m_scrollAccumulator = 0;
  uint8_t m_scrollSteps = 0;
  // Apple session choice: -1 none yet, 0 ask, 1 console, 2 separate.
  int32_t m_sessionChoice = -1;
  bool m_handshakeDone = false;
  bool m_hadFullFrame = false;
  bool m_reconnecting = false;
  int64_t m_reconnectAttempt = 0;
  double m_reconnectDelay = kFirstReconnectDelay;
  bool m_pointerUntouchedSinceReconnect = false;
  // What input writes with: set when a session is ready for input.
  ZSmartPtr<RFBNetworkDest> m_inputWriter;
  ZSmartPtr<ZAESCryptorECB> m_inputCipher;
  bool m_gesturesAnnounced = false;
  // Whether the writer encrypted the stream when the cipher was taken.
  bool m_inputStreamEncrypted = false;
  // The transport still batches small writes.
  bool m_noDelayPending = false;
  ZSmartPtr<ZSocket> m_statisticsSocket;
  // The file-copy sessions of the current link.
  ZSmartPtr<RFBAppleFileTransferManager> m_fileTransfers;
  // Where the cursor shown before the server's first, and instead of a rich
  // cursor that cannot be shown at its size, comes from.
  ZSmartPtr<RFBDecoderAppleCursor> m_builtInCursors;
  // The current drag, new at every link; the server's drag data goes only
  // into it.
  ZSmartPtr<CYAppleDrag> m_drag;

  // The Apple display list and the number of the display shown, as the
  // server last reported them.
  ZSmartPtr<ZArray> m_displayList;
  uint32_t m_displayNumber = 0;
  // Screen locking: whether the server's state is known and what it is, a
  // request made outside a running session (sent at the next report) and
  // the message that goes with a request.
  bool m_serverCanLock = false;
  bool m_lockStateKnown = false;
  bool m_screenLocked = false;
  bool m_lockReapply = false;
  bool m_lockStateToReapply = false;
  ZSmartPtr<ZString> m_lockMessage;
  // The cloud link runs straight to a private address; never set while
  // cloud computers cannot be reached.
  bool m_localCloudLink = false;

  // The one clipboard handed over and not yet sent, and the counter of our
  // promise announcements.
  ZSmartPtr<RFBClipboard> m_pendingClipboard;
  uint32_t m_promiseCounter = 0;
  // What the server of the current link told of its clipboard.
  struct ServerClipboard {
    // The clipboard last announced to an extended-clipboard server.
    ZSmartPtr<RFBClipboard> provided;
    // The promise mode of a server that announced types: the announcement's
    // pasteboard and the data request still open.
    bool promiseMode = false;
    bool typesAnnounced = false;
    ZSmartPtr<ZString> announcedPasteboard;
    ZSmartPtr<ZString> requestPasteboard;
    ZSmartPtr<ZString> requestType;
    // The types a promise announcement of the server listed, and its number.
    ZSmartPtr<ZArray> announcedTypes;
    int32_t announcedNumber = -1;
    // The server asked for data of the request type (which may be absent).
    bool requestOutstanding = false;
    // The number of the Apple clipboard request still open (0 for none).
    uint32_t appleRequestNumber = 0;
    // An Apple server that takes the clipboard-sync mode message.
    bool appleSyncMode = false;
  };
  ServerClipboard m_serverClipboard;
  // The server's extended-clipboard capabilities (flags and the largest
  // text, RTF, HTML and DIB), and whether it asked for the clipboard; the
  // message loop looks at the request without the mutex.
  std::atomic<bool> m_serverExtendedClipboard{false};
  std::atomic<uint32_t> m_serverClipboardFlags{0};
  std::array<std::atomic<uint32_t>, 4> m_serverClipboardSizes{};
  std::atomic<bool> m_serverClipboardRequested{false};
  // The server lets this link only watch (from ServerInit).
  std::atomic<bool> m_observeOnly{false};
  RFBConnectionWait m_wait;
  std::atomic<uint64_t> m_loopWakeUps{0};
  std::atomic<uint64_t> m_wokenWakeUps{0};

  // Set-up state of one connection attempt.
  bool m_veNCrypt = false;
  // The VeNCrypt subtypes of each group, in the server's order.
  std::vector<std::pair<int32_t, std::vector<int32_t>>> m_veNCryptGroups;
  // The transport is TLS without a verified certificate.
  bool m_tlsUnverified = false;
  bool m_tls = false;
};
