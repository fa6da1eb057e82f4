#include "app/vnc/RFBAppleEncryptedInputStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "app/vnc/RFBAppleFrame.h"
#include "foundation/ZData.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "security/ZAESCryptor.h"
#include "security/ZSHA.h"

namespace {
constexpr const char* kTag = "RFBAppleEncryptedInputStream";
constexpr uint32_t kDigestLength = kRFBAppleFrameDigestLength;
}  // namespace

RFBAppleEncryptedInputStream::RFBAppleEncryptedInputStream(ZInputStream* wrapped, ZAESCryptorCBC* cryptor)
    : m_wrapped(wrapped),
      m_cryptor(cryptor),
      m_hasher(ZSHA::createSHA1()),
      m_frame(2 + kLargestBlock),
      m_plain(kPlaintextCapacity) {
  if (wrapped) m_timeout = wrapped->timeout();
}

RFBAppleEncryptedInputStream::~RFBAppleEncryptedInputStream() = default;

int32_t RFBAppleEncryptedInputStream::refuse(const char* message) {
  zLog(kTag, this, 1, "%s", message);
  m_broken = true;
  return kZResultFail;
}

int32_t RFBAppleEncryptedInputStream::fillFrame(uint32_t wanted) {
  while (static_cast<uint32_t>(m_frameCount) < wanted) {
    uint64_t got = 0;
    const int32_t result = m_wrapped->read(m_frame.data() + m_frameCount, wanted - m_frameCount, &got);
    m_frameCount += static_cast<int32_t>(std::min<uint64_t>(got, wanted - m_frameCount));
    if (result < 0) return result;
    if (got == 0) return kZResultWouldBlock;
  }
  return 0;
}

int32_t RFBAppleEncryptedInputStream::openFrame(uint32_t blockLength) {
  uint8_t* block = m_frame.data() + 2;
  if (m_cryptor->decryptBytes(block, blockLength, block) < 0) return refuse("decryption failed!");
  // The digest is checked first: a tampered, replayed or reordered frame
  // decrypts to garbage, its length field included, and is reported as the
  // corruption it is.
  ZSmartPtr<ZMutableData> digest = rfbAppleFrameDigest(m_hasher.get(), m_sequence, block, blockLength);
  if (!digest || std::memcmp(digest->bytes(), block + blockLength - kDigestLength, kDigestLength) != 0)
    return refuse("encrypted stream corruption!");
  const uint32_t payload = static_cast<uint32_t>(block[0]) << 8 | block[1];
  if (payload > kLargestPayload || payload + 2 > blockLength - kDigestLength)
    return refuse("invalid decrypted packet size!");
  ++m_sequence;
  if (m_plainCount + payload >= kPlaintextCapacity + 1) return refuse("buffer overflow.");
  std::memcpy(m_plain.data() + m_plainCount, block + 2, payload);
  m_plainCount += static_cast<int32_t>(payload);
  m_frameCount = 0;
  return 0;
}

uint64_t RFBAppleEncryptedInputStream::serve(void* buffer, uint64_t size) {
  const uint64_t taken = std::min<uint64_t>(size, static_cast<uint64_t>(m_plainCount));
  std::memcpy(buffer, m_plain.data(), taken);
  std::memmove(m_plain.data(), m_plain.data() + taken, m_plainCount - taken);
  m_plainCount -= static_cast<int32_t>(taken);
  addBytesRead(taken);
  return taken;
}

int32_t RFBAppleEncryptedInputStream::read(void* buffer, uint64_t size, uint64_t* count) {
  if (count) *count = 0;
  std::lock_guard lock(m_streamMutex);
  if (isCancelled()) return kZResultCancelled;
  if (size == 0) return 0;
  if (m_broken) return kZResultFail;
  // A frame may carry no payload: go on to the next until plaintext comes or
  // the transport has nothing more now.
  while (m_plainCount == 0) {
    if (const int32_t result = fillFrame(2); result < 0) return result;
    const uint32_t blockLength = static_cast<uint32_t>(m_frame[0]) << 8 | m_frame[1];
    if (blockLength > kLargestBlock || blockLength < kSmallestBlock || blockLength % 16 != 0)
      return refuse("invalid encrypted packet size!");
    if (const int32_t result = fillFrame(2 + blockLength); result < 0) return result;
    if (const int32_t result = openFrame(blockLength); result < 0) return result;
  }
  const uint64_t taken = serve(buffer, size);
  if (count) *count = taken;
  return 0;
}

int32_t RFBAppleEncryptedInputStream::waitForDataWithTimeout(double seconds) {
  {
    std::lock_guard lock(m_streamMutex);
    if (isCancelled()) return kZResultCancelled;
    if (m_plainCount > 0 || m_broken) return 0;
  }
  const int32_t waited = m_wrapped->waitForDataWithTimeout(seconds);
  return isCancelled() ? kZResultCancelled : waited;
}

void RFBAppleEncryptedInputStream::setTimeout(double seconds) {
  ZInputStream::setTimeout(seconds);
  m_wrapped->setTimeout(seconds);
}

void RFBAppleEncryptedInputStream::cancel() {
  ZInputStream::cancel();
  m_wrapped->cancel();
}
