#pragma once
// The scripted server's side of the client messages: reading one whole
// message by its type, and opening the Apple encrypted input events and the
// gesture messages, written from the protocol description alone.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/fakerfb/FakeRFBServer.h"

namespace fakerfb {

// The server kind decides the length of the messages whose number two kinds
// use differently (8: UltraVNC's scale or Apple's).
enum class ServerKind { kPlain, kApple, kUltra };

struct ClientMessage {
  uint8_t type = 0;
  Bytes bytes;  // the whole message, type byte included
};

// One client message; false (and noted) for a type it does not know or a
// link that ends first.
bool readClientMessage(Peer& peer, ServerKind kind, ClientMessage* message);
// The same from any source of exactly the bytes asked for.
using ReadExactly = std::function<bool(uint8_t* bytes, size_t length)>;
bool readClientMessage(const ReadExactly& read, ServerKind kind, ClientMessage* message, std::string* why);

// A FramebufferUpdate with the one Apple rectangle (encoding 1103) that
// switches the stream to encryption: method 1, then the new key and
// initialisation vector encrypted (AES-128-ECB) with the session key.
Bytes appleEncryptionKeyUpdate(const uint8_t sessionKey[16], const uint8_t key[16], const uint8_t iv[16]);

// The message's 16-bit or 32-bit big-endian number at the offset.
uint16_t be16(const Bytes& bytes, size_t offset);
uint32_t be32(const Bytes& bytes, size_t offset);

// An Apple input event (type 16) opened with the session key.
struct AppleInputEvent {
  bool isKey = false;
  uint8_t keyboardTypeGiven = 0;  // byte 1, in plain
  bool down = false;
  uint32_t keysym = 0;
  uint16_t keyboardType = 0;
  uint16_t keyCode = 0;
  uint8_t buttonMask = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint32_t microseconds = 0;
};
// Decrypts bytes 2 to 17 (AES-128-ECB) and reads the key or pointer form by
// its marker byte; false with `why` when neither form fits.
bool openAppleInput(const uint8_t key[16], const Bytes& message, AppleInputEvent* event, std::string* why);

// A gesture message (type 23): its subtype and fields after the 8-byte
// head, each read as the subtype's layout has it (I 32-bit, S 16-bit
// integers, F float, D double, all big-endian); false with `why` for a
// head or length that does not fit.
struct Gesture {
  uint16_t subtype = 0;
  std::vector<int64_t> integers;  // 32-bit fields signed, 16-bit fields signed
  std::vector<float> floats;
  double value = 0;
};
bool readGesture(const Bytes& message, Gesture* gesture, std::string* why);

}  // namespace fakerfb
