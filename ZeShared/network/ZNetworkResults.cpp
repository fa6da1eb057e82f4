#include "network/ZNetworkResults.h"

#include "foundation/ZResult.h"

namespace {

// The zlib codes and the connecting codes have their texts in the
// foundation's table.
constexpr ZResultCodeText kTexts[] = {
    {kZResultUDPPacketLength, "Reliable UDP: invalid packet length"},
    {kZWebSocketReadControl, "WebSocket: control frame"},
    {kZWebSocketReadText, "WebSocket: text message"},
    {kZWebSocketBadFrame, "WebSocket: invalid frame"},
    {kZWebSocketTruncated, "WebSocket: truncated frame"},
    {kZResultProxyInvalidResponse, "Proxy: invalid response"},
    {kZResultProxyAuthenticationFailed, "Proxy: invalid username or password"},
    {kZResultProxyNoAcceptableMethod, "Proxy: invalid authentication type"},
};

const ZResultCodeTable s_table("network", kTexts);

}  // namespace
