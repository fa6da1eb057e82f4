#include "tests/fakerfb/FakeRFBApple.h"

#include <poll.h>

#include <cstring>

#include "tests/fakerfb/FakeRFBMessages.h"

namespace fakerfb {

namespace {

void bigEndianDouble(Writer& writer, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  writer.u32(bits >> 32).u32(bits & 0xFFFFFFFF);
}

}  // namespace

Bytes appleDisplayConfiguration(uint16_t width, uint16_t height, uint16_t scaledWidth, uint16_t scaledHeight,
                                uint32_t current, uint32_t flags, const std::vector<AppleDisplay>& displays) {
  Writer update;
  update.raw(updateHead(1).data(), 4);
  const Bytes head = rectHead(0, 0, 0, 0, 1105);
  update.raw(head.data(), head.size());
  update.u16(0).u16(0).u16(width).u16(height).u16(scaledWidth).u16(scaledHeight).u32(current).u32(flags);
  update.u16(displays.size());
  for (const AppleDisplay& display : displays) {
    bigEndianDouble(update, display.displayScale);
    bigEndianDouble(update, display.scale);
    update.u32(display.id);
    update.u16(static_cast<uint16_t>(display.top)).u16(static_cast<uint16_t>(display.left));
    update.u16(static_cast<uint16_t>(display.bottom)).u16(static_cast<uint16_t>(display.right));
    update.u16(static_cast<uint16_t>(display.scaledTop)).u16(static_cast<uint16_t>(display.scaledLeft));
    update.u16(static_cast<uint16_t>(display.scaledBottom)).u16(static_cast<uint16_t>(display.scaledRight));
    update.zeros(20);
  }
  return update.bytes;
}

Bytes appleDisplayInformation(uint16_t rectWidth, uint16_t rectHeight, uint16_t width, uint16_t height,
                              uint32_t flags, const std::vector<AppleDisplaySize>& displays) {
  Writer update;
  update.raw(updateHead(1).data(), 4);
  const Bytes head = rectHead(0, 0, rectWidth, rectHeight, 1101);
  update.raw(head.data(), head.size());
  update.u16(width).u16(height).u32(flags).u16(displays.size());
  for (const AppleDisplaySize& display : displays) update.u32(display.id).u16(display.width).u16(display.height).zeros(20);
  return update.bytes;
}

Bytes appleState(uint16_t state) { return Writer().u8(20).u8(0).u16(0).u16(0).u16(state).bytes; }

double appleScale(const Bytes& message) {
  if (message.size() != 10) return -1;
  const uint64_t bits = uint64_t{be32(message, 2)} << 32 | be32(message, 6);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool FramedInput::read(uint8_t* bytes, size_t length) {
  while (m_pending.size() - m_at < length) {
    Bytes payload;
    if (!readFrame(m_peer, m_cipher, &payload, &m_why)) return false;
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_at));
    m_at = 0;
    m_pending.insert(m_pending.end(), payload.begin(), payload.end());
  }
  std::memcpy(bytes, m_pending.data() + m_at, length);
  m_at += length;
  return true;
}

FakeAppleServer::FakeAppleServer(AppleServerOptions options)
    : m_options(options),
      m_pictureWidth(options.width),
      m_pictureHeight(options.height),
      m_server([this](Peer& peer) { serve(peer); }, options.connections) {}

void FakeAppleServer::dropLink() {
  std::lock_guard lock(m_mutex);
  m_dropLink = true;
}

int FakeAppleServer::connections() {
  std::lock_guard lock(m_mutex);
  return m_connections;
}

FakeAppleServer::~FakeAppleServer() { m_server.join(); }

void FakeAppleServer::send(const Bytes& bytes) {
  std::lock_guard lock(m_mutex);
  m_outbox.push_back(bytes);
}

void FakeAppleServer::setPictureSize(uint16_t width, uint16_t height) {
  std::lock_guard lock(m_mutex);
  m_pictureWidth = width;
  m_pictureHeight = height;
}

std::vector<FakeAppleServer::Received> FakeAppleServer::received() {
  std::lock_guard lock(m_mutex);
  return m_received;
}

std::vector<FakeAppleServer::Received> FakeAppleServer::ofType(uint8_t type) {
  std::vector<Received> found;
  for (const Received& message : received())
    if (message.message.type == type) found.push_back(message);
  return found;
}

std::vector<FakeAppleServer::Received> FakeAppleServer::waitFor(uint8_t type, size_t n, double seconds) {
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
      size_t count = 0;
      for (const Received& message : m_received) count += message.message.type == type;
      return count >= n;
    });
  }
  return ofType(type);
}

std::vector<FakeAppleServer::Sent> FakeAppleServer::sent() {
  std::lock_guard lock(m_mutex);
  return m_sent;
}

void FakeAppleServer::note(const ClientMessage& message, bool framed) {
  {
    std::lock_guard lock(m_mutex);
    m_received.push_back({message, framed, m_connections - 1, std::chrono::steady_clock::now()});
  }
  m_changed.notify_all();
}

bool FakeAppleServer::write(Peer& peer, const Bytes& bytes) {
  const bool framed = m_out != nullptr;
  {
    std::lock_guard lock(m_mutex);
    m_sent.push_back({bytes, framed});
  }
  if (!framed) return peer.write(bytes);
  // A frame carries at most 32,768 bytes.
  for (size_t at = 0; at < bytes.size(); at += 32768) {
    const size_t length = std::min<size_t>(32768, bytes.size() - at);
    if (!peer.write(m_out->seal(bytes.data() + at, length))) return false;
  }
  return true;
}

bool FakeAppleServer::flush(Peer& peer) {
  for (;;) {
    Bytes next;
    {
      std::lock_guard lock(m_mutex);
      if (m_outbox.empty()) return true;
      next = std::move(m_outbox.front());
      m_outbox.pop_front();
    }
    if (!write(peer, next)) return false;
  }
}

bool FakeAppleServer::answer(Peer& peer, const ClientMessage& message) {
  const Bytes& bytes = message.bytes;
  switch (message.type) {
    case 0: m_bitsPerPixel = bytes[4]; return true;
    case 2: {
      if (!m_options.answerEncodings) return true;
      const uint32_t flags = m_options.lockedAtStart ? 1 : 0;
      return write(peer, appleDisplayConfiguration(m_options.width, m_options.height, m_options.width,
                                                   m_options.height, 0xFFFFFFFF, flags, {}));
    }
    case 3: {
      // Only a request for the whole picture is answered; the client asks
      // again for changes, of which there are none.
      if (bytes[1] != 0) return true;
      uint16_t width, height;
      {
        std::lock_guard lock(m_mutex);
        width = m_pictureWidth;
        height = m_pictureHeight;
      }
      Bytes update = updateHead(1) + rectHead(0, 0, width, height, 0);
      update.resize(update.size() + size_t{width} * height * static_cast<size_t>(m_bitsPerPixel / 8), 0x7F);
      return write(peer, update);
    }
    case 18:
      if (be16(bytes, 2) == 1) {
        // The server's answer to the request: the new key, sealed with the
        // session key, as its last plain bytes.
        if (!write(peer, appleEncryptionKeyUpdate(m_logonKey, m_options.key, m_options.iv))) return false;
        m_out = std::make_unique<FrameCipher>(m_options.key, m_options.iv, true);
        return true;
      }
      // The client's acknowledgement is its last plain message.
      if (be16(bytes, 2) == 2) m_in = std::make_unique<FramedInput>(peer, m_options.key, m_options.iv);
      return true;
    default: return true;
  }
}

void FakeAppleServer::serve(Peer& peer) {
  {
    std::lock_guard lock(m_mutex);
    ++m_connections;
    m_dropLink = false;
    m_outbox.clear();
    m_pictureWidth = m_options.width;
    m_pictureHeight = m_options.height;
  }
  m_out.reset();
  m_in.reset();
  m_bitsPerPixel = 32;
  peer.write(Writer().text("RFB 003.889\n").bytes);
  readVersion(peer);
  peer.write(Writer().u8(1).u8(30).bytes);
  if (peer.u8() != 30) peer.fail("another security type chosen");
  AppleLogon logon{};
  if (!appleAuthenticate(peer, &logon)) {
    peer.fail("Apple logon did not complete");
    return;
  }
  std::memcpy(m_logonKey, logon.key, 16);
  peer.write(Writer().u32(0).bytes);
  peer.u8();  // ClientInit
  peer.write(serverInit(m_options.width, m_options.height,
                        appleNameField(m_options.flags, m_options.capabilities, "Mac")));

  for (;;) {
    if (!flush(peer)) return;
    {
      std::lock_guard lock(m_mutex);
      if (m_dropLink) return;
    }
    // Bytes of a frame already opened are read before the socket is asked.
    if (!m_in || !m_in->hasBuffered()) {
      pollfd ready{peer.descriptor(), POLLIN, 0};
      if (::poll(&ready, 1, 10) == 0) continue;
    }
    ClientMessage message;
    const bool framed = m_in != nullptr;
    std::string why;
    const bool read = framed ? readClientMessage(m_in->reader(), ServerKind::kApple, &message, &why)
                             : readClientMessage(peer, ServerKind::kApple, &message);
    if (!why.empty()) peer.fail(why);
    if (framed && !read && m_in->why() != "link ended" && !m_in->why().empty()) peer.fail(m_in->why());
    if (!read) return;
    note(message, framed);
    if (!answer(peer, message)) return;
  }
}

}  // namespace fakerfb
