#include "tests/rfbrec/LibVNCClientDecoder.h"

#include <rfb/rfbclient.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "tests/rfbrec/RFBRecording.h"

namespace rfbrec {

namespace {

void quiet(const char*, ...) {}

// Set by the library when an update has been read to its end.
char g_finishedTag;
void onFinished(rfbClient* client) {
  *static_cast<bool*>(rfbClientGetClientData(client, &g_finishedTag)) = true;
}
void onRectangle(rfbClient*, int, int, int, int) {}

}  // namespace

std::string libVNCClientEncodingNames(const std::vector<int32_t>& encodings) {
  std::string names;
  for (int32_t encoding : encodings) {
    const char* name = nullptr;
    switch (encoding) {
      case 0: name = "raw"; break;
      case 1: name = "copyrect"; break;
      case 2: name = "rre"; break;
      case 4: name = "corre"; break;
      case 5: name = "hextile"; break;
      case 6: name = "zlib"; break;
      case 7: name = "tight"; break;
      case 16: name = "zrle"; break;
      default: continue;  // pseudo-encodings: the library adds its own
    }
    if (!names.empty()) names += ' ';
    names += name;
  }
  return names;
}

bool decodeWithLibVNCClient(int64_t port, const std::vector<int32_t>& encodings, DecodedSession* session) {
  *session = DecodedSession();
  rfbClientLog = quiet;
  rfbClientErr = quiet;
  rfbClient* client = rfbGetClient(8, 3, 4);
  client->format.redShift = 16;
  client->format.greenShift = 8;
  client->format.blueShift = 0;
  client->format.bigEndian = FALSE;
  const std::string names = libVNCClientEncodingNames(encodings);
  client->appData.encodingsString = names.c_str();
  client->appData.useRemoteCursor = FALSE;
  std::free(client->serverHost);
  client->serverHost = strdup("127.0.0.1");
  client->serverPort = static_cast<int>(port);
  client->GotFrameBufferUpdate = onRectangle;
  client->FinishedFrameBufferUpdate = onFinished;
  bool finished = false;
  rfbClientSetClientData(client, &g_finishedTag, &finished);
  // On failure the library has already released the client.
  if (!rfbInitClient(client, nullptr, nullptr)) {
    session->error = "libvncclient could not connect";
    return false;
  }
  for (;;) {
    const int ready = WaitForMessage(client, 1000000);
    if (ready < 0) break;
    if (ready == 0) continue;
    finished = false;
    const double start = threadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    const bool handled = HandleRFBServerMessage(client);
    const double spent = threadCpuSeconds() - start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!handled) break;
    if (finished) {
      ++session->updates;
      // The library has sent the next incremental request itself.
      session->updateCpuSeconds.push_back(spent);
      session->updateWallSeconds.push_back(wall);
    }
  }
  session->width = client->width;
  session->height = client->height;
  const uint32_t* words = reinterpret_cast<const uint32_t*>(client->frameBuffer);
  session->frame.resize(static_cast<size_t>(client->width) * client->height);
  for (size_t i = 0; words && i < session->frame.size(); ++i) session->frame[i] = words[i] & 0xFFFFFF;
  std::free(client->frameBuffer);
  client->frameBuffer = nullptr;
  rfbClientCleanup(client);
  return true;
}

}  // namespace rfbrec
