#include "app/serverlist/CYGSTokenReply.h"

#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZJSON.h"

namespace cy_gs_requests {

TokenReply readTokenReply(const ZData* body) {
  TokenReply reply;
  if (!body || body->length() == 0) return reply;
  ZSmartPtr<ZString> text = ZString::createWithData(body, kZStringEncodingUTF8);
  if (!text) return reply;
  ZSmartPtr<ZDictionary> root = zCast<ZDictionary>(ZJSON::parse(text.get()));
  if (!root) return reply;
  ZSmartPtr<ZNumber> status = zCast<ZNumber>(root->objectForKey(zString("status").get()));
  // A truth value or a fraction is no status.
  const bool renewed = status && status->type() != kZNumberBool && status->doubleValue() == 0;
  if (!renewed) {
    reply.kind = TokenReplyKind::kRefused;
    return reply;
  }
  reply.kind = TokenReplyKind::kRenewed;
  reply.accessToken = zCast<ZString>(root->objectForKey(zString("access_token").get()));
  reply.refreshToken = zCast<ZString>(root->objectForKey(zString("refresh_token").get()));
  return reply;
}

}  // namespace cy_gs_requests
