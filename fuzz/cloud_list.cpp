// The cloud computer list on arbitrary replies: the bytes are the body of
// the reply to "machinelist" and then, when the list asked for one, of the
// reply to the long poll it started (so each machine list is read both as a
// list and as a push). Nothing may crash; every reported record is a cloud
// computer under the cloud suffix with at most the capped number of
// services and no more records than the reply had machines; after a reply
// with status 0 the list has nothing queued and exactly one long poll out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/discovery/cloud/CYCloudMachines.h"
#include "app/discovery/cloud/CYNetScannerInetImpl.h"
#include "app/settings/CYRecordDomains.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPRequest.h"
#include "platform/Foundation/ZMainLoop.h"
#include "tests/cloudlist/CloudListFakes.h"
#include "tests/cloudrequests/CloudRequestFakes.h"

using cloud_list_test::FakeCloudSession;
using cloud_request_test::FakeExchange;

namespace {

ZClassRegistration<FakeExchange> s_exchange(ZHTTPConnection::kClassName, 0);
ZClassRegistration<FakeCloudSession> s_session(CYGSConnection::kClassName, 0);

void check(bool condition) {
  if (!condition) std::abort();
}

// The body as a reply dictionary with the whole number 0 as "status".
ZSmartPtr<ZDictionary> successfulReply(const std::string& body) {
  ZSmartPtr<ZDictionary> reply = zCast<ZDictionary>(ZPropertyList::readBinary(body.data(), body.size()));
  ZSmartPtr<ZNumber> status = reply ? zCast<ZNumber>(reply->objectForKey(zString("status").get())) : nullptr;
  if (!status) return nullptr;
  const ZNumberType type = status->type();
  const bool whole = type != kZNumberBool && type != kZNumberFloat && type != kZNumberDouble;
  return whole && status->longLongValue() == 0 ? reply : nullptr;
}

// The live exchange of that request name, or null.
FakeExchange* live(const char* name) {
  FakeExchange* found = nullptr;
  for (const ZSmartPtr<FakeExchange>& exchange : FakeExchange::made()) {
    const std::string path = zUTF8(exchange->request()->url()->path().get());
    if (exchange->started() && !exchange->cancelled() && path == std::string("/api/") + name) {
      check(found == nullptr);
      found = exchange.get();
    }
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  FakeExchange::Use use;
  FakeCloudSession* session = FakeCloudSession::shared();
  session->reset();
  ZSmartPtr<CYNetScannerInetImpl> list = zCast<CYNetScannerInetImpl>(CYNetScannerInet::create(nullptr));
  check(list != nullptr);

  ZSmartPtr<ZDictionary> reply = successfulReply(body);
  ZSmartPtr<ZArray> machines = reply ? zCast<ZArray>(reply->objectForKey(zString("machines").get())) : nullptr;
  const ZSmartPtr<ZString> suffix = CYRecordDomains::cloudDomainSuffix();
  list->m_serversCallback.addSelector(&use, [&](CYNetScannerInet*, bool loaded, ZArray* records) {
    check(records != nullptr);
    if (!loaded) return check(records->count() == 0);
    check(records->count() <= (machines ? machines->count() : 0));
    for (uint64_t index = 0; index < records->count(); ++index) {
      auto* info = zCastBorrowed<CYServerInfo>(records->objectAtIndexNoRetain(index));
      check(info && info->host() && info->host()->hasSuffix(suffix.get()));
      check(info->connections()->count() <= cy_cloud_machines::kMaxServices);
    }
  });

  list->start();
  session->moveTo(2, 3);
  FakeExchange* request = live("machinelist");
  check(request != nullptr);
  request->respond(200, body);
  if (FakeExchange* poll = live("machinelistupdate")) poll->respond(200, body);
  ZMainLoop::main()->runFor(0);

  if (reply) {
    check(list->queuedRequests() == 0);
    check(live("machinelistupdate") != nullptr);
  }
  list->stop();
  list->m_serversCallback.removeTarget(&use);
  check(live("machinelistupdate") == nullptr);
  return 0;
}
