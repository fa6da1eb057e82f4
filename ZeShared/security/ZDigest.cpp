#include "security/ZDigest.h"

#include <openssl/evp.h>

namespace {

const EVP_MD* fetched(ZDigestAlgorithm algorithm) {
  // Kept for the life of the process: the fetched methods are shared and
  // read-only.
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static EVP_MD* const sha224 = EVP_MD_fetch(nullptr, "SHA224", nullptr);
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  switch (algorithm) {
    case ZDigestAlgorithm::kNone: return nullptr;
    case ZDigestAlgorithm::kMD5: return md5;
    case ZDigestAlgorithm::kSHA1: return sha1;
    case ZDigestAlgorithm::kSHA224: return sha224;
    case ZDigestAlgorithm::kSHA256: return sha256;
  }
  return nullptr;
}

}  // namespace

ZDigestContext::ZDigestContext(ZDigestAlgorithm algorithm) : m_digest(fetched(algorithm)), m_context(EVP_MD_CTX_new()) {
  restart();
}

ZDigestContext::~ZDigestContext() {
  EVP_MD_CTX_free(m_scratch);
  EVP_MD_CTX_free(m_context);
}

bool ZDigestContext::restart() {
  m_ready = m_digest && m_context && EVP_DigestInit_ex(m_context, m_digest, nullptr) == 1;
  return m_ready;
}

bool ZDigestContext::update(const void* bytes, uint64_t length) {
  if (!m_ready || (!bytes && length > 0)) return false;
  if (length == 0) return true;
  return EVP_DigestUpdate(m_context, bytes, length) == 1;
}

bool ZDigestContext::finish(uint8_t* out) {
  if (!m_ready) return false;
  m_ready = false;
  return EVP_DigestFinal_ex(m_context, out, nullptr) == 1;
}

bool ZDigestContext::finishContinuing(uint8_t* out) {
  if (!m_ready) return false;
  if (!m_scratch && !(m_scratch = EVP_MD_CTX_new())) return false;
  return EVP_MD_CTX_copy_ex(m_scratch, m_context) == 1 && EVP_DigestFinal_ex(m_scratch, out, nullptr) == 1;
}
