#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "foundation/ZData.h"
#include "foundation/ZError.h"
#include "foundation/ZString.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLLibrary.h"
#include "platform/Metal/MTLRenderPipelineState.h"
#include "platform/Metal/SMSettings.h"
#include "platform/Metal/SMShaderRegistry.h"

using metal_test::makeTexture;

namespace {

void deviceTestVertex(const SMVertexIn& in, const uint8_t*, SMVertexOut& out) {
  out.position = in.attr[0];
  out.v[0] = in.attr[2].x;
}

SMFloat4 deviceTestPixel(const float*, const uint8_t*, const SMFragmentTextures&) { return {1, 0, 0, 1}; }

void deviceTestBare(const SMVertexIn&, const uint8_t*, SMVertexOut& out) { out.position = {2, 2, 2, 1}; }

// Reads attributes 0 and 2, with one varying.
SMShaderRegistration s_vertex("device_test_vertex", SMVertexFunctionInfo{&deviceTestVertex, 0b101, 1});
SMShaderRegistration s_pixel("device_test_pixel", &deviceTestPixel);
// Reads no attribute.
SMShaderRegistration s_bare("device_test_bare", SMVertexFunctionInfo{&deviceTestBare, 0, 0});

std::string textOf(const ZError* error) {
  if (!error) return {};
  ZSmartPtr<ZString> text = error->humanReadableText();
  return text ? text->utf8String() : std::string();
}

class DeviceTest : public ::testing::Test {
 protected:
  ZSmartPtr<MTLFunction> function(const char* name) { return m_device->newDefaultLibrary()->newFunctionWithName(name); }

  // A pipeline that can be made: both functions, attributes 0 and 2
  // supplied, drawing into BGRA.
  MTLRenderPipelineDescriptor validPipeline() {
    MTLRenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = function("device_test_vertex");
    descriptor.fragmentFunction = function("device_test_pixel");
    descriptor.hasVertexDescriptor = true;
    descriptor.vertexDescriptor.attributes[0] = {MTLVertexFormat::Float2, 0, 0};
    descriptor.vertexDescriptor.attributes[2] = {MTLVertexFormat::Float2, 8, 0};
    descriptor.vertexDescriptor.layouts[0].stride = 16;
    descriptor.colorAttachment0.pixelFormat = MTLPixelFormat::BGRA8Unorm;
    return descriptor;
  }

  ZSmartPtr<MTLDevice> m_device = MTLCreateSystemDefaultDevice();
};

TEST_F(DeviceTest, OneDeviceForTheProcess) {
  ASSERT_TRUE(m_device);
  EXPECT_EQ(MTLCreateSystemDefaultDevice().get(), m_device.get());
}

TEST_F(DeviceTest, DefaultLibraryFindsRegisteredFunctionsByName) {
  ZSmartPtr<MTLLibrary> library = m_device->newDefaultLibrary();
  ASSERT_TRUE(library);

  ZSmartPtr<MTLFunction> vertex = library->newFunctionWithName("device_test_vertex");
  ASSERT_TRUE(vertex);
  EXPECT_EQ(vertex->functionType(), MTLFunctionType::Vertex);
  EXPECT_EQ(vertex->name(), "device_test_vertex");
  EXPECT_EQ(vertex->vertexInfo().body, &deviceTestVertex);
  EXPECT_EQ(vertex->vertexInfo().attributeMask, 0b101u);

  ZSmartPtr<MTLFunction> fragment = library->newFunctionWithName("device_test_pixel");
  ASSERT_TRUE(fragment);
  EXPECT_EQ(fragment->functionType(), MTLFunctionType::Fragment);
  EXPECT_EQ(fragment->fragmentBody(), &deviceTestPixel);

  EXPECT_FALSE(library->newFunctionWithName("device_test_unknown"));
  EXPECT_FALSE(library->newFunctionWithName(nullptr));
}

TEST_F(DeviceTest, LibrariesCannotBeLoadedFromBytes) {
  const uint8_t bytes[] = {'M', 'T', 'L', 'B'};
  ZSmartPtr<ZData> data = ZData::createWithBytes(bytes, sizeof bytes);
  ZSmartPtr<ZError> error;
  EXPECT_FALSE(m_device->newLibraryWithData(data.get(), &error));
  ASSERT_TRUE(error);
  EXPECT_NE(textOf(error.get()).find("cannot be loaded from bytes"), std::string::npos) << textOf(error.get());

  // Without a place for the error the answer is the same.
  EXPECT_FALSE(m_device->newLibraryWithData(data.get(), nullptr));
}

TEST_F(DeviceTest, PipelineStateKeepsItsOwnCopyOfTheDescriptor) {
  const int64_t before = smCounters().pipelineStatesCreated.load();
  MTLRenderPipelineDescriptor descriptor = validPipeline();
  descriptor.label = "first";
  ZSmartPtr<ZError> error;
  ZSmartPtr<MTLRenderPipelineState> state = m_device->newRenderPipelineStateWithDescriptor(descriptor, &error);
  ASSERT_TRUE(state) << textOf(error.get());
  EXPECT_FALSE(error);
  EXPECT_EQ(smCounters().pipelineStatesCreated.load(), before + 1);

  descriptor.label = "changed";
  descriptor.colorAttachment0.pixelFormat = MTLPixelFormat::RGBA8Unorm;
  EXPECT_EQ(state->descriptor().label, "first");
  EXPECT_EQ(state->descriptor().colorAttachment0.pixelFormat, MTLPixelFormat::BGRA8Unorm);
}

TEST_F(DeviceTest, PipelinesThatCanBeMade) {
  struct Case {
    const char* name;
    std::function<void(MTLRenderPipelineDescriptor&)> change;
  };
  const Case cases[] = {
      {"as it is", [](MTLRenderPipelineDescriptor&) {}},
      {"no fragment function: depth and stencil only",
       [](MTLRenderPipelineDescriptor& d) {
         d.fragmentFunction = nullptr;
         d.colorAttachment0.pixelFormat = MTLPixelFormat::Invalid;
       }},
      {"a vertex function that reads no attribute, without a vertex descriptor",
       [this](MTLRenderPipelineDescriptor& d) {
         d.vertexFunction = function("device_test_bare");
         d.hasVertexDescriptor = false;
       }},
      {"R8 colour", [](MTLRenderPipelineDescriptor& d) { d.colorAttachment0.pixelFormat = MTLPixelFormat::R8Unorm; }},
      {"RG8 colour", [](MTLRenderPipelineDescriptor& d) { d.colorAttachment0.pixelFormat = MTLPixelFormat::RG8Unorm; }},
      {"RGBA8 colour",
       [](MTLRenderPipelineDescriptor& d) { d.colorAttachment0.pixelFormat = MTLPixelFormat::RGBA8Unorm; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MTLRenderPipelineDescriptor descriptor = validPipeline();
    c.change(descriptor);
    ZSmartPtr<ZError> error;
    EXPECT_TRUE(m_device->newRenderPipelineStateWithDescriptor(descriptor, &error)) << textOf(error.get());
    EXPECT_FALSE(error);
  }
}

TEST_F(DeviceTest, PipelineFaultsAreNamed) {
  struct Case {
    const char* name;
    std::function<void(MTLRenderPipelineDescriptor&)> change;
    const char* text;
  };
  const Case cases[] = {
      {"no vertex function", [](MTLRenderPipelineDescriptor& d) { d.vertexFunction = nullptr; }, "no vertex function"},
      {"a fragment function as vertex function",
       [this](MTLRenderPipelineDescriptor& d) { d.vertexFunction = function("device_test_pixel"); },
       "device_test_pixel given as vertex function is not a vertex function"},
      {"a vertex function as fragment function",
       [this](MTLRenderPipelineDescriptor& d) { d.fragmentFunction = function("device_test_bare"); },
       "device_test_bare given as fragment function is not a fragment function"},
      {"attributes read without a vertex descriptor",
       [](MTLRenderPipelineDescriptor& d) { d.hasVertexDescriptor = false; },
       "reads attribute 0 but the pipeline has no vertex descriptor"},
      {"attribute 2 missing from the vertex descriptor",
       [](MTLRenderPipelineDescriptor& d) { d.vertexDescriptor.attributes[2].format = MTLVertexFormat::Invalid; },
       "reads attribute 2, which the vertex descriptor does not supply"},
      {"a depth format as colour",
       [](MTLRenderPipelineDescriptor& d) { d.colorAttachment0.pixelFormat = MTLPixelFormat::Depth32Float; },
       "not a colour format"},
      {"a stencil format as colour",
       [](MTLRenderPipelineDescriptor& d) { d.colorAttachment0.pixelFormat = MTLPixelFormat::Stencil8; },
       "not a colour format"},
      {"packed 4:2:2 as colour",
       [](MTLRenderPipelineDescriptor& d) { d.colorAttachment0.pixelFormat = MTLPixelFormat::BGRG422; },
       "not a colour format"},
      {"sample count 4", [](MTLRenderPipelineDescriptor& d) { d.sampleCount = 4; }, "Sample count 4"},
      {"sample count 0", [](MTLRenderPipelineDescriptor& d) { d.sampleCount = 0; }, "Sample count 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MTLRenderPipelineDescriptor descriptor = validPipeline();
    c.change(descriptor);
    const int64_t before = smCounters().pipelineStatesCreated.load();
    ZSmartPtr<ZError> error;
    EXPECT_FALSE(m_device->newRenderPipelineStateWithDescriptor(descriptor, &error));
    ASSERT_TRUE(error);
    EXPECT_NE(textOf(error.get()).find(c.text), std::string::npos) << textOf(error.get());
    EXPECT_EQ(smCounters().pipelineStatesCreated.load(), before);
    EXPECT_FALSE(m_device->newRenderPipelineStateWithDescriptor(descriptor, nullptr));
  }
}

TEST_F(DeviceTest, FeatureSetsUpToFifteen) {
  for (uint32_t set = 0; set <= 15; ++set) EXPECT_TRUE(m_device->supportsFeatureSet(set)) << set;
  EXPECT_FALSE(m_device->supportsFeatureSet(16));
  EXPECT_FALSE(m_device->supportsFeatureSet(UINT32_MAX));
}

TEST_F(DeviceTest, TextureSizeLimits) {
  struct Case {
    MTLPixelFormat format;
    int64_t width, height;
    bool made;
  };
  const Case cases[] = {
      {MTLPixelFormat::BGRA8Unorm, 16384, 1, true},  {MTLPixelFormat::BGRA8Unorm, 1, 16384, true},
      {MTLPixelFormat::BGRA8Unorm, 16385, 1, false}, {MTLPixelFormat::BGRA8Unorm, 1, 16385, false},
      {MTLPixelFormat::BGRA8Unorm, 0, 1, false},     {MTLPixelFormat::BGRA8Unorm, 1, 0, false},
      {MTLPixelFormat::BGRA8Unorm, -1, 1, false},    {MTLPixelFormat::BGRG422, 3, 2, false},
      {MTLPixelFormat::BGRG422, 4, 2, true},         {MTLPixelFormat::Invalid, 4, 4, false},
      {MTLPixelFormat::Depth32Float, 4, 4, true},    {MTLPixelFormat::Stencil8, 4, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.format) << " " << c.width << "x" << c.height);
    ZSmartPtr<MTLTexture> texture = makeTexture(c.format, c.width, c.height);
    EXPECT_EQ(static_cast<bool>(texture), c.made);
    if (texture) {
      EXPECT_EQ(texture->width(), c.width);
      EXPECT_EQ(texture->height(), c.height);
      EXPECT_EQ(metal_test::bytesOf(texture.get()),
                std::vector<uint8_t>(static_cast<size_t>(texture->bytesPerRow() * c.height), 0));
    }
  }
}

TEST_F(DeviceTest, RegionCopiesStayInsideTheTexture) {
  struct Case {
    const char* name;
    MTLRegion region;
    int64_t stride;
    bool copies;
  };
  // A 4×3 RGBA texture; rows of the source are 16 bytes apart.
  const Case cases[] = {
      {"the whole texture", MTLRegionMake2D(0, 0, 4, 3), 16, true},
      {"the bottom right pixel", MTLRegionMake2D(3, 2, 1, 1), 16, true},
      {"one past the right edge", MTLRegionMake2D(1, 0, 4, 1), 16, false},
      {"one past the bottom edge", MTLRegionMake2D(0, 1, 1, 3), 16, false},
      {"starting at the right edge", MTLRegionMake2D(4, 0, 1, 1), 16, false},
      {"a negative origin", MTLRegionMake2D(-1, 0, 2, 1), 16, false},
      {"a stride shorter than the row", MTLRegionMake2D(0, 0, 4, 2), 15, false},
      {"a region deeper than one slice", {{0, 0, 0}, {1, 1, 2}}, 16, false},
  };
  std::vector<uint8_t> source(16 * 3);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::RGBA8Unorm, 4, 3);
    texture->replaceRegion(c.region, 0, source.data(), c.stride);
    const std::vector<uint8_t> after = metal_test::bytesOf(texture.get());
    const bool changed = after != std::vector<uint8_t>(after.size(), 0);
    EXPECT_EQ(changed, c.copies);

    std::vector<uint8_t> out(16 * 3, 0xEE);
    texture->getBytes(out.data(), c.stride, c.region, 0);
    EXPECT_EQ(out != std::vector<uint8_t>(out.size(), 0xEE), c.copies);
  }
}

TEST_F(DeviceTest, ReplacedRegionLandsAtItsOrigin) {
  ZSmartPtr<MTLTexture> texture = makeTexture(MTLPixelFormat::R8Unorm, 4, 3);
  const uint8_t block[] = {1, 2, 0xFF, 3, 4};  // two rows of two, three bytes apart
  texture->replaceRegion(MTLRegionMake2D(2, 1, 2, 2), 0, block, 3);
  EXPECT_EQ(metal_test::bytesOf(texture.get()), (std::vector<uint8_t>{0, 0, 0, 0,  //
                                                                      0, 0, 1, 2,  //
                                                                      0, 0, 3, 4}));
  // Another mipmap level does not exist.
  texture->replaceRegion(MTLRegionMake2D(0, 0, 1, 1), 1, block, 1);
  EXPECT_EQ(metal_test::bytesOf(texture.get())[0], 0);
}

}  // namespace
