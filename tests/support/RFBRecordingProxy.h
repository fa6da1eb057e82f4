#pragma once
// A recording RFB proxy on loopback: a client connects to its port, it
// connects to the server and passes every byte both ways unchanged, and it
// reads what the client sends as the protocol lays it out (version, the
// security type chosen, the client's init, then the client messages) into a
// log of messages with their fields. Written from the protocol alone, apart
// from the client code, so one misreading cannot pass on both sides. It
// takes one client; security None or VNC authentication (whose 16-byte
// answer it skips). A message type it does not know ends the reading (the
// bytes still pass) and is logged as such.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rfbproxy_test {

struct ClientMessage {
  // The message type; kUnknown for a type the proxy cannot read on from.
  static constexpr int kUnknown = -1;
  int type = kUnknown;
  // The message's fields in wire order, padding left out:
  //  0 SetPixelFormat: bits per pixel, depth, big endian, true colour,
  //    red max, green max, blue max, red shift, green shift, blue shift;
  //  2 SetEncodings: each encoding (signed);
  //  3 FramebufferUpdateRequest: incremental, x, y, width, height;
  //  4 KeyEvent: down, key;
  //  5 PointerEvent: button mask, x, y;
  //  6 ClientCutText: length (signed; the text is not kept);
  //  150 EnableContinuousUpdates: enable, x, y, width, height;
  //  248 ClientFence: flags, payload length;
  //  251 SetDesktopSize: width, height, screens, then per screen id, x, y,
  //    width, height, flags;
  //  kUnknown: the type byte read.
  std::vector<int64_t> fields;
};

class RecordingProxy {
 public:
  RecordingProxy() = default;
  ~RecordingProxy();
  RecordingProxy(const RecordingProxy&) = delete;
  RecordingProxy& operator=(const RecordingProxy&) = delete;

  // Listens on a free loopback port for a client of the server at the port.
  bool start(uint16_t serverPort);
  uint16_t port() const { return m_port; }
  // Closes both connections and waits for the proxy's thread.
  void stop();

  // The messages read so far.
  std::vector<ClientMessage> messages() const;
  // The messages of one type read so far.
  std::vector<ClientMessage> messagesOfType(int type) const;
  // Waits up to the time for the log to satisfy the predicate.
  bool waitFor(const std::function<bool(const std::vector<ClientMessage>&)>& predicate, double seconds = 10) const;

 private:
  void run();
  // Reads what the client has sent so far; false once a message is unknown.
  void parse();
  bool parseHandshake();
  bool parseMessage();

  int m_listener = -1;
  int m_wake[2] = {-1, -1};
  uint16_t m_serverPort = 0;
  uint16_t m_port = 0;
  std::thread m_thread;
  // The client's bytes not yet read as a whole message; proxy thread only.
  std::vector<uint8_t> m_pending;
  int m_stage = 0;
  bool m_reading = true;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<ClientMessage> m_messages;
};

}  // namespace rfbproxy_test
