#pragma once
// One decoding run of the VNC engine against a server: the handshake with
// security None, 32 bits per pixel in 0x00RRGGBB words and one forced
// encoding, then every update read and decoded until the server ends the
// stream, one incremental request after each. What it measured and the final
// frame stay for the caller.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/vnc/RFBClient.h"
#include "foundation/ZObject.h"
#include "tests/support/HeadlessRenderer.h"

class CYVNCDecodeSession {
 public:
  // The encoding numbers a name stands for ("raw", "hextile", "rre",
  // "corre", "zlib", "zrle", "tight", "tightjpeg"); false for any other name.
  static bool encodingsForName(const std::string& name, std::vector<int32_t>* encodings);

  CYVNCDecodeSession();
  ~CYVNCDecodeSession();
  CYVNCDecodeSession(const CYVNCDecodeSession&) = delete;
  CYVNCDecodeSession& operator=(const CYVNCDecodeSession&) = delete;

  struct Options {
    // 32 (0x00RRGGBB words), 16 (RGB565) or 8 (BGR233).
    int32_t bitsPerPixel = 32;
    MRFBClientDelegate* delegate = nullptr;
    // How long a read waits for the server before it fails.
    double readTimeoutSeconds = 60;
  };
  // Connects and performs the handshake up to the first request; 0, or a
  // result code with the reason in error().
  int32_t open(const std::string& host, int64_t port, const std::vector<int32_t>& encodings);
  int32_t open(const std::string& host, int64_t port, const std::vector<int32_t>& encodings, const Options& options);
  // Reads server messages until the server ends the stream between two
  // messages (0) or a message fails (its code, the reason in error(); -103
  // for a stream that ends inside a message), then closes the connection.
  // The CPU time of the calling thread spent on each update is kept when
  // measurePerUpdate is set.
  int32_t run(bool measurePerUpdate = false);

  const std::string& error() const { return m_error; }
  int64_t updates() const { return m_updates; }
  // Rectangles and pixels painted by the picture encodings.
  uint64_t rectangles();
  uint64_t pixels();
  const std::vector<double>& updateCpuSeconds() const { return m_updateCpuSeconds; }
  // The wall time of the same steps, the decoder's other threads' work
  // included (an update ends only when all of it is drawn).
  const std::vector<double>& updateWallSeconds() const { return m_updateWallSeconds; }
  // The process's resource use and the wall time from the end of ServerInit
  // to the end of run().
  const rusage& usageBefore() const { return m_usageBefore; }
  const rusage& usageAfter() const { return m_usageAfter; }
  double wallSeconds() const { return m_wallSeconds; }

  // The frame buffer's picture as 0x00RRGGBB words, top row first.
  std::vector<uint32_t> frame(int64_t* width, int64_t* height);
  // zlib's CRC-32 of that picture as little-endian words.
  uint32_t frameCrc32();

  RFBClient* client() { return m_client.get(); }
  RFBFramebuffer* frameBuffer() { return m_frameBuffer.get(); }
  CYPLayer* layer() { return m_layer.get(); }
  HeadlessRenderer* renderer() { return m_renderer.get(); }

 private:
  ZSmartPtr<RFBFramebuffer> m_frameBuffer;
  ZSmartPtr<CYPLayer> m_layer;
  ZSmartPtr<HeadlessRenderer> m_renderer;
  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<RFBClient> m_client;
  std::vector<int32_t> m_encodings;
  std::string m_error;
  int64_t m_updates = 0;
  std::vector<double> m_updateCpuSeconds;
  std::vector<double> m_updateWallSeconds;
  rusage m_usageBefore{};
  rusage m_usageAfter{};
  std::chrono::steady_clock::time_point m_start;
  double m_wallSeconds = 0;
};
