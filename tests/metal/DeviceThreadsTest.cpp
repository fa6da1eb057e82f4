#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Metal/MTLDevice.h"
#include "platform/Metal/MTLLibrary.h"
#include "platform/Metal/MTLRenderPipelineState.h"
#include "platform/Metal/SMShaderRegistry.h"

namespace {

void threadVertex(const SMVertexIn&, const uint8_t*, SMVertexOut& out) { out.position = {0, 0, 0, 1}; }

// Threads that meet the device for the first time at once all get the one
// device, and registering and looking up functions meanwhile loses nothing.
TEST(DeviceThreadsTest, DeviceAndRegistryFromSeveralThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 50;
  std::vector<MTLDevice*> seen(kThreads, nullptr);
  std::atomic<int> failures{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      ZSmartPtr<MTLDevice> device = MTLCreateSystemDefaultDevice();
      seen[static_cast<size_t>(t)] = device.get();
      ZSmartPtr<MTLLibrary> library = device->newDefaultLibrary();
      for (int round = 0; round < kRounds; ++round) {
        const std::string name = "threads_test_" + std::to_string(t) + "_" + std::to_string(round);
        SMShaderRegistry::registerVertexFunction(name.c_str(), {&threadVertex, 0, 0});
        ZSmartPtr<MTLFunction> function = library->newFunctionWithName(name.c_str());
        MTLRenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = function;
        if (!function || !device->newRenderPipelineStateWithDescriptor(descriptor, nullptr)) failures.fetch_add(1);
      }
    });
  }
  go.store(true);
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0);
  for (MTLDevice* device : seen) EXPECT_EQ(device, MTLCreateSystemDefaultDevice().get());
}

}  // namespace
