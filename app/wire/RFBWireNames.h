#pragma once
// The numbers of the RFB wire by name: encodings and pseudo-encodings,
// security types, VeNCrypt subtypes and message types. The settings records
// and the sessions both speak in them, so they live below both.
//
// The encodings a rectangle may carry are one table: the decoder factory,
// the index of painted encodings and the encoding names of the settings all
// read it, so that no encoding is announced, stored or drawn by one and not
// known to the others.

#include <cstddef>
#include <cstdint>

struct RFBEncoding {
  static constexpr int32_t kRaw = 0;
  static constexpr int32_t kCopyRect = 1;
  static constexpr int32_t kRRE = 2;
  static constexpr int32_t kCoRRE = 4;
  static constexpr int32_t kHextile = 5;
  static constexpr int32_t kZlib = 6;
  static constexpr int32_t kTight = 7;
  static constexpr int32_t kZlibHex = 8;
  // Named in the settings; nothing decodes it, so it is never announced.
  static constexpr int32_t kUltra = 9;
  static constexpr int32_t kZRLE = 16;
  // The zlib kinds and the codec of Apple servers.
  static constexpr int32_t kAppleBlackAndWhite = 1000;
  static constexpr int32_t kAppleGray4 = 1001;
  static constexpr int32_t kAppleBigEndian555 = 1002;
  static constexpr int32_t kMVS = 1011;
  // Its rectangle header holds a record count and a size, not a rectangle.
  static constexpr int32_t kAppleRegions = static_cast<int32_t>(0xFFFF0008);
};

struct RFBPseudoEncoding {
  static constexpr int32_t kDesktopSize = -223;
  static constexpr int32_t kLastRect = -224;
  static constexpr int32_t kPointerPosition = -232;
  static constexpr int32_t kRichCursor = -239;
  static constexpr int32_t kApplePointerPosition = 1100;
  static constexpr int32_t kAppleDisplayInformation = 1101;
  static constexpr int32_t kAppleUserNameAndIcon = 1102;
  static constexpr int32_t kAppleEncryptionKey = 1103;
  static constexpr int32_t kAppleCursor = 1104;
  static constexpr int32_t kAppleDisplayConfiguration = 1105;
  static constexpr int32_t kExtendedClipboard = static_cast<int32_t>(0xC0A1E5CE);
};

// What draws an encoding's rectangles.
enum class RFBPainter : uint8_t {
  kNone,    // nothing: the encoding is never announced
  kEngine,  // the engine itself (CopyRect)
  kRaw,
  kRRE,
  kCoRRE,
  kHextile,
  kZlib,  // one zlib decoder per encoding, of the encoding's kind
  kTight,
  kZlibHex,
  kZRLE,
  kMVS,
};

struct RFBEncodingEntry {
  int32_t number;
  // The name the settings store and show; null for an encoding the user
  // never chooses.
  const char* settingsName;
  RFBPainter painter;
};

// In the order of the painted-encoding index.
inline constexpr RFBEncodingEntry kRFBEncodings[] = {
    {RFBEncoding::kRaw, nullptr, RFBPainter::kRaw},
    {RFBEncoding::kCopyRect, nullptr, RFBPainter::kEngine},
    {RFBEncoding::kRRE, "RRE", RFBPainter::kRRE},
    {RFBEncoding::kCoRRE, "CoRRE", RFBPainter::kCoRRE},
    {RFBEncoding::kHextile, "Hextile", RFBPainter::kHextile},
    {RFBEncoding::kZlib, "Zlib", RFBPainter::kZlib},
    {RFBEncoding::kTight, "Tight", RFBPainter::kTight},
    {RFBEncoding::kZlibHex, "ZlibHex", RFBPainter::kZlibHex},
    {RFBEncoding::kUltra, "Ultra", RFBPainter::kNone},
    {RFBEncoding::kZRLE, "ZRLE", RFBPainter::kZRLE},
    {RFBEncoding::kAppleBlackAndWhite, nullptr, RFBPainter::kZlib},
    {RFBEncoding::kAppleGray4, nullptr, RFBPainter::kZlib},
    {RFBEncoding::kAppleBigEndian555, nullptr, RFBPainter::kZlib},
    {RFBEncoding::kAppleRegions, nullptr, RFBPainter::kZlib},
    {RFBEncoding::kMVS, nullptr, RFBPainter::kMVS},
};

// The table's entry for an encoding number; null for one it lacks.
constexpr const RFBEncodingEntry* rfbEncodingEntry(int32_t number) {
  for (const RFBEncodingEntry& entry : kRFBEncodings) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

// The encodings with a painter, in the table's order.
inline constexpr size_t kRFBPaintedEncodingCount = [] {
  size_t count = 0;
  for (const RFBEncodingEntry& entry : kRFBEncodings) count += entry.painter != RFBPainter::kNone ? 1 : 0;
  return count;
}();

struct RFBSecurityType {
  static constexpr int32_t kInvalid = 0;
  static constexpr int32_t kNone = 1;
  static constexpr int32_t kVNC = 2;
  static constexpr int32_t kUltra = 17;
  static constexpr int32_t kAnonymousTLS = 18;
  static constexpr int32_t kVeNCrypt = 19;
  // The Apple login (Diffie-Hellman), and the two that ask the user at the
  // Mac to let the viewer observe or control.
  static constexpr int32_t kAppleLogin = 30;
  static constexpr int32_t kAppleAskObserve = 31;
  static constexpr int32_t kAppleAskControl = 32;
  static constexpr int32_t kType34 = 34;
  static constexpr int32_t kMSLogonII = 113;
  // What an RFB 3.3 server sends as its one type for MS-Logon II.
  static constexpr uint32_t kMSLogonIILegacy = 0xFFFFFFFA;
};

struct RFBVeNCryptSubtype {
  static constexpr int32_t kTLSNone = 257;
  static constexpr int32_t kTLSVNC = 258;
  static constexpr int32_t kTLSPlain = 259;
  static constexpr int32_t kX509None = 260;
  static constexpr int32_t kX509VNC = 261;
  static constexpr int32_t kX509Plain = 262;
};

// Client to server.
struct RFBClientMessage {
  static constexpr uint8_t kSetPixelFormat = 0;
  static constexpr uint8_t kSetEncodings = 2;
  static constexpr uint8_t kFramebufferUpdateRequest = 3;
  static constexpr uint8_t kKeyEvent = 4;
  static constexpr uint8_t kPointerEvent = 5;
  static constexpr uint8_t kClientCutText = 6;
  // UltraVNC's scale and Apple's scale share the number.
  static constexpr uint8_t kScale = 8;
  static constexpr uint8_t kAppleType9 = 9;
  static constexpr uint8_t kAppleType10 = 10;
  static constexpr uint8_t kAppleClipboardRequest = 11;
  static constexpr uint8_t kAppleScreenLock = 12;
  static constexpr uint8_t kAppleType13 = 13;
  static constexpr uint8_t kAppleDragStart = 14;
  static constexpr uint8_t kAppleEncryptedEvent = 16;
  static constexpr uint8_t kAppleEncryptionRequest = 18;
  static constexpr uint8_t kAppleType20 = 20;
  static constexpr uint8_t kAppleClipboardSyncMode = 21;
  static constexpr uint8_t kAppleGesture = 23;
  static constexpr uint8_t kAppleClipboard = 31;
  static constexpr uint8_t kAppleDragData = 32;
  static constexpr uint8_t kAppleCapabilities = 33;
  static constexpr uint8_t kAppleFileTransfer = 34;
  static constexpr uint8_t kPasteboardTypes = 131;
  static constexpr uint8_t kPasteboardRequest = 132;
  static constexpr uint8_t kPasteboardData = 133;
};

// Server to client.
struct RFBServerMessage {
  static constexpr uint8_t kFramebufferUpdate = 0;
  static constexpr uint8_t kSetColourMapEntries = 1;
  static constexpr uint8_t kBell = 2;
  static constexpr uint8_t kServerCutText = 3;
  static constexpr uint8_t kUltraResize = 4;
  static constexpr uint8_t kResizeFrameBuffer = 15;
  static constexpr uint8_t kAppleState = 20;
  static constexpr uint8_t kAppleDropDestination = 30;
  static constexpr uint8_t kAppleClipboard = 31;
  static constexpr uint8_t kAppleDeflatedData = 32;
  static constexpr uint8_t kAppleFileTransfer = 34;
  static constexpr uint8_t kPasteboardTypes = 131;
  static constexpr uint8_t kPasteboardRequest = 132;
  static constexpr uint8_t kPasteboardData = 133;
};
