#include "platform/Metal/MTLCommandQueue.h"

#include "platform/Metal/MTLCommandBuffer.h"

ZSmartPtr<MTLCommandBuffer> MTLCommandQueue::commandBuffer() { return zNew<MTLCommandBuffer>(m_store.get()); }
