#pragma once
// An Apple Screen Sharing server as the scripted server plays it for whole
// sessions: the 3.889 handshake with the Diffie-Hellman logon and the
// capability set, then a session that answers the client's encodings with a
// display configuration, a complete-picture request with a raw picture, and
// a request for stream encryption with a new key, after which both
// directions travel in frames. Whatever else the test wants the server to
// say it queues with send; the server writes it (framed once encryption is
// on) while it waits for the client. Written from the protocol description,
// apart from the client code.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakerfb/FakeRFBClientMessages.h"
#include "tests/fakerfb/FakeRFBServer.h"

namespace fakerfb {

// One display of an Apple display configuration, in remote-screen and in
// scaled coordinates.
struct AppleDisplay {
  uint32_t id = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  int16_t scaledLeft = 0, scaledTop = 0, scaledRight = 0, scaledBottom = 0;
  double displayScale = 1.0;
  double scale = 1.0;
};

// An update of one display-configuration rectangle (1105): the desktop's
// size and scaled size, the display shown, the flags (bit 0: the screen is
// locked) and the displays.
Bytes appleDisplayConfiguration(uint16_t width, uint16_t height, uint16_t scaledWidth, uint16_t scaledHeight,
                                uint32_t current, uint32_t flags, const std::vector<AppleDisplay>& displays);
// An update of one display-information rectangle (1101) of the rectangle's
// size: the size shown, the flags and (id, width, height) per display.
struct AppleDisplaySize {
  uint32_t id;
  uint16_t width;
  uint16_t height;
};
Bytes appleDisplayInformation(uint16_t rectWidth, uint16_t rectHeight, uint16_t width, uint16_t height,
                              uint32_t flags, const std::vector<AppleDisplaySize>& displays);
// Server message 20 with the state.
Bytes appleState(uint16_t state);
// The double of an Apple scale message (type 8, a zero byte, the double).
double appleScale(const Bytes& message);

// The client's side of an encrypted stream, read frame by frame as its bytes
// are asked for.
class FramedInput {
 public:
  FramedInput(Peer& peer, const uint8_t key[16], const uint8_t iv[16]) : m_peer(peer), m_cipher(key, iv, false) {}
  // Exactly the bytes asked for; false when the link ends ("link ended") or
  // a frame is refused (why tells).
  bool read(uint8_t* bytes, size_t length);
  ReadExactly reader() {
    return [this](uint8_t* bytes, size_t length) { return read(bytes, length); };
  }
  // Bytes of an opened frame not read yet.
  bool hasBuffered() const { return m_pending.size() > m_at; }
  const std::string& why() const { return m_why; }

 private:
  Peer& m_peer;
  FrameCipher m_cipher;
  Bytes m_pending;
  size_t m_at = 0;
  std::string m_why;
};

struct AppleServerOptions {
  uint16_t width = 640;
  uint16_t height = 400;
  // ServerInit flags and capability numbers (11 makes it a modern server).
  uint32_t flags = 0;
  std::vector<int> capabilities = {11, 12};
  // Whether SetEncodings is answered with a display configuration of the
  // whole, unscaled screen (flags as lockedAtStart).
  bool answerEncodings = true;
  bool lockedAtStart = false;
  // The key and vector the stream switches to when the client asks.
  uint8_t key[16] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50};
  // Connections served one after the other (a reconnecting client).
  int connections = 1;
  uint8_t iv[16] = {0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xA0};
};

class FakeAppleServer {
 public:
  struct Received {
    ClientMessage message;
    // Whether it came inside an encrypted frame.
    bool framed = false;
    // The connection it came on, from 0.
    int connection = 0;
    std::chrono::steady_clock::time_point at;
  };

  explicit FakeAppleServer(AppleServerOptions options = {});
  ~FakeAppleServer();
  int port() const { return m_server.port(); }
  // Every failure the session noted, once the client has gone.
  std::vector<std::string> join() { return m_server.join(); }

  // Ends the current connection as a lost link would.
  void dropLink();
  // The connections accepted so far.
  int connections();

  // Queues server bytes (whole messages) for the server to write.
  void send(const Bytes& bytes);
  // The picture's size follows the scaled size of the configurations sent.
  void setPictureSize(uint16_t width, uint16_t height);

  // Every client message after ServerInit, in order.
  std::vector<Received> received();
  std::vector<Received> ofType(uint8_t type);
  // Waits until n messages of the type arrived: those messages.
  std::vector<Received> waitFor(uint8_t type, size_t n = 1, double seconds = 10);
  // The bytes the server wrote, in order, and whether each went framed.
  struct Sent {
    Bytes bytes;
    bool framed;
  };
  std::vector<Sent> sent();

 private:
  void serve(Peer& peer);
  void note(const ClientMessage& message, bool framed);
  bool answer(Peer& peer, const ClientMessage& message);
  bool write(Peer& peer, const Bytes& bytes);
  bool flush(Peer& peer);

  AppleServerOptions m_options;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Received> m_received;
  std::vector<Sent> m_sent;
  std::deque<Bytes> m_outbox;
  int m_connections = 0;
  bool m_dropLink = false;
  uint16_t m_pictureWidth;
  uint16_t m_pictureHeight;
  int m_bitsPerPixel = 32;
  uint8_t m_logonKey[16] = {};
  // Set once both directions travel in frames.
  std::unique_ptr<FrameCipher> m_out;
  std::unique_ptr<FramedInput> m_in;
  FakeRFBServer m_server;
};

}  // namespace fakerfb
