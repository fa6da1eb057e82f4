#pragma once
// One running message digest over OpenSSL's EVP interface, shared by the MD5
// functions and the SHA hasher. Algorithms are fetched once per process, so
// starting a message never looks the algorithm up again.

#include <openssl/types.h>

#include <cstdint>

// kNone makes a context that refuses every operation.
enum class ZDigestAlgorithm { kNone, kMD5, kSHA1, kSHA224, kSHA256 };

class ZDigestContext {
 public:
  explicit ZDigestContext(ZDigestAlgorithm algorithm);
  ~ZDigestContext();
  ZDigestContext(const ZDigestContext&) = delete;
  ZDigestContext& operator=(const ZDigestContext&) = delete;

  bool hasAlgorithm() const { return m_digest != nullptr; }
  // Starts a new message; false when the context could not be set up.
  bool restart();
  // False for null bytes with a length.
  bool update(const void* bytes, uint64_t length);
  // Ends the message and writes its digest.
  bool finish(uint8_t* out);
  // Writes the digest of what was fed so far and leaves the message open, so
  // further updates continue it.
  bool finishContinuing(uint8_t* out);

 private:
  const EVP_MD* m_digest = nullptr;
  EVP_MD_CTX* m_context = nullptr;
  // The copy that finishContinuing ends; made on first use.
  EVP_MD_CTX* m_scratch = nullptr;
  bool m_ready = false;
};
