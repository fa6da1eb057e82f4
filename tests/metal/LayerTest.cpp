#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "DeviceTestSupport.h"
#include "platform/QuartzCore/CAMetalLayer.h"
#include "platform/QuartzCore/CAPresentationSink.h"
#include "tests/foundation/LogTestSupport.h"

using metal_test::colorPass;
using metal_test::repeated;

namespace {

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_layer->setDevice(MTLCreateSystemDefaultDevice().get());
    m_layer->setDrawableSize(4, 2);
  }

  // The texture of the next drawable, which is let go at once.
  MTLTexture* nextTexture() {
    ZSmartPtr<CAMetalDrawable> drawable = m_layer->nextDrawable();
    return drawable ? drawable->texture() : nullptr;
  }

  CAHeadlessPresentationSink* headlessSink() {
    return zCastBorrowed<CAHeadlessPresentationSink>(m_layer->presentationSink());
  }

  ZSmartPtr<CAMetalLayer> m_layer = zNew<CAMetalLayer>();
};

TEST_F(LayerTest, Defaults) {
  ZSmartPtr<CAMetalLayer> layer = zNew<CAMetalLayer>();
  EXPECT_EQ(layer->pixelFormat(), MTLPixelFormat::BGRA8Unorm);
  EXPECT_FALSE(layer->device());
  EXPECT_TRUE(layer->framebufferOnly());
  EXPECT_EQ(layer->contentsScale(), 1);
  EXPECT_TRUE(zCastBorrowed<CAHeadlessPresentationSink>(layer->presentationSink()));
  layer->setDrawableSize(4, 4);
  // No device, no drawable.
  EXPECT_FALSE(layer->nextDrawable());

  layer->setFramebufferOnly(false);
  EXPECT_FALSE(layer->framebufferOnly());
}

TEST_F(LayerTest, ThreeTexturesComeRoundInTurn) {
  std::vector<MTLTexture*> order;
  for (int i = 0; i < 9; ++i) order.push_back(nextTexture());
  ASSERT_TRUE(order[0] && order[1] && order[2]);
  EXPECT_EQ(std::set<MTLTexture*>(order.begin(), order.end()).size(), 3u);
  for (size_t i = 3; i < order.size(); ++i) EXPECT_EQ(order[i], order[i - 3]) << i;

  for (MTLTexture* texture : {order[0], order[1], order[2]}) {
    EXPECT_EQ(texture->pixelFormat(), MTLPixelFormat::BGRA8Unorm);
    EXPECT_EQ(texture->width(), 4);
    EXPECT_EQ(texture->height(), 2);
    EXPECT_EQ(texture->usage(), MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget);
  }
}

TEST_F(LayerTest, HeldDrawableIsSkipped) {
  ZSmartPtr<CAMetalDrawable> held = m_layer->nextDrawable();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->layer(), m_layer.get());
  MTLTexture* second = nextTexture();
  MTLTexture* third = nextTexture();
  EXPECT_NE(second, held->texture());
  EXPECT_NE(third, held->texture());
  EXPECT_NE(second, third);
  // The first texture's turn: it is still held, so the second comes.
  EXPECT_EQ(nextTexture(), second);
  EXPECT_EQ(nextTexture(), third);

  MTLTexture* first = held->texture();
  held = nullptr;
  EXPECT_EQ(nextTexture(), first);
}

TEST_F(LayerTest, NoDrawableWhileAllThreeAreHeld) {
  ZSmartPtr<CAMetalDrawable> held[3];
  for (ZSmartPtr<CAMetalDrawable>& drawable : held) {
    drawable = m_layer->nextDrawable();
    ASSERT_TRUE(drawable);
  }
  EXPECT_FALSE(m_layer->nextDrawable());

  MTLTexture* second = held[1]->texture();
  held[1] = nullptr;
  EXPECT_EQ(nextTexture(), second);
}

// A cache keyed by drawable texture may keep the texture itself: only live
// drawables hold a texture back.
TEST_F(LayerTest, TexturesKeptByACacheStillComeRound) {
  std::vector<ZSmartPtr<MTLTexture>> cache;
  for (int i = 0; i < 3; ++i) cache.emplace_back(nextTexture());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(nextTexture(), cache[static_cast<size_t>(i)].get()) << i;
}

TEST_F(LayerTest, SizeChangeMakesNewTextures) {
  ZSmartPtr<CAMetalDrawable> old = m_layer->nextDrawable();
  // Kept, so that no new texture can take the address of an old one.
  const ZSmartPtr<MTLTexture> kept[] = {ZSmartPtr<MTLTexture>(nextTexture()), ZSmartPtr<MTLTexture>(nextTexture())};
  const std::set<MTLTexture*> before{old->texture(), kept[0].get(), kept[1].get()};

  // Fractions of a pixel are dropped.
  m_layer->setDrawableSize(6.9, 3.2);
  std::vector<MTLTexture*> after;
  for (int i = 0; i < 6; ++i) after.push_back(nextTexture());
  ASSERT_TRUE(after[0]);
  EXPECT_EQ(after[0]->width(), 6);
  EXPECT_EQ(after[0]->height(), 3);
  // The drawable of the old size holds back none of the new textures.
  EXPECT_EQ(std::set<MTLTexture*>(after.begin(), after.end()).size(), 3u);
  for (MTLTexture* texture : after) EXPECT_FALSE(before.count(texture));
  EXPECT_EQ(old->texture()->width(), 4);
  old = nullptr;
  EXPECT_EQ(nextTexture(), after[0]);

  // The same size in whole pixels keeps the textures.
  m_layer->setDrawableSize(6.1, 3.9);
  EXPECT_EQ(nextTexture(), after[1]);
}

TEST_F(LayerTest, PixelFormatChangeMakesNewTextures) {
  MTLTexture* bgra = nextTexture();
  m_layer->setPixelFormat(MTLPixelFormat::RGBA8Unorm);
  ZSmartPtr<CAMetalDrawable> drawable = m_layer->nextDrawable();
  ASSERT_TRUE(drawable);
  EXPECT_EQ(drawable->texture()->pixelFormat(), MTLPixelFormat::RGBA8Unorm);
  EXPECT_NE(drawable->texture(), bgra);
}

// A sink shows four bytes a pixel, so narrower formats cannot be drawables.
TEST_F(LayerTest, FormatsASinkCannotShowAreRefused) {
  for (MTLPixelFormat format : {MTLPixelFormat::R8Unorm, MTLPixelFormat::RG8Unorm, MTLPixelFormat::BGRG422,
                                MTLPixelFormat::Depth32Float, MTLPixelFormat::Stencil8, MTLPixelFormat::Invalid}) {
    log_test::LogCapture log;
    m_layer->setPixelFormat(format);
    EXPECT_EQ(m_layer->pixelFormat(), MTLPixelFormat::BGRA8Unorm);
    EXPECT_TRUE(log.has("refused")) << static_cast<int>(format);
  }
  EXPECT_EQ(nextTexture()->pixelFormat(), MTLPixelFormat::BGRA8Unorm);
}

TEST_F(LayerTest, NoDrawableForSizesNoTextureCanHave) {
  struct Case {
    double width, height;
  };
  const Case cases[] = {{0, 2}, {4, 0}, {0.5, 2}, {-4, 2}, {NAN, 2}, {4, INFINITY}, {16385, 1}, {1, 16385}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    m_layer->setDrawableSize(c.width, c.height);
    EXPECT_FALSE(m_layer->nextDrawable());
  }
  m_layer->setDrawableSize(16384, 1);
  EXPECT_TRUE(m_layer->nextDrawable());
}

TEST_F(LayerTest, NoDrawableWithoutDevice) {
  m_layer->setDevice(nullptr);
  EXPECT_FALSE(m_layer->nextDrawable());
  m_layer->setDevice(MTLCreateSystemDefaultDevice().get());
  EXPECT_TRUE(m_layer->nextDrawable());
}

TEST_F(LayerTest, PresentedDrawableReachesTheHeadlessSink) {
  CAHeadlessPresentationSink* sink = headlessSink();
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink->presentCount(), 0);
  EXPECT_TRUE(sink->presentedImage().bytes.empty());

  ZSmartPtr<MTLCommandQueue> queue = MTLCreateSystemDefaultDevice()->newCommandQueue();
  // (1, 0.5, 0, 1) is stored B, G, R, A: 0, 128, 255, 255.
  const MTLClearColor colors[] = {{1, 0.5, 0, 1}, {0, 0, 1, 1}};
  const std::vector<uint8_t> pixels[] = {{0, 128, 255, 255}, {255, 0, 0, 255}};
  for (int frame = 0; frame < 2; ++frame) {
    ZSmartPtr<CAMetalDrawable> drawable = m_layer->nextDrawable();
    ASSERT_TRUE(drawable);
    ZSmartPtr<MTLCommandBuffer> buffer = queue->commandBuffer();
    buffer->renderCommandEncoderWithDescriptor(colorPass(drawable->texture(), MTLLoadAction::Clear, colors[frame]))
        ->endEncoding();
    buffer->presentDrawable(drawable.get());
    EXPECT_EQ(sink->presentCount(), frame);
    buffer->commit();

    EXPECT_EQ(sink->presentCount(), frame + 1);
    const CAPresentedImage image = sink->presentedImage();
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bytes, repeated(pixels[frame], 8));
  }
}

// Shows where a presented texture went.
class RecordingSink : public ZObject, public MCAPresentationSink {
 public:
  static constexpr char kClassName[] = "RecordingSink";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RecordingSink, ZObject, MCAPresentationSink>(this, name); }

  void presentTexture(const MTLTexture* texture) override { presented.push_back(texture); }
  std::vector<const MTLTexture*> presented;
};

TEST_F(LayerTest, PresentGoesToTheSinkSet) {
  ZSmartPtr<RecordingSink> sink = zNew<RecordingSink>();
  m_layer->setPresentationSink(sink.get());
  EXPECT_EQ(m_layer->presentationSink(), sink.get());
  ZSmartPtr<CAMetalDrawable> drawable = m_layer->nextDrawable();
  drawable->present();
  EXPECT_EQ(sink->presented, (std::vector<const MTLTexture*>{drawable->texture()}));

  // Without a sink the picture goes nowhere.
  m_layer->setPresentationSink(nullptr);
  drawable->present();
  EXPECT_EQ(sink->presented.size(), 1u);
}

}  // namespace
