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

}  // namespace fakerfb
