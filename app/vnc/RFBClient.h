#pragma once
// The RFB protocol engine of one VNC session: built with the session's layer,
// renderer and settings, wired to its streams, it performs each step of the
// handshake as one operation that reads and writes the exact bytes and
// reports a result code. The order of the steps, the choice among the
// offered security types and the prompts are the session's.
//
// Every operation holds the engine's recursive mutex for its whole run,
// except the MS-Logon exchange and the session-select answer; stop may come
// from any thread at any time and only cancels the streams.

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/ZGeometry.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "security/ZAESCryptor.h"

class CYGLLayer;
class MCYPRenderer;
class MRFBClientDelegate;
class RFBDecoderAppleCursor;
class RFBDecoderCursor;
class RFBFramebuffer;
class RFBNetworkDest;
class RFBNetworkSource;
class RFBSettings;
class ZArray;
class ZInputStream;
class ZOutputStream;
class ZString;

// Result codes of the handshake.
inline constexpr int32_t kRFBResultVersionInvalid = -2000;
inline constexpr int32_t kRFBResultVersionUnsupported = -2001;
inline constexpr int32_t kRFBResultManagementAppOpen = -2002;
inline constexpr int32_t kRFBResultExtendedSecurityError = -2003;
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

  // The layer is a frame-buffer layer (it answers MCYPFrameBufferLayer).
  RFBClient(int32_t pixelChoice16, int32_t pixelChoice32, CYGLLayer* layer, MCYPRenderer* renderer,
            RFBSettings* settings);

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
  int32_t setEncodings(const ZArray* encodings, bool appleExtensions);
  // 8, 16 or 32; -1 for any other depth.
  int32_t setPixelFormat(int32_t bitsPerPixel);
  // An empty rectangle asks for the whole remote screen.
  int32_t requestUpdate(bool incremental, const ZIntRect& rect);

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

  ZMutexInline m_mutex;
  // Guards only the two stream references, so stop never waits for an
  // operation that holds the engine's mutex across a blocking read.
  ZMutexInline m_streamsMutex;
  ZSmartPtr<RFBSettings> m_settings;
  ZSmartPtr<RFBNetworkSource> m_source;
  ZSmartPtr<RFBNetworkDest> m_writer;
  ZSmartPtr<RFBFramebuffer> m_framebuffer;
  ZSmartPtr<CYGLLayer> m_layer;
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
  ZSmartPtr<RFBDecoderCursor> m_cursorDecoder;
  ZSmartPtr<RFBDecoderAppleCursor> m_appleCursorDecoder;
  ZSmartPtr<ZAESCryptorECB> m_sessionCryptor;
  ZSmartPtr<ZAESCryptorCBC> m_streamCryptor;
  ZSmartPtr<ZString> m_failureReason;
  std::optional<RFBType34Constants> m_type34;
};
