#include "media/ZMediaSample.h"

ZSmartPtr<ZMediaSample> ZMediaSample::create(ZMediaType* mediaType, ZMediaSampleBuffer* buffer) {
  if (!mediaType || !buffer) return nullptr;
  return ZSmartPtr<ZMediaSample>(new ZMediaSample(mediaType, buffer));
}
