#pragma once
// The scripted server's side of the clipboard messages, written from the
// protocol description alone: the Apple pasteboard bytes of message 31, the
// extended-clipboard payloads of ClientCutText with a negative length, and
// the server's capabilities message.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/fakerfb/FakeRFBClientMessages.h"

namespace fakerfb {

// One item of Apple pasteboard data: type name (empty without one), its tags
// (class, tag) and its bytes.
struct PasteboardItem {
  std::string type;
  std::vector<std::pair<std::string, std::string>> tags;
  Bytes data;
};
// Every group of the data; false with `why` when it ends inside an item.
bool parseApplePasteboard(const Bytes& data, std::vector<PasteboardItem>* items, std::string* why);

// Message 31: the flag byte and the inflated pasteboard bytes, checked
// against the length the message gives.
bool openAppleClipboard(const ClientMessage& message, uint8_t* flag, Bytes* data, std::string* why);

// An extended ClientCutText (negative length): the flags, and for a provide
// the formats' bytes (text, RTF, HTML, DIB, those in the flags) inflated from
// the sync-flushed zlib payload; for capabilities, the 4-byte largest size of
// each format in the flags.
bool openExtendedCutText(const ClientMessage& message, uint32_t* flags, std::vector<Bytes>* formats,
                         std::string* why);

// ServerCutText with the extended capabilities: the flags and one largest
// size for each format in them.
Bytes extendedCapabilities(uint32_t flags, const std::vector<uint32_t>& sizes);
// ServerCutText with an extended provide: the formats' bytes (each with its
// 32-bit length) in one zlib stream ending in a sync flush. With
// `declaredExtra`, the message's length claims that many bytes more than it
// carries, for a server that stalls inside the payload.
Bytes extendedProvide(uint32_t flags, const std::vector<Bytes>& formats, uint32_t declaredExtra = 0);
// Plain ServerCutText with the bytes as they are.
Bytes serverCutText(const Bytes& text);

// --- The Apple clipboard

// One group of Apple pasteboard data holding the items (a type written as
// given, an empty type without a name).
Bytes applePasteboard(const std::vector<PasteboardItem>& items);
// Message 31 from the server: the request number it answers and the
// pasteboard bytes, zlib-compressed with a sync flush.
Bytes appleClipboardMessage(uint32_t requestNumber, const Bytes& pasteboard);
// The client's message 11: kind and request number.
bool openAppleClipboardRequest(const ClientMessage& message, uint8_t* kind, uint32_t* number, std::string* why);
// The client's message 21: the clipboard-sync mode.
bool openClipboardSyncMode(const ClientMessage& message, uint16_t* mode, std::string* why);

// --- The pasteboard messages 131 to 133

// 131 with number 0: the server works with promises from now on.
Bytes pasteboardPromiseMode();
// 131: the server's pasteboard holds these types (joined with tabs).
Bytes pasteboardTypes(uint32_t number, const std::string& pasteboard, const std::vector<std::string>& types);
// 132: the server asks for the data of one type.
Bytes pasteboardRequest(uint32_t number, const std::string& pasteboard, const std::string& type);
// 133: the data of one type.
Bytes pasteboardData(uint32_t number, const std::string& pasteboard, const std::string& type, const Bytes& data);
// A client message 131, 132 or 133: its number and its fields in order
// (131: pasteboard and the types; 132: pasteboard and type; 133: pasteboard,
// type and data), an absent field empty.
struct PasteboardMessage {
  uint8_t type = 0;
  uint32_t number = 0;
  std::vector<Bytes> fields;
  std::vector<std::string> types;  // 131: the second field split at tabs
};
bool openPasteboardMessage(const ClientMessage& message, PasteboardMessage* opened, std::string* why);

}  // namespace fakerfb
