#include "network/ZFastInflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#if CALYRA_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#else
struct inflate_state {};
#endif

namespace {

std::atomic<bool> gEnabled{true};

#if CALYRA_HAVE_ISAL
// The history deflate refers back to.
constexpr int32_t kHistory = 32768;
#endif
// A dynamic block's longest header, 4,500 bits, in whole bytes and some: a
// header kept until its rest comes never needs more.
constexpr size_t kLongestHeader = 640;

bool processorHasIt() {
#if CALYRA_HAVE_ISAL && defined(__x86_64__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

bool environmentAllows() {
  const char* choice = std::getenv("CALYRA_INFLATE");
  return !choice || std::strcmp(choice, "zlib") != 0;
}

// A zlib header that asks for deflate with the full window and no preset
// dictionary, and passes its check.
bool plainHeader(const uint8_t header[2]) {
  return (header[0] * 256 + header[1]) % 31 == 0 && header[0] == 0x78 && (header[1] & 0x20) == 0;
}

}  // namespace

bool ZFastInflate::available() {
  static const bool possible = processorHasIt() && environmentAllows();
  return possible && gEnabled.load(std::memory_order_relaxed);
}

void ZFastInflate::setEnabled(bool enabled) { gEnabled.store(enabled, std::memory_order_relaxed); }

std::unique_ptr<ZFastInflate> ZFastInflate::create(bool zlibHeader) {
  if (!available()) return nullptr;
  return std::unique_ptr<ZFastInflate>(new ZFastInflate(zlibHeader));
}

ZFastInflate::ZFastInflate(bool zlibHeader) : m_zlibHeader(zlibHeader), m_state(new inflate_state) {
  m_pendingHeader.reserve(kLongestHeader);
  reset();
}

ZFastInflate::~ZFastInflate() = default;

void ZFastInflate::reset() {
  m_phase = m_zlibHeader ? Phase::kHeader : Phase::kBody;
  m_headerLength = 0;
  m_trailerLeft = 4;
  m_byteHeldBack = false;
  m_atBlockStart = true;
  m_lastBlock = false;
  m_pendingHeader.clear();
  m_pendingTaken = 0;
#if CALYRA_HAVE_ISAL
  isal_inflate_init(m_state.get());
  m_state->crc_flag = ISAL_DEFLATE;
#endif
}

int ZFastInflate::step(const uint8_t** input, uint32_t* inputLength, uint8_t** output, uint32_t* outputSpace) {
  const uint32_t inputBefore = *inputLength;
  const uint32_t spaceBefore = *outputSpace;
  const int code = run(input, inputLength, output, outputSpace);
  // As zlib: a step that took nothing and made nothing made no progress.
  if (code == Z_OK && inputBefore == *inputLength && spaceBefore == *outputSpace) return Z_BUF_ERROR;
  return code;
}

int ZFastInflate::run(const uint8_t** input, uint32_t* inputLength, uint8_t** output, uint32_t* outputSpace) {
  if (m_phase == Phase::kHeader) {
    while (m_headerLength < 2 && *inputLength > 0) {
      m_header[m_headerLength++] = **input;
      ++*input;
      --*inputLength;
    }
    if (m_headerLength < 2) return Z_OK;
    if (!plainHeader(m_header)) return kHandOver;
    m_phase = Phase::kBody;
  }
  if (m_phase == Phase::kBody) {
    if (const int code = runBody(input, inputLength, output, outputSpace); code != Z_OK) return code;
  }
  if (m_phase == Phase::kTrailer) {
    const uint32_t taken = std::min(m_trailerLeft, *inputLength);
    *input += taken;
    *inputLength -= taken;
    m_trailerLeft -= taken;
    if (m_trailerLeft == 0) m_phase = Phase::kEnded;
  }
  switch (m_phase) {
    case Phase::kEnded: return Z_STREAM_END;
    case Phase::kFailed: return Z_DATA_ERROR;
    default: return Z_OK;
  }
}

#if CALYRA_HAVE_ISAL
int ZFastInflate::runBody(const uint8_t** input, uint32_t* inputLength, uint8_t** output, uint32_t* outputSpace) {
  const uint8_t* const stepStart = *input;
  // The byte held back last time is ISA-L's already.
  if (m_byteHeldBack && *inputLength > 0) {
    ++*input;
    --*inputLength;
  }
  m_byteHeldBack = false;
  for (;;) {
    if (m_atBlockStart) {
      const Start started = startBlock(input, inputLength);
      if (started == Start::kBad) {
        m_phase = Phase::kFailed;
        return Z_DATA_ERROR;
      }
      if (started == Start::kWaiting) return Z_OK;
    }
    // Without room only a sync flush's empty stored block can go on.
    const bool needsNoRoom =
        m_blockHeader.type() == ZDeflateBlockHeader::Type::kStored && m_blockHeader.storedLength() == 0;
    if (*outputSpace == 0 && !needsNoRoom) break;
    if (m_pendingTaken < m_pendingHeader.size()) {
      const uint8_t* pending = m_pendingHeader.data() + m_pendingTaken;
      auto pendingLeft = static_cast<uint32_t>(m_pendingHeader.size() - m_pendingTaken);
      if (!decode(&pending, &pendingLeft, output, outputSpace)) {
        m_phase = Phase::kFailed;
        return Z_DATA_ERROR;
      }
      m_pendingTaken = m_pendingHeader.size() - pendingLeft;
      if (pendingLeft > 0) break;
      m_pendingHeader.clear();
      m_pendingTaken = 0;
    }
    if (m_state->block_state != ISAL_BLOCK_FINISH && !decode(input, inputLength, output, outputSpace)) {
      m_phase = Phase::kFailed;
      return Z_DATA_ERROR;
    }
    if (m_state->block_state == ISAL_BLOCK_FINISH) {
      endBlock(input, inputLength, stepStart);
      if (m_phase != Phase::kBody) return Z_OK;
      continue;
    }
    if (*inputLength == 0 || *outputSpace == 0) break;
  }
  if (*outputSpace == 0 && *inputLength == 0 && *input > stepStart && holdsMore()) {
    --*input;
    ++*inputLength;
    m_byteHeldBack = true;
  }
  return Z_OK;
}

ZFastInflate::Start ZFastInflate::startBlock(const uint8_t** input, uint32_t* inputLength) {
  inflate_state& state = *m_state;
  const size_t pendingLength = m_pendingHeader.size() - m_pendingTaken;
  ZDeflateBits bits(state.read_in, static_cast<uint32_t>(std::max(state.read_in_length, 0)),
                    m_pendingHeader.data() + m_pendingTaken, pendingLength, *input, *inputLength);
  switch (m_blockHeader.check(bits)) {
    case ZDeflateBlockHeader::Verdict::kInvalid: return Start::kBad;
    case ZDeflateBlockHeader::Verdict::kNeedMore:
      // As zlib, all the input is taken; the header is judged when it is whole.
      m_pendingHeader.erase(m_pendingHeader.begin(),
                            m_pendingHeader.begin() + static_cast<std::ptrdiff_t>(m_pendingTaken));
      m_pendingTaken = 0;
      m_pendingHeader.insert(m_pendingHeader.end(), *input, *input + *inputLength);
      *input += *inputLength;
      *inputLength = 0;
      return Start::kWaiting;
    case ZDeflateBlockHeader::Verdict::kValid: break;
  }
  m_lastBlock = m_blockHeader.last();
  // The header's first bit says whether the block is the last: set, igzip
  // stops at the block's end.
  if (state.read_in_length > 0) {
    state.read_in |= 1;
  } else if (pendingLength > 0) {
    m_pendingHeader[m_pendingTaken] |= 1;
  } else {
    state.read_in = **input | 1u;
    state.read_in_length = 8;
    ++*input;
    --*inputLength;
  }
  m_atBlockStart = false;
  return Start::kStarted;
}

bool ZFastInflate::decode(const uint8_t** input, uint32_t* inputLength, uint8_t** output, uint32_t* outputSpace) {
  inflate_state& state = *m_state;
  trimHistory(*outputSpace);
  const int32_t processedBefore = state.tmp_out_processed;
  const uint32_t spaceBefore = *outputSpace;
  // ISA-L only reads its input, whatever its cursor's type says.
  state.next_in = const_cast<uint8_t*>(*input);
  state.avail_in = *inputLength;
  state.next_out = *output;
  state.avail_out = *outputSpace;
  const int code = isal_inflate(&state);
  *input = state.next_in;
  *inputLength = state.avail_in;
  *output = state.next_out;
  *outputSpace = state.avail_out;
  if (code < 0) return false;
  if (state.block_state == ISAL_BLOCK_FINISH) keepHistory(spaceBefore - *outputSpace, processedBefore, *output);
  return true;
}

// igzip keeps the history in its own buffer and brings it up to date as a
// call ends, unless the stream has ended, as it seems to at a block told to
// be the last. The call's output came through that buffer first and then,
// once the buffer was full, straight into the room: those last bytes are
// added to the buffer here, with the history before them.
void ZFastInflate::keepHistory(uint32_t made, int32_t processedBefore, const uint8_t* outputEnd) {
  inflate_state& state = *m_state;
  const int32_t throughBuffer = state.tmp_out_processed - processedBefore;
  const auto direct = static_cast<int32_t>(made) - throughBuffer;
  if (direct <= 0) return;
  uint8_t* const buffer = state.tmp_out_buffer;
  if (direct >= kHistory) {
    std::memcpy(buffer, outputEnd - kHistory, kHistory);
    state.tmp_out_processed = kHistory;
  } else {
    const int32_t kept = std::min(kHistory - direct, state.tmp_out_processed);
    std::memmove(buffer, buffer + state.tmp_out_processed - kept, kept);
    std::memcpy(buffer + kept, outputEnd - direct, direct);
    state.tmp_out_processed = kept + direct;
  }
  state.tmp_out_valid = state.tmp_out_processed;
}

// igzip decodes into its buffer, after the history there, until the buffer
// is full, and then straight into the room, referring back into what it made
// there: that takes 32 KiB made in the call before, so the buffer must then
// hold no more history than that. Blocks that end before filling it leave
// their bytes there, and the history is cut back only when a call may fill
// it, not at every small block.
void ZFastInflate::trimHistory(uint32_t space) {
  inflate_state& state = *m_state;
  const int32_t held = state.tmp_out_valid;
  if (held <= kHistory || state.tmp_out_processed != held) return;
  if (space < static_cast<uint32_t>(2 * kHistory - held)) return;
  std::memmove(state.tmp_out_buffer, state.tmp_out_buffer + held - kHistory, kHistory);
  state.tmp_out_valid = state.tmp_out_processed = kHistory;
}

void ZFastInflate::endBlock(const uint8_t** input, uint32_t* inputLength, const uint8_t* stepStart) {
  inflate_state& state = *m_state;
  if (!m_lastBlock) {
    state.block_state = ISAL_BLOCK_NEW_HDR;
    state.bfinal = 0;
    m_atBlockStart = true;
    return;
  }
  m_phase = m_zlibHeader ? Phase::kTrailer : Phase::kEnded;
  // ISA-L reads ahead into its bit buffer: the whole bytes still there after
  // the last block are the trailer's, and any beyond it go back to the
  // caller, as far as this call took them.
  const auto held = static_cast<uint32_t>(std::max(state.read_in_length, 0) / 8);
  const uint32_t trailer = m_zlibHeader ? std::min(held, m_trailerLeft) : 0;
  m_trailerLeft -= trailer;
  const uint32_t back = std::min(held - trailer, static_cast<uint32_t>(*input - stepStart));
  *input -= back;
  *inputLength += back;
  state.read_in = 0;
  state.read_in_length = 0;
}

bool ZFastInflate::holdsMore() const {
  const inflate_state& state = *m_state;
  return state.tmp_out_valid > state.tmp_out_processed || state.copy_overflow_length > 0 ||
         state.write_overflow_len > 0 || state.write_overflow_lits > 0 || state.read_in_length >= 8 ||
         state.tmp_in_size > 0 || m_pendingTaken < m_pendingHeader.size();
}
#else
bool ZFastInflate::holdsMore() const { return false; }

int ZFastInflate::runBody(const uint8_t**, uint32_t*, uint8_t**, uint32_t*) {
  m_phase = Phase::kFailed;
  return Z_DATA_ERROR;
}
#endif
