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

ZFastInflate::ZFastInflate(bool zlibHeader) : m_zlibHeader(zlibHeader), m_state(new inflate_state) { reset(); }

ZFastInflate::~ZFastInflate() = default;

void ZFastInflate::reset() {
  m_phase = m_zlibHeader ? Phase::kHeader : Phase::kBody;
  m_headerLength = 0;
  m_trailerLeft = 4;
  m_byteHeldBack = false;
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
  inflate_state& state = *m_state;
  // The byte held back last time is ISA-L's already.
  uint32_t skipped = 0;
  if (m_byteHeldBack && *inputLength > 0) {
    ++*input;
    --*inputLength;
    skipped = 1;
  }
  m_byteHeldBack = false;
  const uint8_t* const before = *input;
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
  if (code != ISAL_DECOMP_OK) {
    m_phase = Phase::kFailed;
    return Z_DATA_ERROR;
  }
  if (state.block_state != ISAL_BLOCK_FINISH) {
    if (*outputSpace == 0 && *inputLength == 0 && *input - before + skipped > 0 && holdsMore()) {
      --*input;
      ++*inputLength;
      m_byteHeldBack = true;
    }
    return Z_OK;
  }
  m_phase = m_zlibHeader ? Phase::kTrailer : Phase::kEnded;
  // ISA-L reads ahead into its bit buffer: the whole bytes still there after
  // the last block are the trailer's, and any beyond it go back to the
  // caller, as far as this call took them.
  const auto held = static_cast<uint32_t>(std::max(state.read_in_length, 0) / 8);
  const uint32_t trailer = m_zlibHeader ? std::min(held, m_trailerLeft) : 0;
  m_trailerLeft -= trailer;
  const uint32_t back = std::min(held - trailer, static_cast<uint32_t>(*input - before));
  *input -= back;
  *inputLength += back;
  state.read_in = 0;
  state.read_in_length = 0;
  return Z_OK;
}
bool ZFastInflate::holdsMore() const {
  const inflate_state& state = *m_state;
  return state.tmp_out_valid > state.tmp_out_processed || state.copy_overflow_length > 0 ||
         state.write_overflow_len > 0 || state.write_overflow_lits > 0 || state.read_in_length >= 8 ||
         state.tmp_in_size > 0;
}
#else
bool ZFastInflate::holdsMore() const { return false; }

int ZFastInflate::runBody(const uint8_t**, uint32_t*, uint8_t**, uint32_t*) {
  m_phase = Phase::kFailed;
  return Z_DATA_ERROR;
}
#endif
