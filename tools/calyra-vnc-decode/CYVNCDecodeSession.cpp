#include "tools/calyra-vnc-decode/CYVNCDecodeSession.h"

#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>

#include "app/screen/RFBFramebuffer.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/RFBSettings.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZBitmap.h"
#include "network/ZSocket.h"
#include "network/ZSocketAddressResolver.h"
#include "network/ZSocketEndpoint.h"
#include "network/ZSocketStream.h"

namespace {

// Tight's JPEG quality level 8, as a pseudo-encoding.
constexpr int32_t kTightQuality8 = -24;
constexpr int32_t kSecurityNone = 1;

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

ZSmartPtr<RFBSettings> plainSettings(const std::string& host) {
  ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
  values->setObjectForKey(zString(RFBServerSettings::kConnectionTypeVNC),
                          zString(RFBServerSettings::kConnectionTypeKey));
  values->setObjectForKey(zString("calyra-vnc-decode"), zString("serverUid"));
  values->setObjectForKey(zString(host.c_str()), zString("address"));
  ZSmartPtr<RFBServerSettings> made = RFBServerSettings::createWithDictionary(values.get(), nullptr, true);
  return zCast<RFBSettings>(made);
}

}  // namespace

bool CYVNCDecodeSession::encodingsForName(const std::string& name, std::vector<int32_t>* encodings) {
  struct Named {
    const char* name;
    std::vector<int32_t> encodings;
  };
  static const Named kNames[] = {{"raw", {0}},  {"hextile", {5}}, {"rre", {2}},   {"corre", {4}},
                                 {"zlib", {6}}, {"zrle", {16}},   {"tight", {7}}, {"tightjpeg", {7, kTightQuality8}}};
  for (const Named& named : kNames) {
    if (name == named.name) {
      *encodings = named.encodings;
      return true;
    }
  }
  return false;
}

CYVNCDecodeSession::CYVNCDecodeSession() : m_frameBuffer(new RFBFramebuffer(0)), m_renderer(new HeadlessRenderer()) {
  m_frameBuffer->setPixelFormat(kZBitmapFormatBGRA32);
  m_layer = m_renderer->createFrameBufferLayer(m_frameBuffer.get());
}

CYVNCDecodeSession::~CYVNCDecodeSession() {
  if (m_client) m_client->stop();
  if (m_socket) m_socket->cancel();
}

int32_t CYVNCDecodeSession::open(const std::string& host, int64_t port, const std::vector<int32_t>& encodings) {
  return open(host, port, encodings, Options());
}

int32_t CYVNCDecodeSession::open(const std::string& host, int64_t port, const std::vector<int32_t>& encodings,
                                 const Options& options) {
  m_encodings = encodings;
  ZSmartPtr<ZSocketAddress> address = ZSocketAddressResolver::resolveFirst(zString(host.c_str()).get());
  if (!address) {
    m_error = "cannot resolve " + host;
    return kZResultNotFound;
  }
  ZSmartPtr<ZSocketEndpoint> endpoint = ZSocketEndpoint::create(address.get(), port);
  m_socket = ZSocket::createTCP(address->family());
  int32_t result = m_socket->connectWithTimeout(endpoint.get(), 20);
  if (result != 0) {
    m_error = "cannot connect to " + host + " port " + std::to_string(port);
    return result;
  }
  m_socket->enableNoDelay();
  ZSmartPtr<ZSocketInputStream> input = ZSocketInputStream::create(m_socket.get());
  ZSmartPtr<ZSocketOutputStream> output = ZSocketOutputStream::create(m_socket.get());
  input->setTimeout(options.readTimeoutSeconds);
  ZSmartPtr<RFBSettings> settings = plainSettings(host);
  // The pixel choices are the frame buffer's formats: RGB565 for 16 bits per
  // pixel, 0x00RRGGBB words (BGRA32) for 8 and 32.
  m_client = ZSmartPtr<RFBClient>(new RFBClient(kZBitmapFormatRGB565, kZBitmapFormatBGRA32, m_frameBuffer.get(),
                                                m_layer.get(), m_renderer.get(), settings.get()));
  m_client->attachStreams(input.get(), output.get());
  if (options.delegate) m_client->setDelegate(options.delegate);

  auto failed = [&](const char* step, int32_t code) {
    m_error = std::string(step) + " failed (" + std::to_string(code) + ")";
    return code;
  };
  ZSmartPtr<ZString> version;
  if ((result = m_client->readProtocolVersion(&version)) != 0) return failed("version", result);
  const int32_t minor = std::min(m_client->minorVersion(), 8);
  if ((result = m_client->writer()->writeProtocolVersion(3, minor)) != 0) return failed("version answer", result);
  std::vector<int32_t> types;
  bool ultra = false, tls = false, veNCrypt = false;
  if ((result = m_client->readSecurityTypes(&types, &ultra, &tls, &veNCrypt)) != 0)
    return failed("security types", result);
  if (std::find(types.begin(), types.end(), kSecurityNone) == types.end()) {
    m_error = "the server does not offer security None";
    return kZResultNoPermission;
  }
  if (!m_client->usesLegacySecurity() && (result = m_client->writer()->writeUInt8(kSecurityNone)) != 0)
    return failed("security choice", result);
  if (minor >= 8) {
    int32_t status = 1;
    if ((result = m_client->readSecurityResult(&status)) != 0) return failed("security result", result);
    if (status != 0) return failed("security result", kZResultNoPermission);
  }
  bool sessionSelect = false;
  if ((result = m_client->writer()->writeClientInit(1)) != 0) return failed("client init", result);
  if ((result = m_client->readServerInit(&sessionSelect, nullptr, nullptr)) != 0) return failed("server init", result);
  // What is measured starts here: the messages that set up the updates
  // belong to the loop.
  getrusage(RUSAGE_SELF, &m_usageBefore);
  m_start = std::chrono::steady_clock::now();

  if ((result = m_client->setPixelFormat(options.bitsPerPixel)) != 0) return failed("pixel format", result);
  m_client->applyFramebufferPixelFormat(options.bitsPerPixel);
  // The forced encodings, so that the server cannot choose another picture
  // encoding; through the engine, which then takes what they announce.
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (int32_t encoding : encodings) list->addObject(ZNumber::numberWithInt(encoding));
  if ((result = m_client->setEncodings(list.get(), false)) != 0) return failed("encodings", result);
  m_client->resetFrameState(false);
  if ((result = m_client->requestUpdate(false, {})) != 0) return failed("update request", result);
  return 0;
}

int32_t CYVNCDecodeSession::run(bool measurePerUpdate) {
  int32_t result = 0;
  uint64_t partial = 0;
  for (;;) {
    // An update is timed from its first byte on, as libvncclient's are
    // after WaitForMessage: the wait for the server's answer is no
    // decoder's. A failure here is the read's to report.
    if (measurePerUpdate) m_client->source()->waitForBytes(1);
    const double before = measurePerUpdate ? threadCpuSeconds() : 0;
    const auto wallBefore = std::chrono::steady_clock::now();
    bool isUpdate = false;
    const uint64_t readBefore = m_client->source()->totalBytesRead();
    result = m_client->readServerMessage(&isUpdate, nullptr);
    // Only an end before a message's first byte ends the session well: a
    // recording cut inside a message would otherwise pass for a whole one.
    if (result == kZResultEndOfStream && m_client->source()->totalBytesRead() != readBefore) {
      partial = m_client->source()->totalBytesRead() - readBefore;
      break;
    }
    if (result != 0) break;
    if (!isUpdate) continue;
    ++m_updates;
    if (measurePerUpdate) {
      m_updateCpuSeconds.push_back(threadCpuSeconds() - before);
      m_updateWallSeconds.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count());
    }
    // The server may already have ended the stream: a refused request is not
    // a decoding failure, the next read tells.
    m_client->requestUpdate(true, {});
  }
  m_wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  getrusage(RUSAGE_SELF, &m_usageAfter);
  // The server waits for our side to close once it has ended its own.
  m_client->stop();
  m_socket->cancel();
  if (partial > 0) {
    m_error = "the stream ended in the middle of a message, " + std::to_string(partial) + " bytes into it";
    return result;
  }
  if (result == kZResultEndOfStream) return 0;
  m_error = "server message failed (" + std::to_string(result) + ")";
  return result;
}

uint64_t CYVNCDecodeSession::rectangles() {
  uint64_t total = 0;
  for (int32_t encoding : {0, 1, 2, 4, 5, 6, 7, 16}) total += m_client->paintCounts(encoding).rectangles;
  return total;
}

uint64_t CYVNCDecodeSession::pixels() {
  uint64_t total = 0;
  for (int32_t encoding : {0, 1, 2, 4, 5, 6, 7, 16}) total += m_client->paintCounts(encoding).pixels;
  return total;
}

std::vector<uint32_t> CYVNCDecodeSession::frame(int64_t* width, int64_t* height) {
  RFBFramebuffer::Lock lock(*m_frameBuffer);
  ZBitmap* bitmap = m_frameBuffer->bitmap();
  std::vector<uint32_t> words;
  *width = *height = 0;
  if (!bitmap || !bitmap->data()) return words;
  const ZIntSize size = bitmap->size();
  *width = size.width;
  *height = size.height;
  words.reserve(static_cast<size_t>(size.width * size.height));
  const ZBitmapFormat format = bitmap->pixelFormat();
  for (int64_t y = 0; y < size.height; ++y) {
    const uint8_t* row = bitmap->rowPointer(y);
    for (int64_t x = 0; x < size.width; ++x) {
      uint32_t r = 0, g = 0, b = 0;
      if (format == kZBitmapFormatBGRA32 || format == kZBitmapFormatRGBA32) {
        const uint8_t* p = row + x * 4;
        r = format == kZBitmapFormatBGRA32 ? p[2] : p[0];
        g = p[1];
        b = format == kZBitmapFormatBGRA32 ? p[0] : p[2];
      } else {
        // 16-bit pixels by their top bits, so that a colour the server
        // narrowed by truncation compares equal to the one it came from.
        const uint32_t v = reinterpret_cast<const uint16_t*>(row)[x];
        const bool is555 = format == kZBitmapFormatRGB555;
        r = (v >> (is555 ? 10 : 11) & 0x1F) << 3;
        g = is555 ? (v >> 5 & 0x1F) << 3 : (v >> 5 & 0x3F) << 2;
        b = (v & 0x1F) << 3;
      }
      words.push_back(r << 16 | g << 8 | b);
    }
  }
  return words;
}

uint32_t CYVNCDecodeSession::frameCrc32() {
  int64_t width = 0, height = 0;
  const std::vector<uint32_t> words = frame(&width, &height);
  std::vector<uint8_t> bytes;
  bytes.reserve(words.size() * 4);
  for (uint32_t word : words) {
    for (int shift : {0, 8, 16, 24}) bytes.push_back(static_cast<uint8_t>(word >> shift));
  }
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}
