// Running a render pass: the load actions, the checks that decide whether a
// draw runs, vertex fetch and shading, primitive assembly, and the hand-over
// of the set-up primitives to the raster threads.
//
// Store actions change nothing: the texels stay in memory whatever the
// action, so a DontCare store keeps the contents too. The stencil attachment
// is cleared by its load action and otherwise kept; no draw tests or writes
// stencil.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/ZLogger.h"
#include "platform/Metal/SMCommands.h"
#include "platform/Metal/SMRasteriser.h"
#include "platform/Metal/SMRasteriserThreads.h"
#include "platform/Metal/SMSetupCache.h"
#include "platform/Metal/SMSettings.h"

namespace {

constexpr char kLogTag[] = "Metal";
// Primitives set up before the raster threads draw them, so a pass holds a
// bounded amount of memory however many primitives its draws make.
constexpr size_t kBatchPrimitives = 4096;
// Primitives whose vertices are shaded at a time.
constexpr int64_t kPrimitiveChunk = 1024;
// Draws of up to this many primitives over a range of up to this many
// vertices may take their set-up from an earlier pass's (SMSetupCache.h):
// comparing their inputs costs far less than shading and setting them up.
constexpr int64_t kCachedPrimitives = 8;
constexpr uint64_t kCachedVertices = 16;

// --- Load actions

bool isColorFormat(MTLPixelFormat format) {
  return format == MTLPixelFormat::R8Unorm || format == MTLPixelFormat::RG8Unorm ||
         format == MTLPixelFormat::RGBA8Unorm || format == MTLPixelFormat::BGRA8Unorm;
}

// Every whole `Word` of the texture's bytes set to the one at `pixel`. Stored
// word by word, not copied on from the part already filled: such a copy reads
// back as many bytes as it writes, and a cleared drawable is far larger than
// the caches.
template <class Word>
void fillWords(MTLTexture* texture, const uint8_t* pixel) {
  uint8_t* texels = texture->texels();
  const int64_t total = texture->bytesPerRow() * texture->height() / int64_t{sizeof(Word)} * int64_t{sizeof(Word)};
  Word word;
  std::memcpy(&word, pixel, sizeof word);
  for (int64_t at = 0; at < total; at += int64_t{sizeof word}) std::memcpy(texels + at, &word, sizeof word);
}

// Texels are 1, 2 or 4 bytes.
void fillTexels(MTLTexture* texture, const uint8_t* pixel, int64_t pixelBytes) {
  switch (pixelBytes) {
    case 1: return fillWords<uint8_t>(texture, pixel);
    case 2: return fillWords<uint16_t>(texture, pixel);
    case 4: return fillWords<uint32_t>(texture, pixel);
    default: return;
  }
}

void runLoadActions(const MTLRenderPassDescriptor& d) {
  MTLTexture* color = d.colorAttachment0.texture.get();
  if (color && d.colorAttachment0.loadAction == MTLLoadAction::Clear && isColorFormat(color->pixelFormat())) {
    const MTLClearColor& c = d.colorAttachment0.clearColor;
    const uint8_t rgba[4] = {smUnorm8(c.red), smUnorm8(c.green), smUnorm8(c.blue), smUnorm8(c.alpha)};
    uint8_t pixel[4] = {};
    smWriteColor(color->pixelFormat(), pixel, rgba);
    fillTexels(color, pixel, mtlBytesPerPixel(color->pixelFormat()));
  }
  MTLTexture* depth = d.depthAttachment.texture.get();
  if (depth && d.depthAttachment.loadAction == MTLLoadAction::Clear &&
      depth->pixelFormat() == MTLPixelFormat::Depth32Float) {
    const float value = static_cast<float>(d.depthAttachment.clearDepth);
    uint8_t pixel[4];
    std::memcpy(pixel, &value, 4);
    fillTexels(depth, pixel, 4);
  }
  MTLTexture* stencil = d.stencilAttachment.texture.get();
  if (stencil && d.stencilAttachment.loadAction == MTLLoadAction::Clear &&
      stencil->pixelFormat() == MTLPixelFormat::Stencil8) {
    const auto value = static_cast<uint8_t>(d.stencilAttachment.clearStencil);
    fillTexels(stencil, &value, 1);
  }
}

// The colour and depth attachments draws write; the render area is the
// smallest of them.
SMRasterTarget targetOf(const MTLRenderPassDescriptor& d) {
  SMRasterTarget target;
  bool any = false;
  auto include = [&](MTLTexture* texture) {
    target.width = any ? std::min(target.width, texture->width()) : texture->width();
    target.height = any ? std::min(target.height, texture->height()) : texture->height();
    any = true;
  };
  if (MTLTexture* color = d.colorAttachment0.texture.get(); color && isColorFormat(color->pixelFormat())) {
    target.color = color->texels();
    target.colorBytesPerRow = color->bytesPerRow();
    target.colorFormat = color->pixelFormat();
    include(color);
  }
  if (MTLTexture* depth = d.depthAttachment.texture.get();
      depth && depth->pixelFormat() == MTLPixelFormat::Depth32Float) {
    target.depth = depth->texels();
    target.depthBytesPerRow = depth->bytesPerRow();
    include(depth);
  }
  return target;
}

// --- Checking a draw

int64_t primitiveCount(MTLPrimitiveType type, int64_t count) {
  switch (type) {
    case MTLPrimitiveType::Point: return count;
    case MTLPrimitiveType::Line: return count / 2;
    case MTLPrimitiveType::LineStrip: return count >= 2 ? count - 1 : 0;
    case MTLPrimitiveType::Triangle: return count / 3;
    case MTLPrimitiveType::TriangleStrip: return count >= 3 ? count - 2 : 0;
  }
  return 0;
}

int64_t componentCount(MTLVertexFormat format) {
  switch (format) {
    case MTLVertexFormat::Float: return 1;
    case MTLVertexFormat::Float2: return 2;
    case MTLVertexFormat::Float3: return 3;
    case MTLVertexFormat::Float4: return 4;
    case MTLVertexFormat::Invalid: break;
  }
  return 0;
}

// One attribute the vertex function reads from a buffer: vertex i's
// components start at base + i × stride.
struct AttributeFetch {
  int attribute = 0;
  int components = 0;
  const uint8_t* base = nullptr;
  uint64_t stride = 0;
};

// A recorded draw with the state the pass's changes before it leave.
struct DrawCall {
  const SMDrawState& state;
  MTLPrimitiveType primitive;
  int64_t vertexStart;
  int64_t count;
  bool indexed;
  const MTLBuffer* indexBuffer;
  int64_t indexBufferOffset;
  MTLIndexType indexType;
};

// A draw that passed its checks.
struct CheckedDraw {
  const DrawCall* command = nullptr;
  const MTLRenderPipelineDescriptor* pipeline = nullptr;
  SMVertexFunction vertexBody = nullptr;
  int varyingCount = 0;
  int64_t uniformBytes = kSMUniformBlockBytes;
  AttributeFetch fetches[kSMMaxVertexAttributes];
  int fetchCount = 0;
  int64_t primitives = 0;
};

int64_t indexSize(MTLIndexType type) { return type == MTLIndexType::UInt32 ? 4 : 2; }

uint32_t indexAt(const DrawCall& draw, int64_t position) {
  const uint8_t* bytes = draw.indexBuffer->contents() + draw.indexBufferOffset + position * indexSize(draw.indexType);
  if (draw.indexType == MTLIndexType::UInt32) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
  }
  uint16_t value;
  std::memcpy(&value, bytes, 2);
  return value;
}

// The vertex at position `position` of the draw's vertex sequence.
uint64_t vertexIndexAt(const DrawCall& draw, int64_t position) {
  return draw.indexed ? indexAt(draw, position) : static_cast<uint64_t>(draw.vertexStart + position);
}

bool bindingFits(const SMBufferBinding& binding) { return binding.offset >= 0 && binding.offset <= binding.end(); }

// Null when the draw can run; else why it cannot, for the log.
const char* checkDraw(const DrawCall& draw, CheckedDraw& out) {
  const MTLRenderPipelineState* state = draw.state.pipeline.get();
  if (!state) return "it has no pipeline state";
  const MTLRenderPipelineDescriptor& pipeline = state->descriptor();
  const MTLFunction* vertex = pipeline.vertexFunction.get();
  if (!vertex || vertex->functionType() != MTLFunctionType::Vertex || !vertex->vertexInfo().body)
    return "its pipeline has no vertex function";
  if (draw.count <= 0 || (!draw.indexed && draw.vertexStart < 0)) return "its vertex range is negative or empty";
  out.primitives = primitiveCount(draw.primitive, draw.count);
  if (out.primitives == 0) return "its vertex count makes no primitive";

  // The highest vertex the draw reads.
  uint64_t highest = 0;
  if (draw.indexed) {
    const MTLBuffer* indices = draw.indexBuffer;
    if (!indices) return "it has no index buffer";
    // A shift, not a division: this runs for every draw.
    const int shift = draw.indexType == MTLIndexType::UInt32 ? 2 : 1;
    if (draw.indexBufferOffset < 0 || draw.indexBufferOffset > indices->length() ||
        draw.count > (indices->length() - draw.indexBufferOffset) >> shift)
      return "its indices lie outside the index buffer";
    for (int64_t i = 0; i < draw.count; ++i) highest = std::max<uint64_t>(highest, indexAt(draw, i));
  } else {
    if (draw.vertexStart > INT64_MAX - draw.count) return "its vertices lie outside their buffers";
    highest = static_cast<uint64_t>(draw.vertexStart + draw.count - 1);
  }

  const SMVertexFunctionInfo& info = vertex->vertexInfo();
  out.fetchCount = 0;
  if (pipeline.hasVertexDescriptor) {
    // Attributes the function does not read are not fetched, as on a GPU.
    for (uint32_t reads = info.attributeMask & ((1u << kSMMaxVertexAttributes) - 1); reads != 0; reads &= reads - 1) {
      const int a = std::countr_zero(reads);
      const MTLVertexAttributeDescriptor& attribute = pipeline.vertexDescriptor.attributes[a];
      const int64_t components = componentCount(attribute.format);
      if (components == 0) continue;
      if (attribute.bufferIndex >= static_cast<uint64_t>(kMTLMaxBufferArguments))
        return "an attribute names a buffer index out of range";
      const SMBufferBinding& binding = draw.state.vertexBuffers[attribute.bufferIndex];
      if (!binding.buffer) return "an attribute reads a buffer that is not bound";
      if (!bindingFits(binding)) return "its vertices lie outside their buffers";
      const uint64_t stride = pipeline.vertexDescriptor.layouts[attribute.bufferIndex].stride;
      // Offset + highest index × stride + attribute offset + size ≤ length:
      // every fetch of every vertex of the draw is inside the buffer.
      uint64_t end = 0;
      if (__builtin_mul_overflow(highest, stride, &end) ||
          __builtin_add_overflow(end, static_cast<uint64_t>(binding.offset), &end) ||
          __builtin_add_overflow(end, attribute.offset, &end) ||
          __builtin_add_overflow(end, static_cast<uint64_t>(components * 4), &end) ||
          end > static_cast<uint64_t>(binding.end()))
        return "its vertices lie outside their buffers";
      AttributeFetch& fetch = out.fetches[out.fetchCount++];
      fetch.attribute = a;
      fetch.components = static_cast<int>(components);
      fetch.base = binding.buffer->contents() + binding.offset + attribute.offset;
      fetch.stride = stride;
    }
  }
  for (const SMBufferBinding* uniforms : {&draw.state.vertexBuffers[1], &draw.state.fragmentBuffers[1]})
    if (uniforms->buffer && !bindingFits(*uniforms)) return "its uniform buffer offset lies outside the buffer";
  const MTLViewport& vp = draw.state.viewport;
  for (double value : {vp.originX, vp.originY, vp.width, vp.height, vp.znear, vp.zfar})
    if (!std::isfinite(value)) return "its viewport is not finite";

  out.command = &draw;
  out.pipeline = &pipeline;
  out.vertexBody = info.body;
  out.varyingCount = std::clamp(info.varyingCount, 0, kSMMaxVaryings);
  out.uniformBytes = std::clamp<int64_t>(info.uniformBytes, 0, kSMUniformBlockBytes);
  return nullptr;
}

// A uniform block as the shaders see it: the bytes bound at buffer index 1
// from the binding's offset, zero-filled to the block's size, for a shader
// that reads its first `reads` bytes.
class UniformBlock {
 public:
  // Whether the block holds what the binding shows to such a shader. Nothing
  // writes a buffer while a pass runs, so within a pass the same binding
  // shows the same bytes.
  bool holds(const SMBufferBinding& binding, int64_t reads = kSMUniformBlockBytes) const {
    return m_valid && binding.buffer.get() == m_buffer && binding.offset == m_offset &&
           (!m_buffer || binding.end() == m_end) && reads <= m_readable;
  }

  void fill(const SMBufferBinding& binding, int64_t reads = kSMUniformBlockBytes) {
    m_valid = true;
    m_buffer = binding.buffer.get();
    m_offset = binding.offset;
    m_end = m_buffer ? binding.end() : 0;
    const int64_t length = m_buffer ? std::clamp<int64_t>(m_end - m_offset, 0, kSMUniformBlockBytes) : 0;
    // Bytes in the buffer that cover all the shader reads (or a whole block)
    // are read where they lie: nothing writes the buffer while the pass
    // runs, and the draw list holds it.
    if (length > 0 && (length >= reads || length == kSMUniformBlockBytes)) {
      m_direct = m_buffer->contents() + m_offset;
      m_readable = length;
      return;
    }
    m_direct = nullptr;
    m_readable = kSMUniformBlockBytes;
    if (length > 0) std::memcpy(m_bytes.data(), m_buffer->contents() + m_offset, static_cast<size_t>(length));
    // Only what an earlier fill wrote past these bytes needs clearing.
    if (m_dirty > length) std::memset(m_bytes.data() + length, 0, static_cast<size_t>(m_dirty - length));
    m_dirty = length;
  }

  // A new pass may bind another buffer at the same address.
  void forget() { m_valid = false; }

  const uint8_t* bytes() const { return m_direct ? m_direct : m_bytes.data(); }

 private:
  std::array<uint8_t, kSMUniformBlockBytes> m_bytes{};
  // The whole block where it lies in the bound buffer, or null when the
  // bytes above are the block.
  const uint8_t* m_direct = nullptr;
  // Bytes from the start that may be other than zero.
  int64_t m_dirty = 0;
  // How many bytes of the block a shader may read from bytes().
  int64_t m_readable = 0;
  bool m_valid = false;
  const MTLBuffer* m_buffer = nullptr;
  int64_t m_offset = 0, m_end = 0;
};

// --- The draw's rectangle

// Pixels whose centre lies in [lo, hi), within [0, limit].
void pixelRange(double lo, double hi, int64_t limit, int64_t& first, int64_t& end) {
  const double bound = static_cast<double>(limit);
  first = static_cast<int64_t>(std::clamp(std::ceil(lo - 0.5), 0.0, bound));
  end = static_cast<int64_t>(std::clamp(std::ceil(hi - 0.5), 0.0, bound));
}

// target ∩ viewport ∩ scissor. The viewport bounds pixels the way the x and
// y clip planes of a GPU do: a pixel is drawn when its centre is inside it.
SMPixelRect drawRect(const SMDrawState& state, const SMRasterTarget& target) {
  SMPixelRect rect;
  const MTLViewport& vp = state.viewport;
  pixelRange(std::min(vp.originX, vp.originX + vp.width), std::max(vp.originX, vp.originX + vp.width), target.width,
             rect.x0, rect.x1);
  pixelRange(std::min(vp.originY, vp.originY + vp.height), std::max(vp.originY, vp.originY + vp.height), target.height,
             rect.y0, rect.y1);
  const MTLScissorRect& s = state.scissor;
  auto clipScissor = [](uint64_t origin, uint64_t size, int64_t limit, int64_t& first, int64_t& end) {
    const auto bound = static_cast<uint64_t>(limit);
    const uint64_t from = std::min(origin, bound);
    const uint64_t to = from + std::min(size, bound - from);
    first = std::max(first, static_cast<int64_t>(from));
    end = std::min(end, static_cast<int64_t>(to));
  };
  clipScissor(s.x, s.width, target.width, rect.x0, rect.x1);
  clipScissor(s.y, s.height, target.height, rect.y0, rect.y1);
  return rect;
}

// --- The pass

constexpr SMFloat4 kUnsuppliedAttribute = {0, 0, 0, 1};

SMVertexIn unsuppliedVertex() {
  SMVertexIn in;
  for (SMFloat4& attribute : in.attr) attribute = kUnsuppliedAttribute;
  return in;
}

// What a pass works in, kept from pass to pass on the thread that runs them,
// so steady frames run without allocating. Passes on one thread run one at a
// time: nothing a pass calls runs another.
struct PassScratch {
  // Draws and fragment uniform blocks handed out in order; the first
  // drawsInUse and blocksInUse are the current batch's.
  std::vector<std::unique_ptr<SMRasterDraw>> draws;
  size_t drawsInUse = 0;
  std::vector<std::unique_ptr<UniformBlock>> blocks;
  size_t blocksInUse = 0;
  std::vector<SMRasterPrimitive> primitives;
  std::vector<SMVertexOut> shaded;
  std::vector<SMSetupVertex> prepared;
  // The vertex of each position of the primitives being set up.
  std::vector<uint64_t> indices;
  UniformBlock vertexUniforms;
  // Set-up of earlier passes' small draws, and the inputs of the one being
  // looked up.
  SMSetupCache setupCache;
  std::vector<uint8_t> setupKey;
  // What vertex functions read. Between draws every attribute holds what a
  // component the descriptor does not supply reads as; a draw puts back the
  // attributes it fetched.
  SMVertexIn vertexIn = unsuppliedVertex();
};

// What the scratch keeps after a pass; a pass of many different draws gives
// the rest back.
constexpr size_t kKeptDraws = 1024;
constexpr size_t kKeptBlocks = 256;

class PassRunner {
 public:
  PassRunner(const SMRasterTarget& target, int threads, PassScratch& scratch)
      : m_target(target), m_threads(threads), m_scratch(scratch) {
    m_scratch.drawsInUse = 0;
    m_scratch.blocksInUse = 0;
    m_scratch.primitives.clear();
    m_scratch.vertexUniforms.forget();
  }

  ~PassRunner() {
    if (m_reused) smCounters().setupsReused.fetch_add(m_reused, std::memory_order_relaxed);
    if (m_scratch.draws.size() > kKeptDraws) m_scratch.draws.resize(kKeptDraws);
    if (m_scratch.blocks.size() > kKeptBlocks) m_scratch.blocks.resize(kKeptBlocks);
  }

  // `sameContext`: since the draw before it ran, only vertex-stage state
  // changed, so this draw's pixels may share that draw's context.
  void draw(const CheckedDraw& input, bool sameContext) {
    const bool shared = sameContext && m_lastDrawLive;
    SMRasterDraw& draw = shared ? *m_scratch.draws[m_scratch.drawsInUse - 1] : nextDraw();
    bool newBlock = false;
    if (!shared) {
      makeContext(input, draw);
      if (draw.rect.isEmpty()) {
        --m_scratch.drawsInUse;
        m_lastDrawLive = false;
        return;
      }
      newBlock = bindFragmentUniforms(input.command->state.fragmentBuffers[1], draw);
      smPrepareFastDraw(draw, input.pipeline->fragmentFunction.get());
    }
    const DrawCall& command = *input.command;
    if (!m_scratch.vertexUniforms.holds(command.state.vertexBuffers[1], input.uniformBytes))
      m_scratch.vertexUniforms.fill(command.state.vertexBuffers[1], input.uniformBytes);

    std::vector<SMRasterPrimitive>& primitives = m_scratch.primitives;
    std::vector<SMVertexOut>& shaded = m_scratch.shaded;
    SMVertexIn& in = m_scratch.vertexIn;
    size_t added = 0;
    const size_t place = m_place++;
    const bool cacheable = input.primitives <= kCachedPrimitives && place < SMSetupCache::kPlaces;
    for (int64_t first = 0; first < input.primitives; first += kPrimitiveChunk) {
      const int64_t last = std::min(input.primitives, first + kPrimitiveChunk);
      int64_t positionBegin = 0, positionEnd = 0;
      positionsOf(command.primitive, first, last, positionBegin, positionEnd);
      // The positions' vertices, read once. Each vertex they name is shaded
      // once, as the range of them when it is no longer than the positions
      // (shared corners of indexed quads, any run of vertices), else once
      // per position.
      std::vector<uint64_t>& indices = m_scratch.indices;
      indices.resize(static_cast<size_t>(positionEnd - positionBegin));
      uint64_t lowest = UINT64_MAX, highest = 0;
      for (int64_t position = positionBegin; position < positionEnd; ++position) {
        const uint64_t index = vertexIndexAt(command, position);
        indices[static_cast<size_t>(position - positionBegin)] = index;
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
      }
      const size_t before = primitives.size();
      // Such a draw is one chunk.
      const bool cached = cacheable && highest - lowest < kCachedVertices;
      const uint8_t* uniforms = m_scratch.vertexUniforms.bytes();
      const auto uniformBytes = static_cast<size_t>(input.uniformBytes);
      if (cached) {
        setupKey(input, draw, lowest, highest, m_scratch.setupKey);
        if (const std::vector<SMRasterPrimitive>* stored =
                m_scratch.setupCache.find(place, m_scratch.setupKey, uniforms, uniformBytes)) {
          primitives.insert(primitives.end(), stored->begin(), stored->end());
          for (size_t at = before; at < primitives.size(); ++at) primitives[at].draw = &draw;
          added += stored->size();
          ++m_reused;
          if (primitives.size() >= kBatchPrimitives) flush(true);
          continue;
        }
      }
      const bool byVertex = highest - lowest < static_cast<uint64_t>(positionEnd - positionBegin);
      if (byVertex) {
        shaded.resize(static_cast<size_t>(highest - lowest + 1));
        for (uint64_t index = lowest; index <= highest; ++index) shade(input, index, in, shaded[index - lowest]);
      } else {
        shaded.resize(indices.size());
        for (size_t at = 0; at < indices.size(); ++at) shade(input, indices[at], in, shaded[at]);
      }
      smPrepareVertices(draw, shaded, m_scratch.prepared);
      auto vertex = [&](int64_t position) {
        const size_t at = static_cast<size_t>(position - positionBegin);
        return &m_scratch.prepared[byVertex ? indices[at] - lowest : at];
      };
      for (int64_t p = first; p < last; ++p) {
        switch (command.primitive) {
          case MTLPrimitiveType::Triangle: {
            const SMSetupVertex* const v[3] = {vertex(3 * p), vertex(3 * p + 1), vertex(3 * p + 2)};
            smSetupTriangle(draw, v, primitives);
            break;
          }
          case MTLPrimitiveType::TriangleStrip: {
            // Odd triangles take their first two vertices swapped, so every
            // triangle of a strip turns the same way.
            const bool odd = p % 2 != 0;
            const SMSetupVertex* const v[3] = {vertex(odd ? p + 1 : p), vertex(odd ? p : p + 1), vertex(p + 2)};
            smSetupTriangle(draw, v, primitives);
            break;
          }
          case MTLPrimitiveType::Line: {
            const SMSetupVertex* const v[2] = {vertex(2 * p), vertex(2 * p + 1)};
            smSetupLine(draw, v, primitives);
            break;
          }
          case MTLPrimitiveType::LineStrip: {
            const SMSetupVertex* const v[2] = {vertex(p), vertex(p + 1)};
            smSetupLine(draw, v, primitives);
            break;
          }
          case MTLPrimitiveType::Point: smSetupPoint(draw, *vertex(p), primitives); break;
        }
      }
      if (cached)
        m_scratch.setupCache.store(place, m_scratch.setupKey, uniforms, uniformBytes, primitives.data() + before,
                                   primitives.data() + primitives.size());
      added += primitives.size() - before;
      if (primitives.size() >= kBatchPrimitives) flush(true);
    }
    for (int f = 0; f < input.fetchCount; ++f) in.attr[input.fetches[f].attribute] = kUnsuppliedAttribute;
    // A draw that left nothing to draw (culled, clipped away) gives its
    // place back, so a pass of many such draws holds no memory for them.
    if (added == 0 && !shared) {
      --m_scratch.drawsInUse;
      if (newBlock) --m_scratch.blocksInUse;
      m_lastDrawLive = false;
    } else {
      m_lastDrawLive = true;
    }
  }

  // Draws what is set up. The last draw's state stays while it may still add
  // primitives: it and its uniform block, the last one handed out, move to
  // the front (the objects themselves stay where they are).
  void flush(bool keepLastDraw) {
    if (!m_scratch.primitives.empty()) {
      if (m_threads <= 1) {
        smRasterPrimitives(m_scratch.primitives, SMRowBand{});
      } else {
        // Bands of equal height over the rows the primitives may draw in (a
        // layer drawn smaller covers part of the target), a multiple of the
        // threads in number, so that threads given equal work end together.
        int64_t first = m_target.height, last = 0;
        for (const SMRasterPrimitive& p : m_scratch.primitives) {
          if (p.kind != SMRasterKind::Triangle) {
            first = 0, last = m_target.height;
            break;
          }
          first = std::min(first, p.rowBegin), last = std::max(last, p.rowEnd);
        }
        const int64_t covered = std::max<int64_t>(last - first, 1);
        const int64_t most = std::max<int64_t>(4 * m_threads, smCeilDiv(covered, kSMRasterBandRowsMost));
        const int64_t rows = std::max(kSMRasterBandRows, smCeilDiv(covered, smCeilDiv(most, m_threads) * m_threads));
        const int64_t bands = smCeilDiv(covered, rows);
        std::atomic<int64_t> next{0};
        smRunOnRasterThreads(m_threads, [&](int) {
          for (int64_t band; (band = next.fetch_add(1, std::memory_order_relaxed)) < bands;)
            smRasterPrimitives(m_scratch.primitives, {first + band * rows, first + (band + 1) * rows});
        });
      }
      m_scratch.primitives.clear();
    }
    if (keepLastDraw && m_scratch.drawsInUse > 0) {
      std::swap(m_scratch.draws.front(), m_scratch.draws[m_scratch.drawsInUse - 1]);
      std::swap(m_scratch.blocks.front(), m_scratch.blocks[m_scratch.blocksInUse - 1]);
      m_scratch.drawsInUse = 1;
      m_scratch.blocksInUse = 1;
    } else {
      m_scratch.drawsInUse = 0;
      m_scratch.blocksInUse = 0;
      m_lastDrawLive = false;
    }
  }

 private:
  SMRasterDraw& nextDraw() {
    if (m_scratch.drawsInUse == m_scratch.draws.size()) m_scratch.draws.push_back(std::make_unique<SMRasterDraw>());
    SMRasterDraw& draw = *m_scratch.draws[m_scratch.drawsInUse++];
    draw = SMRasterDraw{};
    return draw;
  }

  // Points the draw at a block holding its fragment uniforms: the last
  // block when it holds them already, else a newly filled one (true).
  bool bindFragmentUniforms(const SMBufferBinding& binding, SMRasterDraw& draw) {
    std::vector<std::unique_ptr<UniformBlock>>& blocks = m_scratch.blocks;
    size_t& inUse = m_scratch.blocksInUse;
    if (inUse > 0 && blocks[inUse - 1]->holds(binding)) {
      draw.fragmentUniforms = blocks[inUse - 1]->bytes();
      return false;
    }
    if (inUse == blocks.size()) blocks.push_back(std::make_unique<UniformBlock>());
    UniformBlock& block = *blocks[inUse++];
    block.fill(binding);
    draw.fragmentUniforms = block.bytes();
    return true;
  }

  void makeContext(const CheckedDraw& input, SMRasterDraw& draw) const {
    const SMDrawState& state = input.command->state;
    const MTLRenderPipelineDescriptor& pipeline = *input.pipeline;
    draw.target = m_target;
    draw.rect = drawRect(state, m_target);
    draw.viewport = state.viewport;
    draw.cullMode = state.cullMode;
    draw.winding = state.winding;
    const MTLFunction* fragment = pipeline.fragmentFunction.get();
    if (fragment && fragment->functionType() == MTLFunctionType::Fragment) draw.fragment = fragment->fragmentBody();
    draw.varyingCount = input.varyingCount;
    for (int i = 0; i < kSMFragmentTextureSlots; ++i)
      draw.textures.slot[i] = {state.textures[i].get(), state.samplers[i].get()};
    const MTLRenderPipelineColorAttachmentDescriptor& color = pipeline.colorAttachment0;
    draw.blend = {color.blendingEnabled, color.sourceRGBBlendFactor, color.destinationRGBBlendFactor,
                  color.sourceAlphaBlendFactor, color.destinationAlphaBlendFactor};
    // No depth-stencil state: compare Always, no write, which leaves depth
    // alone; so does a pass without a depth attachment.
    if (const MTLDepthStencilState* depth = state.depthStencil.get(); depth && m_target.depth) {
      draw.depthCompare = depth->descriptor().depthCompareFunction;
      draw.depthWrite = depth->descriptor().depthWriteEnabled;
      draw.depthTest = draw.depthCompare != MTLCompareFunction::Always || draw.depthWrite;
    }
    draw.depthMin = static_cast<float>(std::min(state.viewport.znear, state.viewport.zfar));
    draw.depthMax = static_cast<float>(std::max(state.viewport.znear, state.viewport.zfar));
  }

  // The vertex sequence positions primitives [first, last) use.
  static void positionsOf(MTLPrimitiveType type, int64_t first, int64_t last, int64_t& begin, int64_t& end) {
    switch (type) {
      case MTLPrimitiveType::Point: begin = first, end = last; return;
      case MTLPrimitiveType::Line: begin = 2 * first, end = 2 * last; return;
      case MTLPrimitiveType::LineStrip: begin = first, end = last + 1; return;
      case MTLPrimitiveType::Triangle: begin = 3 * first, end = 3 * last; return;
      case MTLPrimitiveType::TriangleStrip: begin = first, end = last + 2; return;
    }
  }

  // Every input of the set-up of a draw of one chunk, but for the vertex
  // uniforms, as bytes: those of the vertex function and the draw state
  // set-up reads, the chunk's positions as vertices [lowest, highest] and the
  // attribute values fetched for those vertices. Vertex functions read
  // nothing else, and attributes not fetched hold the unsupplied value.
  void setupKey(const CheckedDraw& input, const SMRasterDraw& draw, uint64_t lowest, uint64_t highest,
                std::vector<uint8_t>& key) const {
    const std::vector<uint64_t>& indices = m_scratch.indices;
    size_t vertexBytes = 0;
    for (int f = 0; f < input.fetchCount; ++f) vertexBytes += static_cast<size_t>(input.fetches[f].components) * 4;
    const int64_t header[] = {input.uniformBytes,
                              static_cast<int64_t>(input.command->primitive),
                              input.primitives,
                              draw.varyingCount,
                              draw.rect.x0,
                              draw.rect.y0,
                              draw.rect.x1,
                              draw.rect.y1,
                              static_cast<int64_t>(draw.cullMode),
                              static_cast<int64_t>(draw.winding),
                              draw.depthTest,
                              input.fetchCount,
                              static_cast<int64_t>(indices.size())};
    const double viewport[] = {draw.viewport.originX, draw.viewport.originY, draw.viewport.width,
                               draw.viewport.height,  draw.viewport.znear,   draw.viewport.zfar};
    key.resize(sizeof input.vertexBody + sizeof header + sizeof viewport + 2 * size_t(input.fetchCount) +
               indices.size() + static_cast<size_t>(highest - lowest + 1) * vertexBytes);
    uint8_t* at = key.data();
    auto put = [&at](const void* bytes, size_t length) {
      std::memcpy(at, bytes, length);
      at += length;
    };
    put(&input.vertexBody, sizeof input.vertexBody);
    put(header, sizeof header);
    put(viewport, sizeof viewport);
    for (int f = 0; f < input.fetchCount; ++f) {
      *at++ = static_cast<uint8_t>(input.fetches[f].attribute);
      *at++ = static_cast<uint8_t>(input.fetches[f].components);
    }
    // Fewer than kCachedVertices apart.
    for (const uint64_t index : indices) *at++ = static_cast<uint8_t>(index - lowest);
    for (uint64_t index = lowest; index <= highest; ++index)
      for (int f = 0; f < input.fetchCount; ++f) {
        const AttributeFetch& fetch = input.fetches[f];
        const uint8_t* source = fetch.base + index * fetch.stride;
        // Copies of a fixed size, which need no call.
        switch (fetch.components) {
          case 1: put(source, 4); break;
          case 2: put(source, 8); break;
          case 3: put(source, 12); break;
          default: put(source, 16); break;
        }
      }
  }

  // Fetches the vertex's attributes into `in` and runs the vertex function.
  void shade(const CheckedDraw& input, uint64_t index, SMVertexIn& in, SMVertexOut& out) const {
    for (int f = 0; f < input.fetchCount; ++f) {
      const AttributeFetch& fetch = input.fetches[f];
      const uint8_t* source = fetch.base + index * fetch.stride;
      SMFloat4& attribute = in.attr[fetch.attribute];
      // Copies of a fixed size, which need no call.
      std::memcpy(&attribute.x, source, 4);
      if (fetch.components > 1) std::memcpy(&attribute.y, source + 4, 4);
      if (fetch.components > 2) std::memcpy(&attribute.z, source + 8, 4);
      if (fetch.components > 3) std::memcpy(&attribute.w, source + 12, 4);
    }
    out = SMVertexOut{};
    input.vertexBody(in, m_scratch.vertexUniforms.bytes(), out);
  }

  SMRasterTarget m_target;
  int m_threads;
  PassScratch& m_scratch;
  // The place in the pass of the next draw, and how many draws took their
  // set-up from an earlier pass.
  size_t m_place = 0;
  int64_t m_reused = 0;
  // Whether the last draw handed out (and its uniform block) holds the
  // context of the last draw run.
  bool m_lastDrawLive = false;
};

thread_local PassScratch t_passScratch;

// Sets the piece of the running state the change names.
void applyChange(const SMStateChange& change, SMDrawState& state, const MTLBuffer*& indexBuffer) {
  struct Apply {
    SMDrawState& state;
    const MTLBuffer*& indexBuffer;
    void operator()(const ZSmartPtr<MTLRenderPipelineState>& pipeline) const { state.pipeline = pipeline; }
    void operator()(const ZSmartPtr<MTLDepthStencilState>& depthStencil) const { state.depthStencil = depthStencil; }
    void operator()(const SMBufferChange& c) const {
      if (c.index >= kMTLMaxBufferArguments) return;
      SMBufferBinding& binding = (c.vertex ? state.vertexBuffers : state.fragmentBuffers)[c.index];
      // Most draws move within the uniform chunk the draw before them used:
      // taking a reference again to it costs an atomic pair for nothing.
      if (binding.buffer != c.binding.buffer) binding.buffer = c.binding.buffer;
      binding.offset = c.binding.offset;
      binding.length = c.binding.length;
    }
    void operator()(const SMTextureChange& c) const {
      if (c.index < kSMFragmentTextureSlots) state.textures[c.index] = c.texture;
    }
    void operator()(const SMSamplerChange& c) const {
      if (c.index < kSMFragmentTextureSlots) state.samplers[c.index] = c.sampler;
    }
    void operator()(const MTLViewport& viewport) const { state.viewport = viewport; }
    void operator()(const MTLScissorRect& scissor) const { state.scissor = scissor; }
    void operator()(const SMFacing& facing) const {
      state.cullMode = facing.cullMode;
      state.winding = facing.winding;
    }
    void operator()(const SMIndexBufferChange& c) const { indexBuffer = c.buffer.get(); }
  };
  std::visit(Apply{state, indexBuffer}, change);
}

// Whether the change touches only what vertices are fetched and shaded with.
bool changesVertexStage(const SMStateChange& change) {
  if (const auto* buffer = std::get_if<SMBufferChange>(&change)) return buffer->vertex;
  return std::holds_alternative<SMIndexBufferChange>(change);
}

}  // namespace

void smExecuteRenderPass(const SMRenderPass& pass) {
  runLoadActions(pass.descriptor);
  PassRunner runner(targetOf(pass.descriptor), smRasterThreads(), t_passScratch);
  int64_t dropped = 0;
  const char* firstFault = nullptr;
  // What the changes so far leave, from the state every pass starts with.
  // The pass's changes hold what it points at while the pass runs.
  SMDrawState state;
  const MTLBuffer* indexBuffer = nullptr;
  size_t applied = 0;
  // Whether anything but vertex-stage state changed since the last draw run.
  bool contextChanged = true;
  // Each check fills what the draw needs.
  CheckedDraw checked;
  for (const SMDraw& recorded : pass.draws) {
    for (const size_t end = std::min<size_t>(recorded.changesEnd, pass.changes.size()); applied < end; ++applied) {
      const SMStateChange& change = pass.changes[applied];
      applyChange(change, state, indexBuffer);
      if (!contextChanged && !changesVertexStage(change)) contextChanged = true;
    }
    const DrawCall draw{state,       recorded.primitive,         recorded.vertexStart, recorded.count, recorded.indexed,
                        indexBuffer, recorded.indexBufferOffset, recorded.indexType};
    if (const char* fault = checkDraw(draw, checked)) {
      if (dropped++ == 0) firstFault = fault;
      continue;
    }
    runner.draw(checked, !contextChanged);
    contextChanged = false;
  }
  runner.flush(false);
  smCounters().draws.fetch_add(static_cast<int64_t>(pass.draws.size()) - dropped, std::memory_order_relaxed);
  if (dropped)
    zLog(kLogTag, nullptr, kZLogLevelDetail, "Render pass: %lld of %lld draws dropped; the first because %s", dropped,
         static_cast<int64_t>(pass.draws.size()), firstFault);
}
