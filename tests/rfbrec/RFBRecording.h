#pragma once
// Recorded RFB sessions for the decoder tests and the benchmark: the
// server→client bytes of a real server's session, update by update, and a
// loopback server that replays them to any client. Written straight from the
// protocol over POSIX sockets, apart from the client code under test and from
// libvncclient, so that neither can make the other look right.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace rfbrec {

using Bytes = std::vector<uint8_t>;

// 32 bits per pixel, depth 24, little endian, true colour, 0x00RRGGBB words.
extern const uint8_t kPixelFormat32[16];
// 16 and 8 bits per pixel: RGB565 and BGR233, little endian.
extern const uint8_t kPixelFormat16[16];
extern const uint8_t kPixelFormat8[16];

struct Recording {
  // ServerInit as the server sent it (size, its own format, name).
  Bytes serverInit;
  // The format the updates are in.
  uint8_t pixelFormat[16] = {};
  std::vector<int32_t> encodings;
  // Each whole FramebufferUpdate message, type byte first.
  std::vector<Bytes> updates;

  int width() const;
  int height() const;
  size_t totalBytes() const;
  // SHA-256 of everything above, as hex, to log beside results.
  std::string digest() const;

  bool save(const std::string& path) const;
  bool load(const std::string& path);
};

// The length of the server message at the start of `bytes` for the pixel
// format: 0 while more bytes are needed, -1 for a message or encoding this
// reader does not know. Update messages are walked rectangle by rectangle
// (Raw, CopyRect, RRE, CoRRE, Hextile, Zlib, Tight, ZRLE and the common
// pseudo-encodings).
int64_t serverMessageLength(const uint8_t* bytes, size_t size, const uint8_t pixelFormat[16]);

struct RectangleHeader {
  int x = 0, y = 0, width = 0, height = 0;
  int32_t encoding = 0;
};
// The rectangles of a whole FramebufferUpdate message; false when it cannot
// be walked.
bool rectanglesOf(const Bytes& update, const uint8_t pixelFormat[16], std::vector<RectangleHeader>* rectangles);

// A plain RFB client for recording: 3.8 (or 3.7) with security None.
class RawClient {
 public:
  RawClient() = default;
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Connects to 127.0.0.1:port, handshakes and reads ServerInit; false with
  // the reason in error().
  bool connect(int64_t port, double timeoutSeconds = 20);
  const Bytes& serverInit() const { return m_serverInit; }
  const std::string& error() const { return m_error; }

  bool setPixelFormat(const uint8_t format[16]);
  bool setEncodings(const std::vector<int32_t>& encodings);
  bool requestUpdate(bool incremental, int x, int y, int w, int h);
  bool keyEvent(bool down, uint32_t keysym);
  bool pointerEvent(uint8_t buttons, int x, int y);
  // The next whole server message; false at the end of the stream, on a
  // message it cannot walk or after the time.
  bool readMessage(Bytes* message, double timeoutSeconds = 20);
  // Receives and drops `size` bytes in reads of at most `chunk` bytes, with
  // nothing else per read (no waiting for readiness first), as a buffered
  // decoder would read them; false when the stream ends first.
  bool drop(size_t size, size_t chunk);
  void close();

 private:
  bool sendAll(const uint8_t* bytes, size_t size);
  bool readExactly(uint8_t* bytes, size_t size, double timeoutSeconds);

  int m_fd = -1;
  Bytes m_serverInit;
  uint8_t m_format[16] = {};
  Bytes m_pending;
  Bytes m_dropped;
  std::string m_error;
};

// The calling thread's CPU time, in seconds.
double threadCpuSeconds();

// Records a session in lock step: the first update answers a full request;
// before each later one, `drawFrame(k)` changes the screen (and returns once
// the server has it), then one incremental request is answered by exactly one
// update. Messages other than updates (a bell, cut text) are left out.
bool record(int64_t port, const uint8_t pixelFormat[16], const std::vector<int32_t>& encodings, int frames,
            const std::function<bool(int)>& drawFrame, Recording* recording, std::string* error);

// Replays a recording on a loopback port: each connection gets the 3.8
// handshake with security None and the recorded ServerInit, then one update
// per FramebufferUpdateRequest; after the last update it ends its side of the
// connection and reads what the client still sends until the client closes.
class ReplayServer {
 public:
  explicit ReplayServer(const Recording& recording);
  ~ReplayServer();
  ReplayServer(const ReplayServer&) = delete;
  ReplayServer& operator=(const ReplayServer&) = delete;

  // Listens and serves up to `connections` clients one after the other.
  bool start(int connections = 1);
  int64_t port() const { return m_port; }
  // Waits until every connection is served.
  void join();
  // Per connection served: requests received, and whether the client asked
  // for the recording's pixel format before its first request.
  std::vector<int> requestCounts() const;
  bool formatsMatched() const { return m_formatsMatched.load(); }
  // Runs the serving thread on this CPU when not negative.
  void setCpu(int cpu) { m_cpu = cpu; }

 private:
  void serve(int connections);
  void serveOne(int fd);

  const Recording& m_recording;
  int m_listener = -1;
  int64_t m_port = 0;
  int m_cpu = -1;
  std::thread m_thread;
  std::vector<int> m_requestCounts;
  std::atomic<bool> m_formatsMatched{true};
  std::atomic<bool> m_done{false};
};

}  // namespace rfbrec
