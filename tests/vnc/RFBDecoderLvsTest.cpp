// The plain decoders against libvncserver: the fixture's pattern (red x,
// green y, blue x ^ y, each taken to 8 bits) asked for in one encoding at a
// time at 32 bits per pixel, every rectangle of the answer decoded, and the
// frame buffer compared with the pattern exactly. The rich cursor is asked
// for too, so that the server sends its cursor apart (skipped here) instead
// of painting it into the picture. RRE and CoRRE are not here: on this
// pattern libvncserver always falls back to Raw for them.

#include <gtest/gtest.h>

#include <cstdint>

#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBDecoderHextile.h"
#include "app/vnc/RFBDecoderRaw.h"
#include "app/vnc/RFBNetworkDest.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"
#include "tests/vnc/LvsFixture.h"
#include "tests/vnc/RFBServerMessageSupport.h"

namespace {

constexpr int64_t kWidth = 320;
constexpr int64_t kHeight = 240;
constexpr int32_t kRichCursor = -239;

class RFBDecoderLvs : public testing::TestWithParam<int32_t> {};

TEST_P(RFBDecoderLvs, DecodesTheFixturesPatternExactly) {
  const int32_t encoding = GetParam();
  vnc_test::LvsFixture server;
  ASSERT_TRUE(server.start("3.8"));
  vnc_test::LoopbackEngine engine(static_cast<int>(server.port()));
  ASSERT_TRUE(engine.connected);
  RFBClient* client = engine.client.get();
  vnc_test::plainHandshake(client, nullptr, false);
  ZSmartPtr<RFBFramebuffer> frameBuffer = engine.layer->frameBuffer();
  ASSERT_EQ(frameBuffer->bitmapSize(), (ZIntSize{kWidth, kHeight}));

  ASSERT_EQ(client->setPixelFormat(32), 0);
  ZSmartPtr<ZMutableArray> encodings = ZMutableArray::create();
  encodings->addObject(ZNumber::numberWithInt(encoding));
  encodings->addObject(ZNumber::numberWithInt(kRichCursor));
  ASSERT_EQ(client->setEncodings(encodings.get(), false), 0);
  ASSERT_EQ(client->requestUpdate(false, {0, 0, kWidth, kHeight}), 0);

  ZSmartPtr<RFBDecoder> decoder;
  switch (encoding) {
    case 0: decoder = ZSmartPtr<RFBDecoder>(new RFBDecoderRaw()); break;
    default: decoder = ZSmartPtr<RFBDecoder>(new RFBDecoderHextile()); break;
  }
  RFBNetworkSource* source = client->source().get();
  decoder->attach(source, frameBuffer.get());
  RFBPixelFormat format;
  uint8_t head[4];
  ASSERT_EQ(source->readExactly(head, 4), 0);
  ASSERT_EQ(head[0], 0);
  const int count = head[2] << 8 | head[3];
  int64_t painted = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t header[12];
    ASSERT_EQ(source->readExactly(header, 12), 0);
    const ZIntRect rect{header[0] << 8 | header[1], header[2] << 8 | header[3], header[4] << 8 | header[5],
                        header[6] << 8 | header[7]};
    const int32_t got = header[8] << 24 | header[9] << 16 | header[10] << 8 | header[11];
    if (got == kRichCursor) {
      ASSERT_EQ(source->skip(rect.width * rect.height * 4 + (rect.width + 7) / 8 * rect.height), 0);
      continue;
    }
    ASSERT_EQ(got, encoding) << "rectangle " << i;
    ASSERT_EQ(decoder->decode(rect, format), 0) << "rectangle " << i;
    painted += rect.width * rect.height;
  }
  EXPECT_EQ(painted, kWidth * kHeight);
  ZBitmap* bitmap = frameBuffer->bitmap();
  int64_t wrong = 0;
  for (int64_t y = 0; y < kHeight; ++y) {
    for (int64_t x = 0; x < kWidth; ++x) {
      const uint8_t* pixel = bitmap->rowPointer(y) + 4 * x;
      const uint8_t want[3] = {static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(y), static_cast<uint8_t>(x)};
      if ((pixel[0] != want[0] || pixel[1] != want[1] || pixel[2] != want[2]) && wrong++ < 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Encodings, RFBDecoderLvs, testing::Values(0, 5),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return std::string("encoding") + std::to_string(info.param);
                         });

}  // namespace
