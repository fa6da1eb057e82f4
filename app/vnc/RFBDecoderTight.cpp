#include "app/vnc/RFBDecoderTight.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include "app/screen/CYPLayer.h"
#include "app/vnc/RFBNetworkSource.h"
#include "app/vnc/RFBTightFilters.h"
#include "app/vnc/RFBTightJpeg.h"
#include "foundation/ZLogger.h"
#include "graphics2d/ZPixelConversion.h"
#include "network/ZNetworkResults.h"

namespace {

constexpr const char* kTag = "RFBDecoderTight";

constexpr uint8_t kTypeFill = 8;
constexpr uint8_t kTypeJpeg = 9;
constexpr uint8_t kFilterIdFollows = 0x40;
constexpr uint8_t kFilterCopy = 0;
constexpr uint8_t kFilterPalette = 1;
constexpr uint8_t kFilterGradient = 2;
// Rectangles remembered for the overlap check before finish() is forced.
constexpr size_t kMaxInFlight = 1024;

constexpr uint32_t rgba(uint32_t red, uint32_t green, uint32_t blue) {
  return red | green << 8 | blue << 16 | kZOpaqueAlpha;
}

constexpr uint32_t inOrder(uint32_t rgbaWord, bool bgra) { return bgra ? zSwapRedBlue(rgbaWord) : rgbaWord; }

// Inflate chunk for filtered data of `bits` per pixel: the inflated rows and
// their colours fit the staging size together.
constexpr uint32_t chunkBytes(int32_t bits) {
  return static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(bits)} * RFBDecoderTight::kStagingBytes /
                               static_cast<uint32_t>(bits + 32)) &
         ~3u;
}
static_assert(chunkBytes(8) == 81920 && chunkBytes(16) == 136532 && chunkBytes(24) == 175540 &&
              chunkBytes(32) == 204800 && chunkBytes(1) == 12412);

template <class T>
void growTo(std::vector<T>& buffer, uint64_t n) {
  if (buffer.size() >= n) return;
  uint64_t size = std::max<uint64_t>(buffer.size(), 1024);
  while (size < n) size *= 2;
  buffer.resize(size);
}

}  // namespace

// Whole cache lines, shared with no other object.
struct alignas(64) RFBDecoderTight::Lane {
  // The rows libjpeg decodes into when they are not the frame buffer's.
  std::vector<uint8_t> jpegRows;
  // What only the lane's own thread writes, on cache lines of its own: a
  // neighbour's writes there slow every row libjpeg decodes.
  alignas(64) RFBTightJpeg jpeg;
};

struct RFBDecoderTight::InlineLane : RFBDecoderTight::Lane {
  // Inflated rows, their colours and the gradient's previous row.
  std::vector<uint8_t> inflated;
  std::vector<uint32_t> colours;
  std::vector<uint32_t> previous;
  // The rectangle being read, before it is drawn or queued.
  alignas(64) Job job;
};

// Jobs for the drawing lanes: JPEG rectangles, queued by the session thread
// alone. The rectangles in flight never overlap, so they may be drawn in any
// order. The session thread takes the next position, waits until its slot is
// free, hands its job over and publishes it; decoders take the published
// jobs in their order and free each slot when done, so jobs may finish in
// any order.
struct RFBDecoderTight::DrawQueue {
  static constexpr uint64_t kSlots = 16;
  struct Slot {
    Job job;
    // Position p is free in its slot while this is p, published at p + 1.
    std::atomic<uint64_t> position{0};
  };
  DrawQueue() {
    for (uint64_t i = 0; i < kSlots; ++i) slots[i].position = i;
  }
  Slot slots[kSlots];
  // Jobs queued so far: the session thread's alone.
  alignas(64) uint64_t queued = 0;
  alignas(64) std::atomic<uint64_t> taken{0};
  alignas(64) std::atomic<uint64_t> completed{0};
  std::atomic<bool> stop{false};
  // Drawing lanes asleep for want of a job, and threads asleep until a job
  // is done.
  std::atomic<int> lanesAsleep{0};
  std::atomic<int> waitersAsleep{0};
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable progress;

  bool published() const {
    const uint64_t next = taken.load();
    return slots[next % kSlots].position.load() == next + 1;
  }
};

namespace {

std::atomic<int> g_defaultJpegLanes{-1};

// How long a side spins on the queue before it sleeps: about the time a
// sleeping thread takes to be woken, so that the rectangles of one update
// pass with no wake-up at all.
constexpr auto kSpin = std::chrono::microseconds(30);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Returns once ready() holds: spinning first, then asleep on `wake`, counted
// in `asleep` while asleep, so that the other side takes the mutex and
// notifies only then.
template <class Ready>
void waitUntil(const Ready& ready, std::atomic<int>& asleep, std::mutex& mutex, std::condition_variable& wake) {
  if (ready()) return;
  const auto deadline = std::chrono::steady_clock::now() + kSpin;
  for (unsigned i = 1;; ++i) {
    relax();
    if (ready()) return;
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= deadline) break;
  }
  std::unique_lock lock(mutex);
  asleep.fetch_add(1);
  wake.wait(lock, ready);
  asleep.fetch_sub(1);
}

void notify(const std::atomic<int>& asleep, std::mutex& mutex, std::condition_variable& wake) {
  if (asleep.load() == 0) return;
  std::lock_guard lock(mutex);
  wake.notify_all();
}

// The CPUs this thread may run on: the lanes inherit them.
unsigned usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

}  // namespace

void RFBDecoderTight::setDefaultJpegLanes(int lanes) { g_defaultJpegLanes = lanes; }

RFBDecoderTight::RFBDecoderTight() : m_inline(std::make_unique<InlineLane>()) {
  const unsigned cores = usableCpus();
  const int chosen = g_defaultJpegLanes.load();
  m_jpegLanes = chosen >= 0   ? std::min(chosen, kMaxJpegLanes)
                : cores > 1 ? static_cast<int>(std::min<unsigned>(kMaxJpegLanes, cores - 1))
                            : 0;
  m_inFlight.reserve(kMaxInFlight);
}

RFBDecoderTight::~RFBDecoderTight() { stopLanes(); }

void RFBDecoderTight::setJpegLanes(int lanes) {
  stopLanes();
  m_jpegLanes = std::clamp(lanes, 0, kMaxJpegLanes);
}

// Each lane's thread starts with its first job: a session that never sees a
// large JPEG rectangle does not pay for its threads.
void RFBDecoderTight::startLanes() {
  if (m_jpegLanes == 0 || !m_lanes.empty()) return;
  for (int i = 0; i < m_jpegLanes; ++i) m_lanes.push_back(std::make_unique<Lane>());
  m_drawQueue = std::make_unique<DrawQueue>();
}

void RFBDecoderTight::startDrawingLanes() {
  if (!m_threads.empty()) return;
  for (const std::unique_ptr<Lane>& lane : m_lanes) m_threads.emplace_back([this, raw = lane.get()] { drawWorker(raw); });
}

void RFBDecoderTight::stopLanes() {
  // The drawing lanes stop once the queue is empty.
  if (m_drawQueue) {
    {
      std::lock_guard lock(m_drawQueue->mutex);
      m_drawQueue->stop = true;
    }
    m_drawQueue->wake.notify_all();
  }
  for (std::thread& thread : m_threads) thread.join();
  m_threads.clear();
  m_lanes.clear();
  m_drawQueue.reset();
  m_inFlight.clear();
}

void RFBDecoderTight::drawWorker(Lane* lane) {
  DrawQueue& queue = *m_drawQueue;
  for (;;) {
    waitUntil([&] { return queue.published() || queue.stop.load(); }, queue.lanesAsleep, queue.mutex, queue.wake);
    // Jobs queued before a stop are still drawn: they were read off the wire.
    if (!runQueued(*lane) && queue.stop.load() && !queue.published()) return;
  }
}

bool RFBDecoderTight::runQueued(Lane& lane) {
  DrawQueue& queue = *m_drawQueue;
  uint64_t next = queue.taken.load();
  do {
    if (queue.slots[next % DrawQueue::kSlots].position.load() != next + 1) return false;
  } while (!queue.taken.compare_exchange_weak(next, next + 1));
  DrawQueue::Slot& slot = queue.slots[next % DrawQueue::kSlots];
  if (const int32_t result = runJpeg(lane, slot.job); result < 0) keepFailure(result);
  slot.position.store(next + DrawQueue::kSlots);
  queue.completed.fetch_add(1);
  notify(queue.waitersAsleep, queue.mutex, queue.progress);
  return true;
}

namespace {

// The fields a queued job uses but its data buffer: only JPEG rectangles
// are queued, and the queue marks them dirty itself.
void copyAllButData(const RFBDecoderTight::Job& from, RFBDecoderTight::Job& to) {
  to.kind = from.kind;
  to.rect = from.rect;
  to.dataLength = from.dataLength;
  to.bgra = from.bgra;
}

}  // namespace

void RFBDecoderTight::publish(Job& job) {
  startDrawingLanes();
  m_inFlight.push_back(job.rect);
  DrawQueue& queue = *m_drawQueue;
  const uint64_t position = queue.queued++;
  DrawQueue::Slot& slot = queue.slots[position % DrawQueue::kSlots];
  // A full queue: the session thread draws the oldest jobs rather than sit
  // idle until a slot is free.
  while (slot.position.load() != position && runQueued(*m_inline)) {
  }
  waitUntil([&] { return slot.position.load() == position; }, queue.waitersAsleep, queue.mutex, queue.progress);
  Job& queued = slot.job;
  copyAllButData(job, queued);
  // The buffers change places: neither side copies the data or allocates.
  queued.data.swap(job.data);
  queued.markDirty = true;
  slot.position.store(position + 1);
  notify(queue.lanesAsleep, queue.mutex, queue.wake);
}

void RFBDecoderTight::keepFailure(int32_t failure) {
  int32_t none = 0;
  m_laneFailure.compare_exchange_strong(none, failure);
}

int32_t RFBDecoderTight::takeLaneFailure() {
  if (m_laneFailure.load(std::memory_order_relaxed) == 0) return 0;
  return m_laneFailure.exchange(0);
}

int32_t RFBDecoderTight::finish() {
  if (m_drawQueue) {
    // The session thread draws what no drawing lane has taken yet.
    DrawQueue& queue = *m_drawQueue;
    while (runQueued(*m_inline)) {
    }
    waitUntil([&] { return queue.completed.load() == queue.queued; }, queue.waitersAsleep, queue.mutex, queue.progress);
  }
  m_inFlight.clear();
  return takeLaneFailure();
}

namespace {

bool overlaps(const ZIntRect& a, const ZIntRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

void RFBDecoderTight::waitForOverlap(const ZIntRect& rect) {
  if (m_inFlight.empty()) return;
  bool wait = m_inFlight.size() >= kMaxInFlight;
  for (size_t i = 0; !wait && i < m_inFlight.size(); ++i) wait = overlaps(m_inFlight[i], rect);
  if (!wait) return;
  // The failure, if any, stays for the next decode to answer.
  if (const int32_t failure = finish(); failure < 0) keepFailure(failure);
}

bool RFBDecoderTight::drawsOnLane(const Job& job) const {
  return !m_lanes.empty() && job.kind == Job::Kind::kJpeg &&
         static_cast<int64_t>(job.rect.width) * job.rect.height > kInlinePixels;
}

void RFBDecoderTight::submit() {
  Job& job = m_inline->job;
  waitForOverlap(job.rect);
  if (drawsOnLane(job)) {
    publish(job);
    return;
  }
  const int32_t result = job.kind == Job::Kind::kJpeg ? runJpeg(*m_inline, job) : runBasic(*m_inline);
  if (result < 0) keepFailure(result);
}

RFBDecoderTight::TPixel RFBDecoderTight::setPixelFormat(const RFBPixelFormat& format) {
  TPixel tpixel;
  const auto maximum = [](const uint8_t* p) { return p[0] << 8 | p[1]; };
  if (format.depth == 24 && maximum(format.redMax) == 255 && maximum(format.greenMax) == 255 &&
      maximum(format.blueMax) == 255) {
    tpixel.bits = 24;
    tpixel.bytes = 3;
  } else if (format.bitsPerPixel == 8) {
    tpixel.bits = 8;
    tpixel.bytes = 1;
  } else if (format.bitsPerPixel == 16) {
    tpixel.bits = 16;
    tpixel.bytes = 2;
    tpixel.is555 = m_frameBuffer && m_frameBuffer->pixelFormat() == kZBitmapFormatRGB555;
  }
  return tpixel;
}

int32_t RFBDecoderTight::readCompactLength(uint32_t* length) {
  uint8_t byte = 0;
  int32_t result = m_source->readExactly(&byte, 1);
  if (result != 0) return result;
  uint32_t value = byte & 0x7F;
  if (byte & 0x80) {
    if ((result = m_source->readExactly(&byte, 1)) != 0) return result;
    value |= uint32_t{byte & 0x7Fu} << 7;
    if (byte & 0x80) {
      if ((result = m_source->readExactly(&byte, 1)) != 0) return result;
      value |= uint32_t{byte} << 14;
    }
  }
  *length = value;
  return 0;
}

namespace {

uint32_t colourOf(const RFBDecoderTight::TPixel& tpixel, const uint8_t* p) {
  switch (tpixel.bytes) {
    case 1: return zColor8ToRGBA(p[0]);
    case 2: {
      const auto v = static_cast<uint16_t>(p[0] | p[1] << 8);
      return tpixel.is555 ? zWidenRGB555(v) : zWidenRGB565(v);
    }
    default: return rgba(p[0], p[1], p[2]);
  }
}

}  // namespace

int32_t RFBDecoderTight::decode(const ZIntRect& rect, const RFBPixelFormat& format) {
  if (format.bitsPerPixel != 8 && format.bitsPerPixel != 16 && format.bitsPerPixel != 32) return kUnsupported;
  if (!isInside(m_frameBuffer.get(), rect)) return kMalformed;
  if (const int32_t failure = takeLaneFailure(); failure < 0) return failure;
  startLanes();
  const TPixel tpixel = setPixelFormat(format);
  uint8_t control = 0;
  if (const int32_t result = m_source->readExactly(&control, 1); result != 0) return result;
  // Every stream runs on the session thread, so a reset is done at once.
  for (int i = 0; i < kStreamCount; ++i) {
    if (control & (1u << i)) m_streams[i].reset();
  }
  const uint8_t type = control >> 4;
  if (type == kTypeJpeg) return decodeJpeg(rect);
  if (type == kTypeFill) return decodeFill(rect, tpixel);
  if (type > kTypeJpeg) {
    // Nothing says how long such a rectangle is: going on would read its
    // bytes as the next message.
    zLog(kTag, this, 2, "max subencoding.");
    return kBadData;
  }
  return decodeBasic(rect, tpixel, control);
}

int32_t RFBDecoderTight::decodeFill(const ZIntRect& rect, const TPixel& tpixel) {
  uint8_t pixel[4] = {};
  const int32_t result = m_source->readExactly(pixel, static_cast<uint64_t>(tpixel.bytes));
  if (result != 0) return result;
  waitForOverlap(rect);
  const uint32_t colour = colourOf(tpixel, pixel);
  m_frameBuffer->fillRectDirect(&colour, rect);
  countPainted(kPathFill, rect);
  return 0;
}

int32_t RFBDecoderTight::decodeJpeg(const ZIntRect& rect) {
  uint32_t length = 0;
  int32_t result = readCompactLength(&length);
  if (result != 0) return result;
  if (length == 0) {
    zLog(kTag, this, 2, "invalid compact length.");
    return kBadData;
  }
  Job& job = m_inline->job;
  job.kind = Job::Kind::kJpeg;
  job.rect = rect;
  job.markDirty = false;
  job.bgra = m_frameBuffer->pixelFormat() == kZBitmapFormatBGRA32;
  growTo(job.data, length);
  if ((result = m_source->readExactly(job.data.data(), length)) != 0) return result;
  job.dataLength = length;
  submit();
  return takeLaneFailure();
}

int32_t RFBDecoderTight::readPalette(Job& job, uint32_t count) {
  const int32_t result = readBlock(count, static_cast<uint64_t>(job.tpixel.bytes));
  if (result != 0) return result;
  const uint8_t* p = m_source->inputBuffer();
  for (uint32_t i = 0; i < count; ++i, p += job.tpixel.bytes) job.palette[i] = inOrder(colourOf(job.tpixel, p), job.bgra);
  // An index past the palette shows black, never an earlier rectangle's colour.
  std::fill(job.palette + count, job.palette + 256, kZOpaqueAlpha);
  job.paletteCount = count;
  return 0;
}

int32_t RFBDecoderTight::decodeBasic(const ZIntRect& rect, const TPixel& tpixel, uint8_t control) {
  const int stream = (control >> 4) & 3;
  Job& job = m_inline->job;
  job.kind = Job::Kind::kBasic;
  job.rect = rect;
  job.tpixel = tpixel;
  job.stream = stream;
  job.filter = Filter::kCopy;
  job.paletteCount = 0;
  job.dataBits = tpixel.bits;
  job.markDirty = false;
  job.bgra = m_frameBuffer->pixelFormat() == kZBitmapFormatBGRA32;
  int32_t result = 0;
  if (control & kFilterIdFollows) {
    uint8_t filter = 0;
    if ((result = m_source->readExactly(&filter, 1)) != 0) return result;
    switch (filter) {
      case kFilterCopy: break;
      case kFilterPalette: {
        uint8_t last = 0;
        if ((result = m_source->readExactly(&last, 1)) != 0) return result;
        // The byte is the count less one: 255 stands for a full palette of 256.
        const uint32_t count = uint32_t{last} + 1;
        if (count < 2) {
          zLog(kTag, this, 2, "palette color count < 1.");
          return kBadData;
        }
        if ((result = readPalette(job, count)) != 0) return result;
        job.filter = Filter::kPalette;
        job.dataBits = count == 2 ? 1 : 8;
        break;
      }
      case kFilterGradient:
        // 8- and 32-bit TPIXELs have no gradient form; their data is taken as is.
        if (tpixel.bits == 24 || tpixel.bits == 16) job.filter = Filter::kGradient;
        break;
      default: zLog(kTag, this, 2, "(tight) unknown filterId received."); return kBadData;
    }
  }
  const uint64_t rowBytes = (static_cast<uint64_t>(job.dataBits) * static_cast<uint64_t>(rect.width) + 7) / 8;
  const uint64_t dataBytes = rowBytes * static_cast<uint64_t>(rect.height);
  if (dataBytes < kMinimumToCompress) {
    growTo(job.data, std::max<uint64_t>(dataBytes, 1));
    if ((result = m_source->readExactly(job.data.data(), dataBytes)) != 0) return result;
    job.dataLength = static_cast<uint32_t>(dataBytes);
  } else {
    uint32_t length = 0;
    if ((result = readCompactLength(&length)) != 0) return result;
    if (length < 1) {
      zLog(kTag, this, 2, "invalid compact length.");
      return kBadData;
    }
    growTo(job.data, length);
    if ((result = m_source->readExactly(job.data.data(), length)) != 0) return result;
    job.dataLength = length;
  }
  submit();
  return takeLaneFailure();
}

void RFBDecoderTight::drawRows(const Job& job, const uint32_t* colours, int64_t y, int64_t rows, int path) {
  if (rows <= 0) return;
  const ZIntRect band{job.rect.x, job.rect.y + y, job.rect.width, rows};
  if (job.bgra)
    m_frameBuffer->copyPixels32(colours, band);
  else
    m_frameBuffer->drawPixels32(colours, band);
  markDrawn(job, band, path);
}

void RFBDecoderTight::markDrawn(const Job& job, const ZIntRect& band, int path) {
  countPainted(path, band);
  if (path == kPathPalette && job.paletteCount == 256) countPainted(kPathPalette256, band);
  if (job.markDirty && m_frameBuffer) {
    CYPLayerLock lock(*m_frameBuffer);
    m_frameBuffer->addDirtyRect(band);
  }
}

void RFBDecoderTight::markWritten(const Job& job, int64_t rows) {
  if (rows <= 0 || !m_frameBuffer) return;
  CYPLayerLock lock(*m_frameBuffer);
  m_frameBuffer->addDirtyRect({job.rect.x, job.rect.y, job.rect.width, std::min<int64_t>(rows, job.rect.height)});
}

namespace {

// libjpeg writing straight into the frame buffer holds its mutex for the
// whole decode of the rows, and JPEG rectangles decoded side by side would
// wait for each other there: one from the queue decodes into its lane's rows
// and holds the mutex only to copy them. (Filtering is quick enough to stay
// in place.)
bool decodesBesideOthers(const RFBDecoderTight::Job& job) { return job.markDirty; }

int pathOf(RFBDecoderTight::Filter filter) {
  switch (filter) {
    case RFBDecoderTight::Filter::kPalette: return RFBDecoderTight::kPathPalette;
    case RFBDecoderTight::Filter::kGradient: return RFBDecoderTight::kPathGradient;
    default: return RFBDecoderTight::kPathCopy;
  }
}

}  // namespace

int32_t RFBDecoderTight::runBasic(InlineLane& lane) {
  const Job& job = lane.job;
  const int64_t width = job.rect.width;
  const int64_t height = job.rect.height;
  const uint64_t rowBytes = (static_cast<uint64_t>(job.dataBits) * static_cast<uint64_t>(width) + 7) / 8;
  if (job.filter == Filter::kGradient) {
    growTo(lane.previous, static_cast<uint64_t>(width));
    std::fill(lane.previous.begin(), lane.previous.begin() + width, 0u);
  }
  const auto filterRows = [&](const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows) {
    switch (job.filter) {
      case Filter::kPalette: paletteFilter(job, in, out, outStride, rows, width); break;
      case Filter::kGradient:
        if (job.tpixel.bits == 24)
          gradientFilter24(lane.previous.data(), in, out, outStride, rows, width, job.bgra);
        else if (job.tpixel.is555)
          gradientFilter555(lane.previous.data(), in, out, outStride, rows, width, job.bgra);
        else
          gradientFilter565(lane.previous.data(), in, out, outStride, rows, width, job.bgra);
        break;
      case Filter::kCopy:
        switch (job.tpixel.bits) {
          case 8: copyFilter8(in, out, outStride, rows, width, job.bgra); break;
          case 16: copyFilter16(in, out, outStride, rows, width, job.tpixel.is555, job.bgra); break;
          case 24: copyFilter24(in, out, outStride, rows, width, job.bgra); break;
          default: copyFilter32(in, out, outStride, rows, width, job.bgra); break;
        }
        break;
    }
  };
  const int path = pathOf(job.filter);
  // Rows filtered straight into the frame buffer where it stores the
  // filters' words as they are, else through the lane's colours.
  const auto paintRows = [&](const uint8_t* in, int64_t y, int64_t rows) {
    if (rows <= 0) return;
    const ZIntRect band{job.rect.x, job.rect.y + y, width, rows};
    if (job.bgra) {
      bool painted = false;
      {
        const RFBTightFrameRows frame(*m_frameBuffer, band);
        if (frame) {
          filterRows(in, frame.row(0), frame.rowWords(), rows);
          painted = true;
        }
      }
      if (painted) {
        markDrawn(job, band, path);
        return;
      }
    }
    growTo(lane.colours, static_cast<uint64_t>(width * rows));
    filterRows(in, lane.colours.data(), width, rows);
    drawRows(job, lane.colours.data(), y, rows, path);
  };
  if (rowBytes * static_cast<uint64_t>(height) < kMinimumToCompress) {
    paintRows(job.data.data(), 0, height);
    return 0;
  }
  RFBZlibStream& stream = m_streams[job.stream];
  const uint32_t chunk = chunkBytes(job.dataBits);
  if (rowBytes > chunk) {
    zLog(kTag, this, 2, "wrong number of scan lines, processed = %d, rect height = %d.", 0,
         static_cast<int>(height));
    return kBadData;
  }
  growTo(lane.inflated, chunk);
  growTo(lane.colours, (kStagingBytes - chunk) / 4);
  const uint8_t* input = job.data.data();
  uint32_t left = job.dataLength;
  uint64_t leftover = 0;
  int64_t drawn = 0;
  bool tooMany = false;
  for (;;) {
    uint8_t* to = lane.inflated.data() + leftover;
    auto space = static_cast<uint32_t>(chunk - leftover);
    const int32_t result = stream.stepToEnd(&input, &left, &to, &space);
    if (result == kZResultZLibNoProgress) break;
    if (result != 0 && result != kZResultEndOfStream) {
      markWritten(job, drawn);
      return kZLibFailed;
    }
    const uint64_t filled = chunk - space;
    int64_t rows = static_cast<int64_t>(filled / rowBytes);
    if (rows > height - drawn) {
      rows = height - drawn;
      tooMany = true;
    }
    paintRows(lane.inflated.data(), drawn, rows);
    leftover = filled - static_cast<uint64_t>(rows) * rowBytes;
    if (leftover) std::memmove(lane.inflated.data(), lane.inflated.data() + rows * rowBytes, leftover);
    drawn += rows;
    // Data past the last row means the rectangle was not what it said:
    // stop rather than inflate whatever else the stream would give.
    if (tooMany || (drawn == height && leftover)) {
      tooMany = true;
      break;
    }
    if (space != 0 || result == kZResultEndOfStream) break;
  }
  if (drawn != height || tooMany) {
    zLog(kTag, this, 2, "wrong number of scan lines, processed = %d, rect height = %d.",
         static_cast<int>(drawn + (tooMany ? 1 : 0)), static_cast<int>(height));
    markWritten(job, drawn);
    return kBadData;
  }
  return 0;
}

int32_t RFBDecoderTight::runJpeg(Lane& lane, Job& job) {
  // Batches of rows straight into the frame buffer when it stores them as
  // they come and libjpeg is sure to finish them, else into the lane's rows,
  // drawn after.
  struct Rows final : RFBTightJpeg::Target {
    Rows(RFBDecoderTight& decoder, Lane& lane, const Job& job) : decoder(decoder), lane(lane), job(job) {}
    int64_t open(int64_t y, int64_t count, bool final, JSAMPROW* rows) override {
      const int64_t width = job.rect.width;
      if (final && job.bgra && !decodesBesideOthers(job)) {
        frame.emplace(*decoder.m_frameBuffer, ZIntRect{job.rect.x, job.rect.y + y, width, count});
        if (*frame) {
          for (int64_t r = 0; r < count; ++r) rows[r] = reinterpret_cast<JSAMPROW>(frame->row(r));
          written = y + count;
          return count;
        }
        frame.reset();
      }
      for (int64_t r = 0; r < count; ++r) rows[r] = lane.jpegRows.data() + r * width * 4;
      return count;
    }
    void close(int64_t y, int64_t kept) override {
      shown = y + kept;
      if (!frame) {
        decoder.drawRows(job, reinterpret_cast<const uint32_t*>(lane.jpegRows.data()), y, kept, kPathJpeg);
        written = shown;
        return;
      }
      frame.reset();
      if (kept > 0) decoder.markDrawn(job, {job.rect.x, job.rect.y + y, job.rect.width, kept}, kPathJpeg);
    }
    void abandon(int64_t, int64_t) override { frame.reset(); }
    RFBDecoderTight& decoder;
    Lane& lane;
    const Job& job;
    std::optional<RFBTightFrameRows> frame;
    // Rows from the top that may have changed in the frame buffer, and those
    // counted as shown.
    int64_t written = 0;
    int64_t shown = 0;
  };
  growTo(lane.jpegRows, static_cast<uint64_t>(job.rect.width) * 4 * RFBTightJpeg::kBatchRows);
  Rows rows(*this, lane, job);
  const int32_t result =
      lane.jpeg.decode(job.data.data(), job.dataLength, job.rect.width, job.rect.height, job.bgra, rows);
  // Rows written to the frame buffer and not marked: on a worker those
  // libjpeg left unfinished, on the session thread all of them after a
  // failure (the engine marks only what decodes).
  if (job.markDirty ? rows.written > rows.shown : result == RFBTightJpeg::kBadData) markWritten(job, rows.written);
  // Data that ends early keeps the rows decoded before its end.
  return result == RFBTightJpeg::kBadData ? kBadData : 0;
}
