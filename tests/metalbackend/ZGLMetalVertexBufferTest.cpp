// The Metal back end's vertex buffers: the shared buffers init makes, updates
// in place with the ranges checked against the buffers, and draws of all
// indices.

#include <cstring>
#include <vector>

#include "MetalBackendTestSupport.h"
#include "foundation/ZStringUTF8.h"
#include "graphics/ZGLModelSettings.h"
#include "graphics/ZGLProgram.h"
#include "graphics/ZGLVertexBuffer.h"
#include "metal/ZGLMetalVertexBuffer.h"
#include "platform/Metal/SMSettings.h"

namespace {

using metal_backend_test::kTestFragment;
using metal_backend_test::kTestVertex;

ZGLModelSettings positionSettings() {
  ZGLModelSettings settings;
  settings.floatsPerVertex = 4;
  settings.attributeSizes[0] = 4;
  return settings;
}

template <class T>
std::vector<T> contentsOf(const MTLBuffer* buffer) {
  std::vector<T> values(static_cast<size_t>(buffer->length()) / sizeof(T));
  std::memcpy(values.data(), buffer->contents(), values.size() * sizeof(T));
  return values;
}

class ZGLMetalVertexBufferTest : public metal_backend_test::MetalBackendTest {
 protected:
  // Two vertices of four words and six indices.
  void SetUp() override {
    MetalBackendTest::SetUp();
    const float vertices[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    m_buffer = zCast<ZGLMetalVertexBuffer>(m_manager->newVertexBuffer(&m_settings, vertices, 8, indices, 6));
    ASSERT_TRUE(m_buffer);
  }
  void TearDown() override {
    m_buffer = nullptr;
    MetalBackendTest::TearDown();
  }

  ZGLModelSettings m_settings = positionSettings();
  ZSmartPtr<ZGLMetalVertexBuffer> m_buffer;
};

TEST_F(ZGLMetalVertexBufferTest, InitCopiesVerticesAndIndicesIntoSharedBuffers) {
  EXPECT_EQ(m_buffer->layout(), &m_settings);
  EXPECT_EQ(m_buffer->indexCount(), 6u);
  EXPECT_TRUE(m_buffer->vertexState());
  EXPECT_EQ(contentsOf<float>(m_buffer->vertexBuffer()), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(contentsOf<uint16_t>(m_buffer->indexBuffer()), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ZGLMetalVertexBufferTest, UpdatesCopyIntoTheBuffersInPlace) {
  MTLBuffer* vertices = m_buffer->vertexBuffer();
  const float newVertices[3] = {10, 11, 12};
  ASSERT_EQ(m_buffer->updateVertices(newVertices, 5, 3), 0);
  EXPECT_EQ(m_buffer->vertexBuffer(), vertices);
  EXPECT_EQ(contentsOf<float>(vertices), (std::vector<float>{1, 2, 3, 4, 5, 10, 11, 12}));

  const uint16_t newIndices[2] = {9, 8};
  ASSERT_EQ(m_buffer->updateIndices(newIndices, 0, 2), 0);
  EXPECT_EQ(contentsOf<uint16_t>(m_buffer->indexBuffer()), (std::vector<uint16_t>{9, 8, 2, 3, 4, 5}));
  // Nothing to copy.
  EXPECT_EQ(m_buffer->updateVertices(nullptr, 8, 0), 0);
  EXPECT_EQ(m_buffer->updateIndices(nullptr, 6, 0), 0);
}

TEST_F(ZGLMetalVertexBufferTest, AnUpdateOutsideTheBufferIsRefused) {
  const std::vector<float> source(16, 99);
  const std::vector<uint16_t> indexSource(16, 99);
  struct Case {
    uint32_t first, count;
  };
  // The vertex buffer holds 8 words, the index buffer 6 indices.
  for (const Case& c : {Case{0, 9}, Case{5, 4}, Case{8, 1}, Case{9, 0}, Case{0xFFFFFFFFu, 2}, Case{1, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(testing::Message() << c.first << " +" << c.count);
    EXPECT_EQ(m_buffer->updateVertices(source.data(), c.first, c.count), c.count == 0 ? 0 : -5);
  }
  for (const Case& c : {Case{0, 7}, Case{3, 4}, Case{6, 1}, Case{0xFFFFFFFFu, 1}, Case{2, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(testing::Message() << c.first << " +" << c.count);
    EXPECT_EQ(m_buffer->updateIndices(indexSource.data(), c.first, c.count), -5);
  }
  EXPECT_EQ(m_buffer->updateVertices(nullptr, 0, 1), -5);
  EXPECT_EQ(m_buffer->updateIndices(nullptr, 0, 1), -5);
  EXPECT_EQ(contentsOf<float>(m_buffer->vertexBuffer()), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(contentsOf<uint16_t>(m_buffer->indexBuffer()), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  // The last word and the last index can be written.
  EXPECT_EQ(m_buffer->updateVertices(source.data(), 7, 1), 0);
  EXPECT_EQ(m_buffer->updateIndices(indexSource.data(), 5, 1), 0);
}

TEST_F(ZGLMetalVertexBufferTest, UpdatingABufferThatWasNotMadeFails) {
  ZSmartPtr<ZGLVertexBuffer> empty = m_manager->newVertexBuffer(&m_settings, nullptr, 0, nullptr, 0);
  ASSERT_TRUE(empty);
  const float word = 1;
  const uint16_t index = 1;
  EXPECT_EQ(empty->updateVertices(&word, 0, 1), -1);
  EXPECT_EQ(empty->updateIndices(&index, 0, 1), -1);
  EXPECT_EQ(m_buffer->releaseDeviceObjects(), 0);
  EXPECT_FALSE(m_buffer->vertexBuffer());
  EXPECT_FALSE(m_buffer->indexBuffer());
  EXPECT_EQ(m_buffer->updateVertices(&word, 0, 1), -1);
  EXPECT_EQ(m_buffer->updateIndices(&index, 0, 1), -1);
}

TEST_F(ZGLMetalVertexBufferTest, DrawAllWithoutIndicesDrawsNothing) {
  ZSmartPtr<ZGLProgram> program =
      m_manager->newProgramFromFunctionNames(zString(kTestVertex).get(), zString(kTestFragment).get(), nullptr);
  ASSERT_TRUE(program);
  const float vertices[12] = {};
  ZSmartPtr<ZGLVertexBuffer> unindexed = m_manager->newVertexBuffer(&m_settings, vertices, 12, nullptr, 0);
  ASSERT_TRUE(unindexed);
  smResetCounters();
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  ASSERT_EQ(program->use(), 0);
  ASSERT_EQ(unindexed->bind(), 0);
  ASSERT_EQ(unindexed->prepareDraw(nullptr, 0), 0);
  EXPECT_EQ(unindexed->drawAll(4), 0);
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_EQ(smCounters().draws.load(), 0);

  // Three vertices given by count do draw.
  ASSERT_EQ(m_manager->beginDrawableFrame(), 0);
  ASSERT_EQ(unindexed->bind(), 0);
  ASSERT_EQ(unindexed->prepareDraw(nullptr, 0), 0);
  EXPECT_EQ(unindexed->draw(4, 3), 0);
  ASSERT_EQ(m_manager->endFrame(0), 0);
  EXPECT_EQ(smCounters().draws.load(), 1);
}

}  // namespace
