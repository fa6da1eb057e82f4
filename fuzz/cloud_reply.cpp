// A cloud request's reply handling on arbitrary replies: any HTTP status and
// body must end the exchange with exactly one outcome (the reply fired for
// status 0 only, one failure, the session told the client is too old, or
// the request waiting for or resent to a renewed session), never crash and
// never fire the reply for a reply that is not a dictionary with status 0.
//
// Input: byte 0 picks the HTTP status (bit 0: 200 or 500), whether failures
// have a listener (bit 1) and whether the session is fresh (bit 2); the rest
// is the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/serverlist/CYGSMessageImpl.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZStringUTF8.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/cloudrequests/CloudRequestFakes.h"

using cloud_request_test::FakeExchange;
using cloud_request_test::FakeSession;

namespace {

ZClassRegistration<FakeExchange> s_exchange(ZHTTPConnection::kClassName, 0);

void check(bool condition) {
  if (!condition) std::abort();
}

// Whether the body is a dictionary whose "status" is the whole number 0.
bool isSuccess(const std::string& body) {
  ZSmartPtr<ZDictionary> reply = zCast<ZDictionary>(ZPropertyList::readBinary(body.data(), body.size()));
  if (!reply) return false;
  ZSmartPtr<ZNumber> status = zCast<ZNumber>(reply->objectForKey(zString("status").get()));
  if (!status) return false;
  const ZNumberType type = status->type();
  return type != kZNumberBool && type != kZNumberFloat && type != kZNumberDouble && status->longLongValue() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  const int32_t httpStatus = (flags & 1) ? 500 : 200;

  FakeExchange::Use use;
  ZSmartPtr<FakeSession> session = FakeSession::create("https://127.0.0.1:8443/api/");
  session->m_fresh = (flags & 4) != 0;
  ZSmartPtr<CYGSMessageImpl> message = CYGSMessageImpl::create(session.get(), zString("register").get(), nullptr, 0);
  int replies = 0;
  int failures = 0;
  message->replied().addSelector(&use, [&](CYGSMessage*, ZDictionary* reply) {
    check(reply != nullptr);
    ++replies;
  });
  if (flags & 2)
    message->failed().addSelector(&use, [&](CYGSMessage*, int32_t code) {
      check(code < 0);
      ++failures;
    });
  message->send();
  FakeExchange::last()->respond(httpStatus, body);

  const bool success = httpStatus == 200 && isSuccess(body);
  check(replies == (success ? 1 : 0));
  const int outcomes = replies + failures + static_cast<int>(session->m_failures.size()) + session->m_updateRequired +
                       (message->isWaitingForSession() ? 1 : 0) + (FakeExchange::made().size() == 2 ? 1 : 0);
  check(outcomes == 1);
  message->cancel();
  check(session->m_stateChangedListeners.count() == 0);
  return 0;
}
