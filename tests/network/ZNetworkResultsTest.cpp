#include <gtest/gtest.h>

#include <string>

#include "foundation/ZResult.h"
#include "network/ZNetworkResults.h"

namespace {

// The network layer's codes keep their values and log texts: callers, stored
// logs and the user texts keyed by code rely on both.
TEST(ZNetworkResultsTest, EveryCodeHasItsValueAndText) {
  struct Case {
    int32_t code;
    int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {kZResultUDPPacketLength, -12, "Reliable UDP: invalid packet length"},
      {kZResultZLibError, -130, "ZLib error"},
      {kZResultZLibNoProgress, -131, "Zlib buf error"},
      {kZWebSocketReadControl, -150, "WebSocket: control frame"},
      {kZWebSocketReadText, -151, "WebSocket: text message"},
      {kZWebSocketBadFrame, -152, "WebSocket: invalid frame"},
      {kZWebSocketTruncated, -153, "WebSocket: truncated frame"},
      {kZResultProxyInvalidResponse, -700, "Proxy: invalid response"},
      {kZResultProxyAuthenticationFailed, -701, "Proxy: invalid username or password"},
      {kZResultProxyNoAcceptableMethod, -702, "Proxy: invalid authentication type"},
      {kZResultNoAddress, -1500, "RFBClient: address resolve error"},
      {kZResultConnectionTimeout, -1501, "RFBClient: connection timeout error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, c.value) << c.text;
    EXPECT_STREQ(zResultCodeMessage(c.code), c.text) << c.value;
  }
}

}  // namespace
