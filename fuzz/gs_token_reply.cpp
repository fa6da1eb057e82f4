// The token service's reply to a refresh, on arbitrary bodies: never a
// crash, and renewed or refused only for a JSON object; a renewal's tokens
// are strings or nothing.
//
// Input: the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "app/serverlist/CYGSTokenReply.h"
#include "foundation/ZData.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const cy_gs_requests::TokenReply reply = cy_gs_requests::readTokenReply(ZData::createWithBytes(data, size).get());
  if (size == 0) check(reply.kind == cy_gs_requests::TokenReplyKind::kUnreadable);
  // A text another parser reads as something other than an object is no
  // answer, whatever it holds.
  const nlohmann::json other = nlohmann::json::parse(body, nullptr, false);
  if (!other.is_discarded() && !other.is_object()) check(reply.kind == cy_gs_requests::TokenReplyKind::kUnreadable);
  if (reply.kind != cy_gs_requests::TokenReplyKind::kRenewed) check(!reply.accessToken && !reply.refreshToken);
  return 0;
}
