// Small draws whose inputs match the draw at the same place of an earlier
// pass take that draw's set-up. A pass that changes one byte of one input
// (a vertex, a varying, a uniform, an index) or one piece of state set-up
// reads must draw exactly what a thread that has run no earlier pass draws,
// and that must differ from the unchanged pass.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RasterTestSupport.h"

using namespace raster_test;

namespace {

constexpr int64_t kSize = 16;
const BGRA kBackground{40, 80, 120, 255};

// What the pass's draws are made of, so a case can change one byte of it.
struct Inputs {
  // A colour quad drawn as six vertices.
  std::vector<Vertex> quad = raster_test::quad(1, 1, 6, 5, kSize, kSize, 1, 0.5f, 0.25f, 1);
  // A quad moved by its vertex uniforms, one pixel right and one down.
  std::vector<Vertex> moved = raster_test::quad(8, 2, 12, 7, kSize, kSize);
  float offset[2] = {0.125f, -0.125f};
  float color[4] = {0.75f, 0.25f, 1, 1};
  // An indexed quad of four corners.
  std::vector<Vertex> corners = {at(2, 9, kSize, kSize, 0, 1, 0, 1), at(7, 9, kSize, kSize, 0, 1, 1, 1),
                                 at(7, 14, kSize, kSize, 1, 1, 0, 1), at(2, 14, kSize, kSize, 0, 0, 1, 1)};
  std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
  MTLPrimitiveType indexedPrimitive = MTLPrimitiveType::Triangle;
  // A line.
  std::vector<Vertex> line = {at(9, 10, kSize, kSize, 1, 1, 1, 1), at(15, 13, kSize, kSize, 1, 0, 1, 1)};
  // Every draw's.
  MTLViewport viewport = {0, 0, double(kSize), double(kSize), 0, 1};
  MTLScissorRect scissor = {0, 0, uint64_t(kSize), uint64_t(kSize)};
  MTLCullMode cullMode = MTLCullMode::None;
};

// Flips bits of one byte of a float.
void flip(float& value, int byte, uint8_t bits) { reinterpret_cast<uint8_t*>(&value)[byte] ^= bits; }
// The top bit of its fraction.
void flipFraction(float& value) { flip(value, 2, 0x40); }

std::vector<SMDrawCommand> drawsOf(const Inputs& in) {
  std::vector<SMDrawCommand> draws;
  auto add = [&](SMDrawCommand command) {
    command.state.viewport = in.viewport;
    command.state.scissor = in.scissor;
    command.state.cullMode = in.cullMode;
    draws.push_back(std::move(command));
  };
  add(draw(pipeline("raster_test_varying_color"), in.quad, kSize, kSize));

  SMDrawCommand moved = draw(pipeline("raster_test_uniform_color", {}, "raster_test_offset_vertex"), in.moved, kSize,
                             kSize);
  moved.state.vertexBuffers[1].buffer = bytesBuffer(in.offset, sizeof in.offset);
  setFragmentColor(moved, in.color[0], in.color[1], in.color[2], in.color[3]);
  add(std::move(moved));

  SMDrawCommand indexed = draw(pipeline("raster_test_varying_color"), in.corners, kSize, kSize, in.indexedPrimitive);
  indexed.indexed = true;
  indexed.indexBuffer = bytesBuffer(in.indices.data(), int64_t(in.indices.size() * sizeof(uint16_t)));
  indexed.indexType = MTLIndexType::UInt16;
  indexed.count = int64_t(in.indices.size());
  add(std::move(indexed));

  add(draw(pipeline("raster_test_varying_color"), in.line, kSize, kSize, MTLPrimitiveType::Line));
  return draws;
}

// The target's bytes after the draws over the background, with 4 and 1
// raster threads alike.
std::vector<uint8_t> drawn(const Inputs& in) {
  ZSmartPtr<MTLTexture> target = texture(MTLPixelFormat::BGRA8Unorm, kSize, kSize);
  fill(target.get(), kBackground);
  run(pass(target, drawsOf(in)));
  return bytesOf(target.get());
}

// The same on a new thread, whose passes have no earlier set-up to take.
std::vector<uint8_t> drawnAfresh(const Inputs& in) {
  std::vector<uint8_t> bytes;
  std::thread([&] {
    ZSmartPtr<MTLTexture> target = texture(MTLPixelFormat::BGRA8Unorm, kSize, kSize);
    fill(target.get(), kBackground);
    smExecuteRenderPass(pass(target, drawsOf(in)));
    bytes = bytesOf(target.get());
  }).join();
  return bytes;
}

TEST(SetupReuseTest, AnUnchangedPassTakesEveryDrawsSetUpAndDrawsTheSame) {
  const Inputs in;
  drawn(in);
  smResetCounters();
  const std::vector<uint8_t> again = drawn(in);
  // Both runs of the pass, with 4 and with 1 thread.
  EXPECT_EQ(smCounters().setupsReused.load(), 2 * int64_t(drawsOf(in).size()));
  EXPECT_EQ(again, drawnAfresh(in));
}

struct Change {
  std::string name;
  std::function<void(Inputs&)> apply;
  // Draws whose inputs the change leaves alone.
  int64_t untouched;
};

TEST(SetupReuseTest, OneChangedByteDrawsWhatAFreshSetUpDraws) {
  const std::vector<Change> changes = {
      {"a vertex position", [](Inputs& in) { flipFraction(in.quad[1].x); }, 3},
      {"a varying", [](Inputs& in) { flipFraction(in.quad[0].v[1]); }, 3},
      {"a vertex uniform", [](Inputs& in) { flip(in.offset[0], 3, 0x01); }, 3},
      {"an index", [](Inputs& in) { in.indices[4] = 1; }, 3},
      {"the primitive type", [](Inputs& in) { in.indexedPrimitive = MTLPrimitiveType::Line; }, 3},
      // Pixels change, set-up does not.
      {"a fragment uniform", [](Inputs& in) { flipFraction(in.color[1]); }, 4},
      {"a line end", [](Inputs& in) { flipFraction(in.line[1].y); }, 3},
      {"the viewport origin", [](Inputs& in) { in.viewport.originX = 1; }, 0},
      {"the scissor", [](Inputs& in) { in.scissor.x = 3; }, 0},
      {"the cull mode", [](Inputs& in) { in.cullMode = MTLCullMode::Front; }, 0},
  };
  const Inputs unchanged;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const std::vector<uint8_t> before = drawn(unchanged);
    Inputs in;
    change.apply(in);
    smResetCounters();
    const std::vector<uint8_t> after = drawn(in);
    EXPECT_NE(after, before) << "the change draws nothing new";
    EXPECT_EQ(after, drawnAfresh(in));
    // The first run takes the untouched draws' set-up; the second takes
    // every draw's, from the first.
    EXPECT_EQ(smCounters().setupsReused.load(), change.untouched + int64_t(drawsOf(in).size()));
  }
}

}  // namespace
