// One server message per call: the type byte, the message's exact bytes, and
// what they mean handed to the delegate. Every length a server sends is
// capped before anything is allocated for it, and a message's bytes are
// always consumed whole, so the next message starts where it should. The
// delegate is called without the engine's mutex: its handlers take the
// session's mutex, which the session holds while it asks the engine.

#include <cstring>
#include <mutex>
#include <string>

#include "app/settings/RFBSettings.h"
#include "app/vnc/MRFBClientDelegate.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBNetworkSource.h"
#include "app/vnc/RFBWire.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZNetworkResults.h"
#include "network/ZZLibHelper.h"

namespace {

constexpr const char* kTag = "RFBClient";
constexpr uint32_t kNoExtendedFlags = 0xFFFFFFFF;

// ISO-8859-1, the cut-text charset of the protocol: every byte is the code
// point of its value, so every byte string decodes.
ZSmartPtr<ZString> latin1Text(const uint8_t* bytes, uint32_t length) {
  std::string utf8;
  utf8.reserve(uint64_t{length} * 2);
  for (uint32_t i = 0; i < length; ++i) {
    if (bytes[i] < 0x80) {
      utf8.push_back(static_cast<char>(bytes[i]));
    } else {
      utf8.push_back(static_cast<char>(0xC0 | bytes[i] >> 6));
      utf8.push_back(static_cast<char>(0x80 | (bytes[i] & 0x3F)));
    }
  }
  return ZString::createWithBytes(utf8.data(), utf8.size(), kZStringEncodingUTF8);
}

}  // namespace

int32_t RFBClient::readServerMessage(bool* isUpdate, bool* displayInformation) {
  if (isUpdate) *isUpdate = false;
  {
    std::lock_guard lock(m_mutex);
    if (m_stoppedByServer) return kRFBResultClosedByServer;
    if (!m_source) return kZResultFail;
  }
  uint8_t type = 0;
  if (const int32_t result = m_source->readExactly(&type, 1); result < 0) return result;
  if (messageAdmission(type) == Admission::kRefuse) {
    zLog(kTag, this, 2, "server message of type %d, which this server may not send unannounced, failing",
         static_cast<int>(type));
    return kZResultFail;
  }
  switch (type) {
    case RFBServerMessage::kFramebufferUpdate:
      if (isUpdate) *isUpdate = true;
      return readFramebufferUpdate(displayInformation);
    case RFBServerMessage::kSetColourMapEntries:
      zLog(kTag, this, 2, "unsupported SetColourMapEntries message");
      return kZResultFail;
    case RFBServerMessage::kBell:
      if (MRFBClientDelegate* listener = delegate()) listener->bellDidRing(this);
      return 0;
    case RFBServerMessage::kServerCutText: return readCutText();
    case RFBServerMessage::kUltraResize: return readUltraResize();
    case RFBServerMessage::kResizeFrameBuffer:
      zLog(kTag, this, 2, "unsupported ResizeFrameBuffer message");
      return kZResultFail;
    case RFBServerMessage::kAppleState: return readAppleState();
    case RFBServerMessage::kAppleDropDestination: return readDropDestination();
    case RFBServerMessage::kAppleClipboard: return readAppleClipboard();
    case RFBServerMessage::kAppleDeflatedData: return readDeflatedData();
    case RFBServerMessage::kAppleFileTransfer: return readFileCopyMessage();
    case RFBServerMessage::kPasteboardTypes:
    case RFBServerMessage::kPasteboardRequest:
    case RFBServerMessage::kPasteboardData: return readPasteboardMessage(type);
    default:
      zLog(kTag, this, 2, "unknown server message of type %d, failing", static_cast<int>(type));
      return kZResultFail;
  }
}

int32_t RFBClient::readCutText() {
  MRFBClientDelegate* listener = delegate();
  zLog(kTag, this, 2, "receiving ServerCutText message.");
  uint8_t head[7];
  if (const int32_t result = m_source->readExactly(head, sizeof head); result < 0) return result;
  const auto length = static_cast<int32_t>(rfbBE32(head + 3));
  // The negated length of the extended form; the most negative length has
  // no positive counterpart and is refused.
  const uint64_t size = static_cast<uint64_t>(length >= 0 ? int64_t{length} : -int64_t{length});
  if (size > kLargestText) {
    zLog(kTag, this, 1, "refused cut text of %llu bytes.", static_cast<unsigned long long>(size));
    return kZResultFail;
  }
  if (length >= 0) {
    if (const int32_t result = m_source->readIntoInputBuffer(size, true); result < 0) return result;
    const uint8_t* bytes = m_source->inputBuffer();
    const auto count = static_cast<uint32_t>(size);
    ZSmartPtr<ZString> text = ZString::createWithBytes(bytes, count, kZStringEncodingUTF8);
    if (!text && m_settings) {
      ZSmartPtr<ZString> serverType = m_settings->serverType();
      if (serverType && serverType->isEqual(zString("realvnc").get()))
        text = ZString::createWithBytes(bytes, count, kZStringEncodingWindowsCP1251);
    }
    if (!text) text = latin1Text(bytes, count);
    if (text && listener) listener->cutTextDidArrive(this, text.get());
    return 0;
  }
  // Too short for the flags word, or the extended form that was never
  // announced: the bytes are dropped with the message.
  if (size < 4) return m_source->skip(size);
  if (!wasAnnounced(RFBPseudoEncoding::kExtendedClipboard)) {
    zLog(kTag, this, 2, "dropped an extended cut text, which was not announced.");
    return m_source->skip(size);
  }
  uint8_t flagBytes[4];
  if (const int32_t result = m_source->readExactly(flagBytes, 4); result < 0) return result;
  const uint32_t flags = rfbBE32(flagBytes);
  const uint64_t payload = size - 4;
  const uint64_t before = m_source->totalBytesRead();
  if (flags != kNoExtendedFlags && listener) {
    const int32_t result =
        listener->extendedClipboardDidArrive(this, flags, m_source.get(), static_cast<uint32_t>(payload));
    if (result < 0) return result;
  }
  // Whatever the handler left of the payload (all of it for flags it does
  // not take, or without a handler) is read past here.
  const uint64_t consumed = m_source->totalBytesRead() - before;
  if (consumed > payload) {
    zLog(kTag, this, 1, "extended clipboard handler read %llu bytes of a %llu-byte payload.",
         static_cast<unsigned long long>(consumed), static_cast<unsigned long long>(payload));
    return kZResultFail;
  }
  return m_source->skip(payload - consumed);
}

int32_t RFBClient::readUltraResize() {
  zLog(kTag, this, 2, "Ultra ResizeFrameBuffer Message");
  uint8_t body[5];
  if (const int32_t result = m_source->readExactly(body, sizeof body); result < 0) return result;
  return applyDesktopSize(rfbBE16(body + 1), rfbBE16(body + 3));
}

int32_t RFBClient::readAppleState() {
  uint32_t state = 0;
  {
    std::lock_guard lock(m_mutex);
    uint8_t body[7];
    if (const int32_t result = m_source->readExactly(body, sizeof body); result < 0) return result;
    state = rfbBE16(body + 5);
    // The server has ended the session, whoever listens.
    if (state == 1) m_stoppedByServer = true;
  }
  // Told without the engine's mutex: the session's handlers take its own.
  MRFBClientDelegate* listener = delegate();
  if (!listener) return 0;
  switch (state) {
    case 1: listener->remoteSessionDidClose(this); break;
    case 2: listener->sendAppleClipboardRequestMessage(this); break;
    case 3: listener->requestLocalClipboard(this); break;
    case 4: listener->appleStateNotice(this); break;
    case 5: listener->displaySleepStateDidChange(this, true); break;
    case 6: listener->displaySleepStateDidChange(this, false); break;
    case 11: listener->cursorVisibilityDidChange(this, false); break;
    case 12: listener->cursorVisibilityDidChange(this, true); break;
    default: break;
  }
  return 0;
}

int32_t RFBClient::readDropDestination() {
  uint8_t body[11];
  if (const int32_t result = m_source->readExactly(body, sizeof body); result < 0) return result;
  const uint32_t length = rfbBE32(body + 7);
  if (length == 0) return 0;
  if (length > kLargestText) {
    zLog(kTag, this, 1, "refused drop destination of %u bytes.", length);
    return kZResultFail;
  }
  if (const int32_t result = m_source->readIntoInputBuffer(length, true); result < 0) return result;
  ZSmartPtr<ZString> text = ZString::createWithBytes(m_source->inputBuffer(), length, kZStringEncodingUTF8);
  if (text && text->length() > 0) {
    if (MRFBClientDelegate* listener = delegate()) listener->dropDestinationDidArrive(this, text.get());
  }
  return 0;
}

ZSmartPtr<ZData> RFBClient::inflateAtMost(const uint8_t* compressed, uint32_t c, uint32_t u) {
  ZSmartPtr<ZZLibHelper> inflater = ZZLibHelper::create();
  ZSmartPtr<ZMutableData> output = ZMutableData::createWithLength(u);
  if (!inflater || !output) return nullptr;
  const uint8_t* in = compressed;
  uint32_t inLeft = c;
  uint8_t* out = output->mutableBytes();
  uint32_t outLeft = u;
  // One sync-flushed step: a stream that holds more than u bytes is cut at u,
  // one that holds less hands over only what it held.
  const int32_t result = inflater->decompressBufferPart(&in, &inLeft, &out, &outLeft, true, kZLibFormatZLib);
  if (result != 0 && result != kZResultEndOfStream) return nullptr;
  output->setLength(u - outLeft);
  return output;
}

int32_t RFBClient::readDeflatedMessage(const char* name, bool announce, uint32_t* value, ZSmartPtr<ZData>* data) {
  *data = nullptr;
  uint8_t body[15];
  if (const int32_t result = m_source->readExactly(body, sizeof body); result < 0) return result;
  *value = rfbBE32(body + 3);
  const uint32_t u = rfbBE32(body + 7);
  const uint32_t c = rfbBE32(body + 11);
  if (u > kLargestAppleData || c > kLargestAppleData) {
    zLog(kTag, this, 1, "refused %s of %u bytes (%u compressed).", name, u, c);
    return kZResultFail;
  }
  if (u != 0 && announce) {
    if (MRFBClientDelegate* listener = delegate()) listener->appleClipboardWillArrive(this);
  }
  if (const int32_t result = m_source->readIntoInputBuffer(c, true); result < 0) return result;
  if (u == 0) return 0;
  *data = inflateAtMost(m_source->inputBuffer(), c, u);
  return *data ? 0 : kZResultZLibError;
}

int32_t RFBClient::readAppleClipboard() {
  uint32_t requestNumber = 0;
  ZSmartPtr<ZData> data;
  const int32_t result = readDeflatedMessage("Apple clipboard", true, &requestNumber, &data);
  if (result == kZResultZLibError) {
    zLog(kTag, this, 2, "ServerClipboardResponse: zlib error.");
    return kZResultFail;
  }
  if (result < 0) return result;
  if (MRFBClientDelegate* listener = data ? delegate() : nullptr)
    listener->appleClipboardDidArrive(this, requestNumber, data.get());
  return 0;
}

int32_t RFBClient::readDeflatedData() {
  uint32_t value = 0;
  ZSmartPtr<ZData> data;
  const int32_t result = readDeflatedMessage("deflated data", false, &value, &data);
  if (result == kZResultZLibError) {
    zLog(kTag, this, 2, "error: inflate() %d.", static_cast<int>(kZResultZLibError));
    return kZResultFail;
  }
  if (result < 0) return result;
  if (data) {
    if (MRFBClientDelegate* listener = delegate()) listener->dragDataDidArrive(this, value, data.get());
  }
  return 0;
}

int32_t RFBClient::readFileCopyMessage() {
  uint8_t body[13];
  if (const int32_t result = m_source->readExactly(body, sizeof body); result < 0) return result;
  const uint32_t length = rfbBE32(body + 1);
  const auto kind = static_cast<uint16_t>(rfbBE16(body + 7));
  const uint32_t value = rfbBE32(body + 9);
  if (length < 8 || length > kLargestFileCopyMessage) {
    zLog(kTag, this, 1, "refused file copy message of length %u.", length);
    return kZResultFail;
  }
  if (const int32_t result = m_source->readIntoInputBuffer(length - 8, true); result < 0) return result;
  ZSmartPtr<ZData> payload = ZData::createWithBytes(m_source->inputBuffer(), length - 8);
  if (MRFBClientDelegate* listener = delegate()) listener->fileCopyMessageDidArrive(this, value, kind, payload.get());
  return 0;
}

int32_t RFBClient::readLengthAndBytes(uint32_t largest, const char* name, uint32_t* length) {
  uint8_t lengthBytes[4];
  if (const int32_t result = m_source->readExactly(lengthBytes, 4); result < 0) return result;
  *length = rfbBE32(lengthBytes);
  if (*length > largest) {
    zLog(kTag, this, 1, "refused %s of %u bytes.", name, *length);
    return kZResultFail;
  }
  return m_source->readIntoInputBuffer(*length, true);
}

int32_t RFBClient::readPasteboardString(ZSmartPtr<ZString>* text, bool emptyIsAbsent, uint32_t* length) {
  *text = nullptr;
  uint32_t read = 0;
  if (const int32_t result = readLengthAndBytes(kLargestText, "pasteboard text", &read); result < 0) return result;
  if (length) *length = read;
  if (read == 0 && emptyIsAbsent) return 0;
  *text = ZString::createWithBytes(m_source->inputBuffer(), read, kZStringEncodingUTF8);
  return 0;
}

ZSmartPtr<ZMutableArray> RFBClient::pasteboardTypes(const uint8_t* bytes, uint32_t length) {
  ZSmartPtr<ZMutableArray> types = ZMutableArray::create();
  const uint8_t* const end = bytes + length;
  // A tab never stands inside a longer UTF-8 sequence, so each piece between
  // two is whole UTF-8 itself.
  for (const uint8_t* start = bytes;;) {
    if (types->count() == kLargestPasteboardTypes) {
      zLog(kTag, this, 1, "pasteboard types past the first %llu dropped.",
           static_cast<unsigned long long>(kLargestPasteboardTypes));
      break;
    }
    const auto* tab = start == end
                          ? nullptr
                          : static_cast<const uint8_t*>(std::memchr(start, '\t', static_cast<size_t>(end - start)));
    const uint8_t* const stop = tab ? tab : end;
    if (ZSmartPtr<ZString> name =
            ZString::createWithBytes(start, static_cast<uint64_t>(stop - start), kZStringEncodingUTF8))
      types->addObject(name.get());
    if (!tab) break;
    start = tab + 1;
  }
  return types;
}

int32_t RFBClient::readPasteboardMessage(uint8_t type) {
  MRFBClientDelegate* listener = delegate();
  uint8_t body[7];
  if (const int32_t result = m_source->readExactly(body, sizeof body); result < 0) return result;
  const uint32_t number = rfbBE32(body + 3);
  ZSmartPtr<ZString> pasteboard;
  ZSmartPtr<ZString> second;
  if (type == RFBServerMessage::kPasteboardTypes && number == 0) {
    if (listener) listener->clipboardTypesDidArrive(this, 0, nullptr, nullptr);
    return 0;
  }
  const bool carriesData = type == RFBServerMessage::kPasteboardData;
  if (const int32_t result = readPasteboardString(&pasteboard, carriesData); result < 0) return result;
  uint32_t secondLength = 0;
  if (const int32_t result = readPasteboardString(&second, carriesData, &secondLength); result < 0) return result;
  switch (type) {
    case RFBServerMessage::kPasteboardTypes: {
      if (!listener) return 0;
      // The input buffer still holds the second string's bytes.
      ZSmartPtr<ZMutableArray> types = second ? pasteboardTypes(m_source->inputBuffer(), secondLength) : nullptr;
      listener->clipboardTypesDidArrive(this, number, pasteboard.get(), types.get());
      return 0;
    }
    case RFBServerMessage::kPasteboardRequest:
      if (listener) listener->clipboardDataRequested(this, number, pasteboard.get(), second.get());
      return 0;
    default: {
      uint32_t length = 0;
      if (const int32_t result = readLengthAndBytes(kLargestAppleData, "pasteboard data", &length); result < 0)
        return result;
      ZSmartPtr<ZData> data = length ? ZData::createWithBytes(m_source->inputBuffer(), length) : nullptr;
      if (listener) listener->clipboardDataDidArrive(this, pasteboard.get(), second.get(), data.get());
      return 0;
    }
  }
}
