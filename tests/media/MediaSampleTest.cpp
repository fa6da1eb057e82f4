#include <gtest/gtest.h>

#include "foundation/ZData.h"
#include "media/ZMediaSample.h"
#include "media/ZMediaSampleBufferCVPB.h"
#include "platform/CoreVideo/CVPixelBuffer.h"

namespace {

TEST(ZMediaType, AnswersStoredValuesAndZeroForMissingKeys) {
  ZSmartPtr<ZMediaType> type = ZMediaType::create(kZMediaTypeNV12);
  type->setIntValueForKey(kZMediaTypeWidth, 64);
  type->setIntValueForKey(kZMediaTypeUVOffset, 3072);
  EXPECT_EQ(type->format(), 304);
  EXPECT_EQ(type->intValueForKey(1), 64);
  EXPECT_EQ(type->intValueForKey(12), 3072);
  EXPECT_EQ(type->intValueForKey(kZMediaTypeHeight), 0);
  EXPECT_EQ(type->intValueForKey(-1), 0);
}

TEST(ZMediaSampleBufferMemory, FirstByteIsTheDataAndEmptyDataHasNone) {
  const uint8_t bytes[] = {7, 8, 9};
  ZSmartPtr<ZData> data = ZData::createWithBytes(bytes, sizeof bytes);
  ZSmartPtr<ZMediaSampleBufferMemory> buffer = ZMediaSampleBufferMemory::create(data.get());
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->data(), data->bytes());
  EXPECT_EQ(buffer->length(), 3u);
  EXPECT_EQ(ZMediaSampleBufferMemory::create(ZData::createWithBytes(nullptr, 0).get())->data(), nullptr);
  EXPECT_FALSE(ZMediaSampleBufferMemory::create(nullptr));
}

TEST(ZMediaSample, HoldsItsTypeAndBufferAndCastsTheBufferByKind) {
  ZSmartPtr<CVPixelBuffer> pixelBuffer;
  ASSERT_EQ(CVPixelBufferCreate(16, 8, kCVPixelFormatType_422YpCbCr8, &pixelBuffer), kCVReturnSuccess);
  ZSmartPtr<ZMediaSampleBufferCVPB> buffer = ZMediaSampleBufferCVPB::create(pixelBuffer.get());
  ZSmartPtr<ZMediaType> type = ZMediaType::create(kZMediaType2VUY);
  ZSmartPtr<ZMediaSample> sample = ZMediaSample::create(type.get(), buffer.get());
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->mediaType(), type.get());
  EXPECT_EQ(zCastBorrowed<ZMediaSampleBufferCVPB>(sample->buffer())->pixelBuffer(), pixelBuffer.get());
  EXPECT_FALSE(zCastBorrowed<ZMediaSampleBufferMemory>(sample->buffer()));
  EXPECT_FALSE(ZMediaSample::create(nullptr, buffer.get()));
  EXPECT_FALSE(ZMediaSample::create(type.get(), nullptr));
}

}  // namespace
