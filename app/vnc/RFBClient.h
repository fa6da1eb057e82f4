#pragma once
// The RFB protocol engine of one VNC session: built with the session's frame
// buffer, layer, renderer and settings, wired to its streams, it performs
// each step of the handshake as one operation that reads and writes the
// exact bytes and reports a result code. The order of the steps, the choice
// among the offered security types and the prompts are the session's.
//
// Every operation holds the engine's recursive mutex for its whole run,
// except the MS-Logon exchange, the session-select answer and the server
// messages whose handlers take the session's mutex (cut text, Apple state
// and clipboard, pasteboard messages); stop may come from any thread at any
// time and only cancels the streams.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/vnc/RFBDecoder.h"
#include "app/wire/RFBWireNames.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "security/ZAESCryptor.h"

class CYPLayer;
class MCYPRenderer;
class MRFBClientDelegate;
class RFBDecoderAppleCursor;
class RFBDecoderCursor;
class RFBFramebuffer;
class RFBNetworkDest;
class RFBNetworkSource;
class RFBSettings;
class ZArray;
class ZData;
class ZInputStream;
class ZMutableArray;
class ZOutputStream;
class ZString;

// Result codes of the handshake.
inline constexpr int32_t kRFBResultVersionInvalid = -2000;
inline constexpr int32_t kRFBResultVersionUnsupported = -2001;
inline constexpr int32_t kRFBResultManagementAppOpen = -2002;
inline constexpr int32_t kRFBResultExtendedSecurityError = -2003;
inline constexpr int32_t kRFBResultClosedByServer = -2006;
inline constexpr int32_t kRFBResultInvalidFramebuffer = -2007;
inline constexpr int32_t kRFBResultAuthFailed = -2050;
inline constexpr int32_t kRFBResultAuthTooMany = -2051;
inline constexpr int32_t kRFBResultScreenSharingDeclined = -2053;
inline constexpr int32_t kRFBResultAuthOutcome0x00170040 = -2054;
inline constexpr int32_t kRFBResultAuthOutcomeAllOnes = -2058;

// Security type 34 answers a challenge with the AES key and 128-bit addend
// its servers check against. No values are known that a server accepts, so
// the type is offered only once both are configured.
struct RFBType34Constants {
  uint8_t key[16];
  uint8_t addend[16];
};

class RFBClient : public ZObject {
 public:
  static constexpr char kClassName[] = "RFBClient";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBClient, ZObject>(this, name); }

  // Caps on what a server may make the engine read.
  static constexpr uint32_t kLargestReason = 65536;
  static constexpr uint32_t kLargestDesktopName = 1 << 20;
  static constexpr int64_t kLargestScreenSide = 16384;
  static constexpr int64_t kLargestScreenArea = int64_t{1} << 28;
  static constexpr uint32_t kLargestAppleKeyLength = 1024;
  // Cut text and every text a server message carries.
  static constexpr uint32_t kLargestText = 16 << 20;
  // Apple clipboard, drag and pasteboard data, compressed or not.
  static constexpr uint32_t kLargestAppleData = 64 << 20;
  static constexpr uint32_t kLargestFileCopyMessage = 16 << 20;
  // The type names of one pasteboard-types message kept; those past it are
  // dropped.
  static constexpr uint64_t kLargestPasteboardTypes = 1024;

  // The engine decodes into the frame buffer. The layer, when there is one,
  // shows that frame buffer and receives the screen's rectangles.
  RFBClient(int32_t pixelChoice16, int32_t pixelChoice32, RFBFramebuffer* frameBuffer, CYPLayer* layer,
            MCYPRenderer* renderer, RFBSettings* settings);

  void attachStreams(ZInputStream* input, ZOutputStream* output);
  void setDelegate(MRFBClientDelegate* delegate);
  void setType34Constants(const RFBType34Constants& constants);

  // --- Handshake
  int32_t readProtocolVersion(ZSmartPtr<ZString>* version);
  bool usesLegacySecurity();
  int32_t readSecurityTypes(std::vector<int32_t>* types, bool* ultra, bool* tls, bool* veNCrypt);
  int32_t performVNCAuthentication(const ZString* password);
  int32_t performAppleAuthentication(const ZString* user, const ZString* password);
  int32_t performType34Authentication();
  int32_t performMSLogonAuthentication(const ZString* user, const ZString* password);
  int32_t sendPlainCredentials(const ZString* user, const ZString* password);
  int32_t readSecurityResult(int32_t* status);
  ZSmartPtr<ZString> failureReason();
  void setFailureReason(ZSmartPtr<ZString> reason);
  int32_t readServerInit(bool* sessionSelect, ZSmartPtr<ZString>* consoleUser, bool* wouldAsk);
  int32_t readSessionSelectResult(uint8_t* answer);

  // --- What the handshake found
  bool isObserveOnly();
  bool isFeatureBitSet(uint32_t n);
  int32_t majorVersion();
  int32_t minorVersion();
  ZIntSize remoteScreenSize();
  // The server's pixel format from ServerInit, later the one we set.
  void currentPixelFormat(uint8_t out[16]);
  int32_t framebufferPixelFormat();
  ZSmartPtr<ZAESCryptorECB> sessionCryptor();
  ZSmartPtr<ZAESCryptorCBC> streamCryptor();

  // --- Client messages through the engine
  // With appleExtensions, 1101 and 1102 are added; -223 always; each once.
  // What a list announces the engine takes from then on, for the rest of
  // the connection.
  int32_t setEncodings(const ZArray* encodings, bool appleExtensions);
  // 8, 16 or 32; -1 for any other depth.
  int32_t setPixelFormat(int32_t bitsPerPixel);
  // An empty rectangle asks for the whole remote screen.
  int32_t requestUpdate(bool incremental, const ZIntRect& rect);

  // --- Server messages
  // Reads exactly one server message and hands what it means to the
  // delegate. isUpdate is set for a frame-buffer update, displayInformation
  // when the update carried Apple display information (either may be null).
  // After the server closed the session (Apple state 1) every call answers
  // -2006 without reading.
  int32_t readServerMessage(bool* isUpdate, bool* displayInformation);
  // Reports a new remote screen size to the delegate unless the renderer's
  // desktop already has it; a size outside the frame-buffer caps is refused
  // with -2007 and reported to nobody.
  int32_t applyDesktopSize(int64_t width, int64_t height);
  // The one check of every screen and frame-buffer size a server gives
  // (ServerInit, DesktopSize, the UltraVNC resize, the Apple display
  // messages): both sides at least 1 and within the per-side and area caps.
  static bool isScreenSizeAllowed(int64_t width, int64_t height);
  // Before asking for a complete picture: the full-frame flag set to the
  // value, the frame buffer's received flag and dirty rectangle cleared.
  void resetFrameState(bool fullFrame);
  bool hasFullFrame();
  // The frame buffer takes the 16-bit pixel choice for 16 bits per pixel and
  // the 32-bit choice for any other depth. 0.
  int32_t applyFramebufferPixelFormat(int32_t bitsPerPixel);

  // True for an encoding number the engine can receive: one with a decoder,
  // one the engine handles itself, or a pseudo-encoding it understands. A
  // session announces no other: the server would answer with rectangles that
  // end the session as unsupported.
  static bool canReceiveEncoding(int32_t encoding);

  // What a server may send that the client has not announced. Raw is always
  // taken and so are the messages every server may send (update, bell, cut
  // text) and the pasteboard messages, which a server of their kind sends
  // unasked and by which it is known. Any other encoding or pseudo-encoding
  // is taken once any SetEncodings of the connection announced it; an Apple
  // server (3.889) may also send every picture encoding, its stream key
  // (the answer to the encryption request) and, once display information
  // was asked for, its display configuration. The UltraVNC resize needs
  // DesktopSize announced, the Apple messages an Apple server; the
  // extended cut-text form unannounced is read and dropped, and so is an
  // unannounced pointer position. Anything else is refused with -1.
  enum class Admission : uint8_t { kTake, kDrop, kRefuse };
  Admission rectangleAdmission(int32_t encoding) const;
  Admission messageAdmission(uint8_t type) const;

  // What each picture encoding (CopyRect included) has painted since the
  // engine was made: rectangles, their pixels, and the pixels of each of the
  // decoder's own paths (see the decoder). Zero for any other number. Safe
  // to read from any thread while the session runs.
  static constexpr int kDecoderPaths = RFBDecoder::kPathCount;
  struct PaintCounts {
    uint64_t rectangles = 0;
    uint64_t pixels = 0;
    uint64_t pathPixels[kDecoderPaths] = {};
  };
  PaintCounts paintCounts(int32_t encoding);

  // --- Streams
  ZSmartPtr<RFBNetworkSource> source();
  ZSmartPtr<RFBNetworkDest> writer();
  int32_t waitForData(double seconds);
  void stop();

 private:
  ~RFBClient() override;
  // Reads a server reason (32-bit length and the bytes) and logs it; the
  // text, or null when the read failed (code in result).
  ZSmartPtr<ZString> readReason(int32_t* result);

  // The picture encodings with a decoder or an engine path, in the order of
  // m_decoders and m_paintCounts: those of the encoding table that have a
  // painter.
  static constexpr int kPaintedEncodingCount = static_cast<int>(kRFBPaintedEncodingCount);
  static constexpr std::array<int32_t, kRFBPaintedEncodingCount> kPaintedEncodings = [] {
    std::array<int32_t, kRFBPaintedEncodingCount> painted{};
    size_t next = 0;
    for (const RFBEncodingEntry& entry : kRFBEncodings) {
      if (entry.painter != RFBPainter::kNone) painted[next++] = entry.number;
    }
    return painted;
  }();
  static int paintedEncodingIndex(int32_t encoding);
  // The pseudo-encodings the engine understands, after the painted ones in
  // the bits of m_announced.
  static constexpr std::array<int32_t, 11> kPseudoEncodings = {RFBPseudoEncoding::kDesktopSize,
                                                               RFBPseudoEncoding::kLastRect,
                                                               RFBPseudoEncoding::kPointerPosition,
                                                               RFBPseudoEncoding::kApplePointerPosition,
                                                               RFBPseudoEncoding::kAppleDisplayInformation,
                                                               RFBPseudoEncoding::kAppleUserNameAndIcon,
                                                               RFBPseudoEncoding::kAppleEncryptionKey,
                                                               RFBPseudoEncoding::kAppleDisplayConfiguration,
                                                               RFBPseudoEncoding::kRichCursor,
                                                               RFBPseudoEncoding::kAppleCursor,
                                                               RFBPseudoEncoding::kExtendedClipboard};
  static_assert(kPaintedEncodingCount + kPseudoEncodings.size() <= 64);
  // The encoding's bit in m_announced; 0 for one the engine cannot receive.
  static uint64_t encodingBit(int32_t encoding);
  bool wasAnnounced(int32_t encoding) const {
    return (m_announced.load(std::memory_order_relaxed) & encodingBit(encoding)) != 0;
  }
  // Version 3.889; when the handshake ran elsewhere (no version was read),
  // the settings' server type.
  bool isAppleServer() const;
  MRFBClientDelegate* delegate();

  // The update step and its rectangles.
  int32_t readFramebufferUpdate(bool* displayInformation);
  int32_t decodePixelRect(int index, const ZIntRect& rect, const RFBPixelFormat& format);
  // finish() on every decoder but the one at `except`: the first failure.
  int32_t finishDecoders(int except);
  // Gives back the scratch buffers' growth past what any rectangle of the
  // frame buffer needs; called once an update is drawn, when no decoder is
  // still reading them.
  void releaseOversizedScratch();
  static constexpr uint64_t kKeptScratchBytes = uint64_t{1} << 20;
  static constexpr uint64_t kKeptScratchBytesPerPixel = 5;
  int32_t copyRect(const ZIntRect& rect);
  void notePainted(int index, const ZIntRect& rect, MRFBClientDelegate* listener);
  int32_t readDisplayInformation(const ZIntRect& rect);
  int32_t readDisplayConfiguration();
  void reportLockBit(bool locked);
  int32_t readUserNameAndIcon(const ZIntRect& rect);
  int32_t readEncryptionKey();

  // The server messages other than the update.
  int32_t readCutText();
  int32_t readUltraResize();
  int32_t readAppleState();
  int32_t readDropDestination();
  int32_t readAppleClipboard();
  int32_t readDeflatedData();
  int32_t readFileCopyMessage();
  int32_t readPasteboardMessage(uint8_t type);
  // c compressed bytes inflated into at most u bytes; null when zlib refuses
  // them.
  ZSmartPtr<ZData> inflateAtMost(const uint8_t* compressed, uint32_t c, uint32_t u);
  // The layout of messages 31 and 32 after the type: three unused bytes, a
  // 32-bit value, the inflated length u and the compressed length c, then c
  // bytes. The data stays null when u is 0; -130 when zlib refuses the
  // bytes. With announce, appleClipboardWillArrive comes before the bytes.
  int32_t readDeflatedMessage(const char* name, bool announce, uint32_t* value, ZSmartPtr<ZData>* data);
  // The head of a display pseudo-encoding and its records, which land in
  // the input buffer; the record count is the 16-bit field at countOffset.
  int32_t readDisplayRecords(uint8_t* head, uint32_t headBytes, uint32_t countOffset, uint32_t recordBytes,
                             uint32_t* records);
  // A 32-bit length, refused above `largest`, and that many bytes into the
  // input buffer.
  int32_t readLengthAndBytes(uint32_t largest, const char* name, uint32_t* length);
  // A 32-bit length and that many UTF-8 bytes, left in the input buffer:
  // the text, or null when it does not decode (or, with emptyIsAbsent, has
  // no bytes), and the length.
  int32_t readPasteboardString(ZSmartPtr<ZString>* text, bool emptyIsAbsent, uint32_t* length = nullptr);
  // The tab-separated type names of the `length` UTF-8 bytes, at most
  // kLargestPasteboardTypes of them, found in one pass over the bytes.
  ZSmartPtr<ZMutableArray> pasteboardTypes(const uint8_t* bytes, uint32_t length);

  ZMutexInline m_mutex;
  // Guards only the two stream references, so stop never waits for an
  // operation that holds the engine's mutex across a blocking read.
  ZMutexInline m_streamsMutex;
  ZSmartPtr<RFBSettings> m_settings;
  ZSmartPtr<RFBNetworkSource> m_source;
  ZSmartPtr<RFBNetworkDest> m_writer;
  ZSmartPtr<RFBFramebuffer> m_framebuffer;
  ZSmartPtr<CYPLayer> m_layer;
  ZSmartPtr<MCYPRenderer> m_renderer;
  MRFBClientDelegate* m_delegate = nullptr;
  uint8_t m_pixelFormat[16] = {};
  int32_t m_major = 0;
  int32_t m_minor = 0;
  bool m_is38 = false;
  int64_t m_width = 0;
  int64_t m_height = 0;
  uint8_t m_capabilities[16] = {};
  bool m_observeOnly = false;
  const int32_t m_pixelChoice16;
  const int32_t m_pixelChoice32;
  int32_t m_framebufferFormat = 5;
  // Every encoding any SetEncodings of the connection announced: a server
  // may still send what an earlier list allowed while it reads a new one.
  std::atomic<uint64_t> m_announced{0};
  ZSmartPtr<RFBDecoder> m_decoders[kPaintedEncodingCount];
  struct AtomicPaintCounts {
    std::atomic<uint64_t> rectangles{0};
    std::atomic<uint64_t> pixels{0};
  };
  AtomicPaintCounts m_paintCounts[kPaintedEncodingCount];
  // Set once an update covered the whole frame buffer; read by the session.
  std::atomic<bool> m_fullFrame{false};
  bool m_displayFlagsSeen = false;
  bool m_lastLockBit = false;
  bool m_stoppedByServer = false;
  bool m_encryptionOn = false;
  ZSmartPtr<RFBDecoderCursor> m_cursorDecoder;
  ZSmartPtr<RFBDecoderAppleCursor> m_appleCursorDecoder;
  ZSmartPtr<ZAESCryptorECB> m_sessionCryptor;
  ZSmartPtr<ZAESCryptorCBC> m_streamCryptor;
  // Its own mutex: the session asks for it from other threads while the
  // engine holds its mutex across a server read that a server can stall.
  ZMutexInline m_failureMutex;
  ZSmartPtr<ZString> m_failureReason;
  std::optional<RFBType34Constants> m_type34;
};
