#pragma once
// A scripted RFB server on loopback for the features no Debian server speaks:
// the Apple 3.889 handshake with its Diffie-Hellman logon and ServerInit
// extension, security type 34, UltraVNC MS-Logon II, and Apple stream
// encryption in both directions. Written from the protocol description alone
// over POSIX sockets, OpenSSL and zlib, apart from the client under test, so
// one misunderstanding cannot pass on both sides.
//
// Each accepted connection runs the script on the server's thread; whatever
// the script finds wrong is collected and read by the test after join.

#include <openssl/evp.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakerfb {

using Bytes = std::vector<uint8_t>;

// One accepted connection.
class Peer {
 public:
  explicit Peer(int fd) : m_fd(fd) {}
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Exactly the bytes asked for; false (and noted) when the link ends first.
  bool read(void* buffer, size_t length);
  bool write(const void* bytes, size_t length);
  bool write(const Bytes& bytes) { return write(bytes.data(), bytes.size()); }
  Bytes read(size_t length);
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  // Half-closes the sending side.
  void shutdownWrite();
  bool failed() const { return m_failed; }
  // The connection's socket, for a layer such as TLS above it.
  int descriptor() const { return m_fd; }

  void fail(const std::string& what);
  const std::vector<std::string>& failures() const { return m_failures; }

 private:
  int m_fd;
  bool m_failed = false;
  std::vector<std::string> m_failures;
};

// Big-endian message building.
struct Writer {
  Bytes bytes;
  Writer& u8(uint64_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Writer& u16(uint64_t v) { return u8(v >> 8).u8(v); }
  Writer& u32(uint64_t v) { return u16(v >> 16).u16(v); }
  Writer& raw(const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return *this;
  }
  Writer& text(const std::string& s) { return raw(s.data(), s.size()); }
  Writer& zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
};

class FakeRFBServer {
 public:
  using Script = std::function<void(Peer&)>;
  // Listens on 127.0.0.1 on a free port and serves `connections`
  // connections one after the other with the script.
  explicit FakeRFBServer(Script script, int connections = 1);
  ~FakeRFBServer();
  int port() const { return m_port; }
  // Waits for the script runs to end: every failure they noted.
  std::vector<std::string> join();

 private:
  void serve(int connections);
  Script m_script;
  int m_listener = -1;
  int m_port = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_failures;
};

// --- Pieces of the protocol as a server speaks them.

// Reads the client's 12 version bytes.
std::string readVersion(Peer& peer);

// The ServerInit head: width, height, a 32-bit true-colour pixel format and
// the name field as given.
Bytes serverInit(uint16_t width, uint16_t height, const Bytes& nameField);
// The Apple name field: a zero byte, a zero byte, flags F, the 128-bit
// capability set (capability n at bit 7 - n % 8 of byte n / 8), the name.
Bytes appleNameField(uint32_t flags, const std::vector<int>& capabilities, const std::string& name);
// The 76-byte console block: sessions word S at 4, the user name at 12.
Bytes consoleBlock(uint32_t sessions, const std::string& user);

// VNC authentication: the challenge sent and the response checked against
// OpenSSL's DES on the bit-mirrored password key.
bool vncAuthenticate(Peer& peer, const std::string& password);

// Apple Diffie-Hellman (types 30 to 32) with the 1024-bit group of RFC 2409.
struct AppleLogon {
  std::string user;
  std::string password;
  Bytes block;        // the decrypted 128-byte credentials block
  uint8_t key[16];    // MD5 of the shared secret: the session key
  bool shortSecret;   // the secret's big-endian form was shorter than L
  // For a short secret: the user name read with a key from the secret
  // padded at the end instead.
  std::string userWithBackPadding;
};
// A short shared secret is padded at the front to L bytes before the digest.
bool appleAuthenticate(Peer& peer, AppleLogon* logon);

// Type 34: sends a challenge, checks E_K(D_K(challenge) + addend), sends 16
// bytes the client discards.
bool type34Authenticate(Peer& peer, const uint8_t key[16], const uint8_t addend[16]);

// UltraVNC MS-Logon II with 64-bit numbers computed in 128-bit arithmetic.
struct MSLogon {
  std::string user;
  std::string password;
};
bool msLogonAuthenticate(Peer& peer, MSLogon* logon);

// Apple stream encryption of one direction: AES-128-CBC on one chain, frames
// numbered from 0.
class FrameCipher {
 public:
  FrameCipher(const uint8_t key[16], const uint8_t iv[16], bool encrypt);
  ~FrameCipher();
  FrameCipher(const FrameCipher&) = delete;
  FrameCipher& operator=(const FrameCipher&) = delete;
  // One frame of the payload (at most 32,768 bytes): L, then the ciphertext.
  Bytes seal(const uint8_t* payload, size_t length);
  // Decrypts a whole frame's block (L bytes after the length field); the
  // payload, or false with `why` when the block is refused.
  bool open(const uint8_t* block, size_t blockLength, Bytes* payload, std::string* why);

 private:
  EVP_CIPHER_CTX* m_context;
  uint32_t m_sequence = 0;
};

// Reads one frame from the peer's transport and opens it.
bool readFrame(Peer& peer, FrameCipher& cipher, Bytes* payload, std::string* why);

}  // namespace fakerfb
