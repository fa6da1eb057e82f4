#include "security/ZSHA.h"

#include "foundation/ZData.h"
#include "foundation/ZResultCodes.h"

namespace {

ZDigestAlgorithm algorithmFor(uint32_t bits) {
  switch (bits) {
    case 160: return ZDigestAlgorithm::kSHA1;
    case 224: return ZDigestAlgorithm::kSHA224;
    case 256: return ZDigestAlgorithm::kSHA256;
    default: return ZDigestAlgorithm::kNone;
  }
}

}  // namespace

ZSHA::ZSHA(uint32_t bits) : m_bits(bits), m_context(algorithmFor(bits)) { reset(); }

ZSmartPtr<ZSHA> ZSHA::create(uint32_t bits) { return ZSmartPtr<ZSHA>(new ZSHA(bits)); }

void ZSHA::reset() {
  if (!m_context.hasAlgorithm()) return;
  m_context.restart();
  if (!m_result) m_result = ZMutableData::createWithLength(m_bits / 8);
}

int32_t ZSHA::update(const void* bytes, uint64_t length) {
  if (!m_context.hasAlgorithm()) return kZResultFail;
  return m_context.update(bytes, length) ? 0 : kZResultFail;
}

int32_t ZSHA::updateWithData(const ZData* data) {
  return update(data ? data->bytes() : nullptr, data ? data->length() : 0);
}

ZSmartPtr<ZMutableData> ZSHA::finish() {
  // The buffer is the caller's to look at, so its length is set again here.
  if (!m_context.hasAlgorithm() || !m_result || m_result->setLength(m_bits / 8) != 0) return nullptr;
  if (!m_context.finishContinuing(m_result->mutableBytes())) return nullptr;
  return m_result;
}

ZSmartPtr<ZMutableData> shaDigest(uint32_t bits, const void* bytes, uint64_t length) {
  ZSmartPtr<ZSHA> hasher = ZSHA::create(bits);
  if (hasher->update(bytes, length) != 0) return nullptr;
  ZSmartPtr<ZMutableData> digest = hasher->finish();
  return digest;
}

ZSmartPtr<ZMutableData> sha1DigestOfData(const ZData* data) {
  return shaDigest(160, data ? data->bytes() : nullptr, data ? data->length() : 0);
}
