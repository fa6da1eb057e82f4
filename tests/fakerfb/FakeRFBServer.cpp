#include "tests/fakerfb/FakeRFBServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bn.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace fakerfb {

Peer::~Peer() {
  if (m_fd >= 0) ::close(m_fd);
}

void Peer::fail(const std::string& what) { m_failures.push_back(what); }

bool Peer::read(void* buffer, size_t length) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    pollfd ready{m_fd, POLLIN, 0};
    // No test waits this long for a client: a silent client fails the script
    // instead of hanging the test.
    if (::poll(&ready, 1, 20000) <= 0) {
      if (!m_failed) fail("timed out reading from the client");
      m_failed = true;
      return false;
    }
    const ssize_t got = ::recv(m_fd, at, length, 0);
    if (got <= 0) {
      m_failed = true;
      return false;
    }
    at += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

bool Peer::write(const void* bytes, size_t length) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    const ssize_t sent = ::send(m_fd, at, length, MSG_NOSIGNAL);
    if (sent <= 0) {
      m_failed = true;
      return false;
    }
    at += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

Bytes Peer::read(size_t length) {
  Bytes bytes(length);
  if (!read(bytes.data(), length)) bytes.clear();
  return bytes;
}

uint8_t Peer::u8() {
  uint8_t b = 0;
  read(&b, 1);
  return b;
}

uint16_t Peer::u16() {
  uint8_t b[2] = {};
  read(b, 2);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t Peer::u32() {
  uint8_t b[4] = {};
  read(b, 4);
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

void Peer::shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

FakeRFBServer::FakeRFBServer(Script script, int connections) : m_script(std::move(script)) {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 8) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    m_failures.push_back("cannot listen on loopback");
    return;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this, connections] { serve(connections); });
}

FakeRFBServer::~FakeRFBServer() {
  join();
  if (m_listener >= 0) ::close(m_listener);
}

void FakeRFBServer::serve(int connections) {
  for (int i = 0; i < connections; ++i) {
    pollfd ready{m_listener, POLLIN, 0};
    if (::poll(&ready, 1, 20000) <= 0) {
      std::lock_guard lock(m_mutex);
      m_failures.push_back("no client connected");
      return;
    }
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Peer peer(fd);
    m_script(peer);
    std::lock_guard lock(m_mutex);
    m_failures.insert(m_failures.end(), peer.failures().begin(), peer.failures().end());
  }
}

std::vector<std::string> FakeRFBServer::join() {
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard lock(m_mutex);
  return m_failures;
}

// --- Handshake pieces

std::string readVersion(Peer& peer) {
  Bytes version = peer.read(12);
  return std::string(version.begin(), version.end());
}

Bytes serverInit(uint16_t width, uint16_t height, const Bytes& nameField) {
  Writer w;
  w.u16(width).u16(height);
  w.u8(32).u8(24).u8(0).u8(1).u16(255).u16(255).u16(255).u8(16).u8(8).u8(0).zeros(3);
  w.u32(nameField.size()).raw(nameField.data(), nameField.size());
  return w.bytes;
}

Bytes appleNameField(uint32_t flags, const std::vector<int>& capabilities, const std::string& name) {
  Writer w;
  w.u8(0).u8(0).u32(flags);
  uint8_t set[16] = {};
  for (int n : capabilities) set[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
  w.raw(set, 16).text(name);
  return w.bytes;
}

Bytes consoleBlock(uint32_t sessions, const std::string& user) {
  Writer w;
  w.zeros(4).u32(sessions).zeros(4);
  Bytes name(64, 0);
  std::memcpy(name.data(), user.data(), std::min<size_t>(user.size(), 64));
  w.raw(name.data(), 64);
  return w.bytes;
}

namespace {

uint8_t mirrored(uint8_t byte) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = static_cast<uint8_t>(out << 1 | ((byte >> i) & 1));
  return out;
}

// DES needs OpenSSL's legacy provider, loaded once and unloaded at exit.
struct LegacyProviders {
  LegacyProviders() : legacy(OSSL_PROVIDER_load(nullptr, "legacy")), standard(OSSL_PROVIDER_load(nullptr, "default")) {}
  ~LegacyProviders() {
    if (legacy) OSSL_PROVIDER_unload(legacy);
    if (standard) OSSL_PROVIDER_unload(standard);
  }
  OSSL_PROVIDER* legacy;
  OSSL_PROVIDER* standard;
};

void loadLegacyProvider() { static const LegacyProviders providers; }

bool cipher(const char* name, bool encrypt, const uint8_t* key, const uint8_t* iv, uint8_t* bytes, size_t length) {
  loadLegacyProvider();
  EVP_CIPHER* algorithm = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int outLength = 0;
  bool ok = algorithm && context && EVP_CipherInit_ex2(context, algorithm, key, iv, encrypt ? 1 : 0, nullptr) &&
            EVP_CIPHER_CTX_set_padding(context, 0) &&
            EVP_CipherUpdate(context, bytes, &outLength, bytes, static_cast<int>(length)) &&
            outLength == static_cast<int>(length);
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(algorithm);
  return ok;
}

void md5(const uint8_t* bytes, size_t length, uint8_t out[16]) {
  unsigned int outLength = 16;
  EVP_Digest(bytes, length, out, &outLength, EVP_md5(), nullptr);
}

std::string cString(const uint8_t* bytes, size_t room) {
  size_t n = 0;
  while (n < room && bytes[n]) ++n;
  return std::string(reinterpret_cast<const char*>(bytes), n);
}

uint64_t power(uint64_t base, uint64_t exponent, uint64_t modulus) {
  unsigned __int128 result = 1;
  unsigned __int128 square = base % modulus;
  while (exponent) {
    if (exponent & 1) result = result * square % modulus;
    square = square * square % modulus;
    exponent >>= 1;
  }
  return static_cast<uint64_t>(result);
}

uint64_t be64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

bool vncAuthenticate(Peer& peer, const std::string& password) {
  uint8_t challenge[16];
  RAND_bytes(challenge, 16);
  peer.write(challenge, 16);
  Bytes response = peer.read(16);
  if (response.size() != 16) return false;
  uint8_t key[8] = {};
  for (size_t i = 0; i < 8 && i < password.size(); ++i) key[i] = mirrored(static_cast<uint8_t>(password[i]));
  cipher("DES-ECB", true, key, nullptr, challenge, 16);
  return std::memcmp(challenge, response.data(), 16) == 0;
}

bool appleAuthenticate(Peer& peer, AppleLogon* logon) {
  BIGNUM* prime = BN_get_rfc2409_prime_1024(nullptr);
  const int keyLength = BN_num_bytes(prime);
  BIGNUM* generator = BN_new();
  BN_set_word(generator, 2);
  BIGNUM* privateValue = BN_new();
  BN_rand(privateValue, 512, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_CTX* context = BN_CTX_new();
  BIGNUM* serverPublic = BN_new();
  BN_mod_exp(serverPublic, generator, privateValue, prime, context);
  Writer w;
  w.u16(2).u16(keyLength);
  Bytes number(keyLength);
  BN_bn2binpad(prime, number.data(), keyLength);
  w.raw(number.data(), keyLength);
  BN_bn2binpad(serverPublic, number.data(), keyLength);
  w.raw(number.data(), keyLength);
  peer.write(w.bytes);

  Bytes reply = peer.read(128 + keyLength);
  bool ok = reply.size() == static_cast<size_t>(128 + keyLength);
  if (ok) {
    BIGNUM* clientPublic = BN_bin2bn(reply.data() + 128, keyLength, nullptr);
    BIGNUM* secret = BN_new();
    BN_mod_exp(secret, clientPublic, privateValue, prime, context);
    Bytes secretBytes(keyLength, 0);
    logon->shortSecret = BN_num_bytes(secret) < keyLength;
    if (logon->shortSecret) {
      Bytes backPadded(keyLength, 0);
      BN_bn2bin(secret, backPadded.data());
      uint8_t key[16];
      md5(backPadded.data(), keyLength, key);
      Bytes block(reply.begin(), reply.begin() + 128);
      cipher("AES-128-ECB", false, key, nullptr, block.data(), 128);
      logon->userWithBackPadding = cString(block.data(), 64);
    }
    BN_bn2binpad(secret, secretBytes.data(), keyLength);
    md5(secretBytes.data(), keyLength, logon->key);
    logon->block.assign(reply.begin(), reply.begin() + 128);
    ok = cipher("AES-128-ECB", false, logon->key, nullptr, logon->block.data(), 128);
    logon->user = cString(logon->block.data(), 64);
    logon->password = cString(logon->block.data() + 64, 64);
    BN_free(clientPublic);
    BN_free(secret);
  }
  BN_free(prime);
  BN_free(generator);
  BN_free(privateValue);
  BN_free(serverPublic);
  BN_CTX_free(context);
  return ok;
}

bool type34Authenticate(Peer& peer, const uint8_t key[16], const uint8_t addend[16]) {
  uint8_t challenge[16];
  RAND_bytes(challenge, 16);
  peer.write(challenge, 16);
  Bytes answer = peer.read(16);
  if (answer.size() != 16) return false;
  uint8_t expected[16];
  std::memcpy(expected, challenge, 16);
  cipher("AES-128-ECB", false, key, nullptr, expected, 16);
  unsigned carry = 0;
  for (int i = 0; i < 16; ++i) {
    const unsigned sum = expected[i] + addend[i] + carry;
    expected[i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  cipher("AES-128-ECB", true, key, nullptr, expected, 16);
  uint8_t discarded[16];
  RAND_bytes(discarded, 16);
  peer.write(discarded, 16);
  return std::memcmp(expected, answer.data(), 16) == 0;
}

bool msLogonAuthenticate(Peer& peer, MSLogon* logon) {
  // A prime just below 2^32 and a private value of our own.
  const uint64_t modulus = 4294967291ull;
  const uint64_t generator = 5;
  uint64_t privateValue = 0;
  RAND_bytes(reinterpret_cast<uint8_t*>(&privateValue), sizeof privateValue);
  privateValue = privateValue % (modulus - 2) + 1;
  Writer w;
  w.u32(generator >> 32).u32(generator).u32(modulus >> 32).u32(modulus);
  const uint64_t serverPublic = power(generator, privateValue, modulus);
  w.u32(serverPublic >> 32).u32(serverPublic);
  peer.write(w.bytes);
  Bytes clientPublic = peer.read(8);
  Bytes blocks = peer.read(256 + 64);
  if (clientPublic.size() != 8 || blocks.size() != 320) return false;
  const uint64_t shared = power(be64(clientPublic.data()), privateValue, modulus);
  uint8_t key[8];
  uint8_t desKey[8];
  for (int i = 0; i < 8; ++i) {
    key[i] = static_cast<uint8_t>(shared >> (56 - 8 * i));
    desKey[i] = mirrored(key[i]);
  }
  if (!cipher("DES-CBC", false, desKey, key, blocks.data(), 256) ||
      !cipher("DES-CBC", false, desKey, key, blocks.data() + 256, 64))
    return false;
  logon->user = cString(blocks.data(), 256);
  logon->password = cString(blocks.data() + 256, 64);
  return true;
}

// --- Stream encryption

FrameCipher::FrameCipher(const uint8_t key[16], const uint8_t iv[16], bool encrypt) : m_context(EVP_CIPHER_CTX_new()) {
  EVP_CipherInit_ex(m_context, EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(m_context, 0);
}

FrameCipher::~FrameCipher() { EVP_CIPHER_CTX_free(m_context); }

namespace {
void frameDigest(uint32_t sequence, const uint8_t* plain, size_t length, uint8_t out[20]) {
  const uint8_t counter[4] = {static_cast<uint8_t>(sequence >> 24), static_cast<uint8_t>(sequence >> 16),
                              static_cast<uint8_t>(sequence >> 8), static_cast<uint8_t>(sequence)};
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  unsigned int outLength = 20;
  EVP_DigestInit_ex(md, EVP_sha1(), nullptr);
  EVP_DigestUpdate(md, counter, 4);
  EVP_DigestUpdate(md, plain, length);
  EVP_DigestFinal_ex(md, out, &outLength);
  EVP_MD_CTX_free(md);
}
}  // namespace

Bytes FrameCipher::seal(const uint8_t* payload, size_t length) {
  size_t blockLength = length + 22;
  blockLength = (blockLength + 15) / 16 * 16;
  Bytes plain(blockLength, 0);
  plain[0] = static_cast<uint8_t>(length >> 8);
  plain[1] = static_cast<uint8_t>(length);
  if (length) std::memcpy(plain.data() + 2, payload, length);
  RAND_bytes(plain.data() + 2 + length, static_cast<int>(blockLength - length - 22));
  frameDigest(m_sequence++, plain.data(), blockLength - 20, plain.data() + blockLength - 20);
  Bytes frame(2 + blockLength);
  frame[0] = static_cast<uint8_t>(blockLength >> 8);
  frame[1] = static_cast<uint8_t>(blockLength);
  int outLength = 0;
  EVP_CipherUpdate(m_context, frame.data() + 2, &outLength, plain.data(), static_cast<int>(blockLength));
  return frame;
}

bool FrameCipher::open(const uint8_t* block, size_t blockLength, Bytes* payload, std::string* why) {
  if (blockLength % 16 != 0 || blockLength < 32) {
    *why = "bad block length " + std::to_string(blockLength);
    return false;
  }
  Bytes plain(blockLength);
  int outLength = 0;
  EVP_CipherUpdate(m_context, plain.data(), &outLength, block, static_cast<int>(blockLength));
  const size_t length = static_cast<size_t>(plain[0]) << 8 | plain[1];
  if (length + 22 > blockLength) {
    *why = "payload longer than its frame";
    return false;
  }
  if ((length + 37) / 16 * 16 != blockLength) {
    *why = "frame length " + std::to_string(blockLength) + " not the smallest for " + std::to_string(length);
    return false;
  }
  uint8_t digest[20];
  frameDigest(m_sequence, plain.data(), blockLength - 20, digest);
  if (std::memcmp(digest, plain.data() + blockLength - 20, 20) != 0) {
    *why = "digest mismatch at frame " + std::to_string(m_sequence);
    return false;
  }
  ++m_sequence;
  payload->assign(plain.begin() + 2, plain.begin() + 2 + static_cast<long>(length));
  return true;
}

bool readFrame(Peer& peer, FrameCipher& cipher, Bytes* payload, std::string* why) {
  const uint16_t blockLength = peer.u16();
  Bytes block = peer.read(blockLength);
  if (peer.failed()) {
    *why = "link ended";
    return false;
  }
  return cipher.open(block.data(), blockLength, payload, why);
}

}  // namespace fakerfb
