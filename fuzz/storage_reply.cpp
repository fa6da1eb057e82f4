// The storage API reply reader on arbitrary replies: the result header of a
// download and the body by its media type, in both dialects.
//
// Input: one byte of choices (bit 0 the cloud dialect, bits 1-2 the style,
// bits 3-5 the Content-Type), two bytes of HTTP status, then a field value up
// to the first line feed (the result header, or the Content-Type when that
// is the fuzzed choice) and the body.
//
// Besides running clean under the sanitizers: the error is 0 or -1 and a
// failed read has no result; Dropbox's status is the HTTP mapping; the cloud
// service's is its own "status" number when the result carries one, else the
// HTTP mapping for a non-2xx reply, else 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPJSONMessage.h"
#include "http/ZHTTPResponse.h"

namespace {

const char* const kContentTypes[] = {
    nullptr,      "application/json", "application/json; charset=utf-8", "application/x-plist", "application/plist",
    "text/plain", "APPLICATION/JSON",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 3) return 0;
  const bool cloud = input[0] & 1;
  const int32_t style = ((input[0] >> 1) & 3) % 3;
  const uint32_t typeChoice = (input[0] >> 3) & 7;
  const int32_t httpStatus = ((input[1] << 8) | input[2]) % 600;
  const std::string rest(reinterpret_cast<const char*>(input) + 3, size - 3);
  const size_t split = rest.find('\n');
  const std::string field = split == std::string::npos ? std::string() : rest.substr(0, split);
  const std::string body = split == std::string::npos ? rest : rest.substr(split + 1);

  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  const bool fuzzedType = typeChoice == 7;
  if (fuzzedType || kContentTypes[typeChoice]) {
    if (ZSmartPtr<ZString> type = fuzzedType ? zString(field) : zString(kContentTypes[typeChoice]))
      header->setField(zString("Content-Type").get(), type.get());
  }
  if (!fuzzedType && split != std::string::npos) {
    if (ZSmartPtr<ZString> value = zString(field))
      header->setField(zString(cloud ? "calyra-api-result" : "Dropbox-API-Result").get(), value.get());
  }
  const ZSmartPtr<ZHTTPResponse> response = ZHTTPResponse::create(httpStatus, nullptr, nullptr, header.get());
  const ZSmartPtr<ZData> data = ZData::createWithBytes(body.data(), body.size());

  const ZHTTPJSONMessage::Reply reply = ZHTTPJSONMessage::readReply(cloud, style, response.get(), data.get());
  if (reply.error != 0 && reply.error != -1) std::abort();
  if (reply.error != 0 && reply.result) std::abort();
  const int32_t mapped = ZHTTPJSONMessage::statusForHTTPStatus(httpStatus);
  if (!cloud) {
    if (reply.status != mapped) std::abort();
    return 0;
  }
  const ZSmartPtr<ZDictionary> values = zCast<ZDictionary>(reply.result);
  const ZSmartPtr<ZNumber> own = values ? values->objectForKeyAs<ZNumber>(zString("status").get()) : nullptr;
  const int32_t expected = own ? own->intValue() : (httpStatus >= 200 && httpStatus <= 299 ? 0 : mapped);
  if (reply.status != expected) std::abort();
  return 0;
}
