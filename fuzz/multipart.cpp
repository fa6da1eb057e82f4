// Multipart reading on arbitrary bytes. The first byte gives the boundary's
// length (1 to 8), the next bytes the boundary, the rest the body. Besides
// running clean under the sanitizers, whatever parses must survive being
// written again under a fresh boundary and read back: the same number of
// parts with the same bytes and content types.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ZStringUTF8.h"
#include "http/ZMIMENode.h"

namespace {

std::string bytesOf(const ZData* data) {
  return data && data->length() ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length())
                                : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  const size_t boundaryLength = input[0] % 8 + 1;
  if (size < 1 + boundaryLength) return 0;
  ZSmartPtr<ZString> boundary = ZString::createWithBytes(input + 1, boundaryLength, kZStringEncodingUTF8);
  if (!boundary) return 0;
  ZSmartPtr<ZData> body = ZData::createWithBytes(input + 1 + boundaryLength, size - 1 - boundaryLength);
  ZSmartPtr<ZMutableArray> parts = ZMIMENode::parseMultipart(body.get(), boundary.get());
  if (!parts) return 0;

  ZSmartPtr<ZString> fresh;
  ZSmartPtr<ZMutableData> written = ZMIMENode::serializeMultipart(parts.get(), &fresh);
  ZSmartPtr<ZMutableArray> again = ZMIMENode::parseMultipart(written.get(), fresh.get());
  if (!again || again->count() != parts->count()) abort();
  for (uint64_t i = 0; i < parts->count(); ++i) {
    ZSmartPtr<ZMIMENode> before = parts->objectAtIndexAs<ZMIMENode>(i);
    ZSmartPtr<ZMIMENode> after = again->objectAtIndexAs<ZMIMENode>(i);
    if (bytesOf(before->data().get()) != bytesOf(after->data().get())) abort();
    if (zUTF8(before->contentType().get()) != zUTF8(after->contentType().get())) abort();
  }
  return 0;
}
