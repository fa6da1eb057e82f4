#pragma once
// The clipboard of a VNC session: the common clipboard model plus what the
// extended clipboard of the RFB protocol needs, the server's flags (which
// formats it takes) and the zlib payloads of the provide and capabilities
// messages.
//
// Like its base it has no lock: one thread fills it, then hands it over.

#include <cstdint>

#include "app/connection/CYClipboard.h"
#include "foundation/ZStream.h"

// The flags word of the extended clipboard.
inline constexpr uint32_t kRFBClipboardFormatText = 0x00000001;
inline constexpr uint32_t kRFBClipboardFormatRTF = 0x00000002;
inline constexpr uint32_t kRFBClipboardFormatHTML = 0x00000004;
inline constexpr uint32_t kRFBClipboardFormatDIB = 0x00000008;
inline constexpr uint32_t kRFBClipboardActionCaps = 0x01000000;
inline constexpr uint32_t kRFBClipboardActionRequest = 0x02000000;
inline constexpr uint32_t kRFBClipboardActionNotify = 0x08000000;
inline constexpr uint32_t kRFBClipboardActionProvide = 0x10000000;

class RFBClipboard : public CYClipboard {
 public:
  static constexpr char kClassName[] = "RFBClipboard";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBClipboard, CYClipboard>(this, name); }

  // The flags the client announces, and the largest text and RTF it
  // announces it takes while auto-sync is on.
  static constexpr uint32_t kClientCapabilities = 0x1B000003;
  static constexpr uint32_t kAutoSyncMaximumSize = 4096;
  // The largest compressed provide payload read, and the largest size of one
  // format inside it; a larger one is refused (-1) and the payload dropped.
  static constexpr uint64_t kLargestCompressedPayload = 64u << 20;
  static constexpr uint64_t kLargestFormatSize = 16u << 20;

  static ZSmartPtr<RFBClipboard> create();
  RFBClipboard() = default;

  // Only the flags word is used; the sizes are the server's largest text,
  // RTF, HTML and DIB.
  void setServerCapabilities(uint32_t flags, uint32_t textSize, uint32_t rtfSize, uint32_t htmlSize,
                             uint32_t dibSize);
  uint32_t serverFlags() const { return m_serverFlags; }

  // Clears, then lists the one type with its data. 0.
  int32_t setSingleItem(const ZString* type, ZData* data);
  // Lists, as promises in the array's order, each name that is one of the
  // types a promise announcement may carry: 0 when one was listed, else -1.
  int32_t addPromisedTypes(const ZArray* types);

  // Reads the compressed payload of a provide message, all compressedLength
  // bytes of it, from the stream, and stores the formats of the flags that
  // it carries (text, RTF, HTML, DIB in that order): 0, the stream's
  // failure, -1 for a format that does not lie within the payload or a
  // payload beyond the limits, -130 for data that is not zlib. What was
  // stored before a failure stays. The whole payload is always taken from
  // the stream unless the stream itself fails, so the next message parses.
  int32_t readExtendedProvide(uint32_t flags, ZInputStream* stream, uint64_t compressedLength);
  // The same over payload bytes already read.
  int32_t readExtendedProvideBytes(uint32_t flags, const uint8_t* bytes, uint64_t length);
  // The flags and sync-flushed zlib payload of a provide message with the
  // formats that the server's flags take (none unless they have the caps
  // bit) and the clipboard has: 0, or the first stream failure with nothing
  // handed out.
  int32_t extendedProvidePayload(uint32_t* flags, ZSmartPtr<ZData>* payload);
  // The client's capabilities payload (its largest text and RTF); answers
  // the flags word.
  static uint32_t extendedCapsPayload(ZSmartPtr<ZData>* payload, bool autoSync);

 protected:
  ~RFBClipboard() override = default;

 private:
  uint32_t m_serverFlags = 0;
};
