#include "tests/cloudlist/CloudListTestSupport.h"

#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPRequest.h"

namespace cloud_list_test {

namespace {

ZClassRegistration<FakeExchange> s_exchange(ZHTTPConnection::kClassName, 0);

std::string nameOf(FakeExchange* exchange) {
  const std::string path = zUTF8(exchange->request()->url()->path().get());
  const std::string base = "/api/";
  return path.rfind(base, 0) == 0 ? path.substr(base.size()) : path;
}

}  // namespace

void CloudListTest::SetUp() {
  FakeExchange::forget();
  m_clock = ZManualClock::create();
  ZMainLoop::main()->setClock(m_clock.get());
  session()->reset();
  m_owner = zNew<TestOwner>();
  m_list = zCast<CYNetScannerInetImpl>(CYNetScannerInet::create(m_owner.get()));
  ASSERT_TRUE(m_list);
  m_list->m_serversCallback.addSelector(this, [this](CYNetScannerInet* list, bool loaded, ZArray* records) {
    EXPECT_EQ(list, m_list.get());
    m_servers.push_back({loaded, ZSmartPtr<ZArray>(records)});
  });
  m_list->m_groupsCallback.addSelector(this, [this](CYNetScannerInet*, ZArray* groups, int64_t stamp) {
    m_groups.push_back({ZSmartPtr<ZArray>(groups), stamp});
  });
  m_list->m_connectionStateCallback.addSelector(this, [this]() { ++m_stateEvents; });
  m_list->m_chatCallback.addSelector(this, [this](ZDictionary* chat) { m_chats.emplace_back(chat); });
}

void CloudListTest::TearDown() {
  m_list.reset();
  m_owner.reset();
  ZMainLoop::main()->runFor(0);
  ZMainLoop::main()->setClock(nullptr);
  session()->reset();
}

std::vector<Wire> CloudListTest::onWire() {
  std::vector<Wire> wires;
  for (const ZSmartPtr<FakeExchange>& exchange : FakeExchange::made()) {
    if (!exchange->started() || exchange->cancelled() || m_answered.count(exchange.get())) continue;
    ZSmartPtr<ZData> body = exchange->request()->body();
    ZSmartPtr<ZDictionary> decoded = body ? zCast<ZDictionary>(ZPropertyList::readBinaryData(body.get())) : nullptr;
    wires.push_back({exchange.get(), nameOf(exchange.get()), decoded});
  }
  return wires;
}

std::vector<std::string> CloudListTest::namesOnWire() {
  std::vector<std::string> names;
  for (const Wire& wire : onWire()) names.push_back(wire.name);
  return names;
}

Wire CloudListTest::only(const std::string& name) {
  std::vector<Wire> found;
  for (const Wire& wire : onWire()) {
    if (wire.name == name) found.push_back(wire);
  }
  EXPECT_EQ(found.size(), 1u) << name;
  return found.empty() ? Wire{nullptr, name, nullptr} : found.front();
}

void CloudListTest::answer(const Wire& wire, ZDictionary* reply) {
  ASSERT_NE(wire.exchange, nullptr);
  ZSmartPtr<ZMutableDictionary> full = reply ? zMutableCopyAs<ZMutableDictionary>(reply) : ZMutableDictionary::create();
  if (!full->objectForKey(zString("status").get())) full->setObjectForKey(number(0).get(), zString("status").get());
  ZSmartPtr<ZData> data = ZPropertyListWriter::dataWithObject(full.get());
  m_answered.insert(wire.exchange);
  wire.exchange->respond(200, std::string(reinterpret_cast<const char*>(data->bytes()), data->length()));
}

void CloudListTest::answerStatus(const Wire& wire, int32_t status) {
  answer(wire, dict({{"status", number(status)}}).get());
}

void CloudListTest::answerList(ZArray* machines, ZArray* groups, ZObject* lastGroupsUpdate) {
  ZSmartPtr<ZMutableDictionary> reply = ZMutableDictionary::create();
  if (machines) reply->setObjectForKey(machines, zString("machines").get());
  if (groups) reply->setObjectForKey(groups, zString("groups").get());
  if (lastGroupsUpdate) reply->setObjectForKey(lastGroupsUpdate, zString("lastGroupsUpdate").get());
  answer(only("machinelist"), reply.get());
}

ZSmartPtr<ZString> text(const char* value) { return zString(value); }

ZSmartPtr<ZNumber> number(int64_t value) { return ZNumber::numberWithLongLong(value); }

ZSmartPtr<ZMutableDictionary> dict(std::initializer_list<std::pair<const char*, ZSmartPtr<ZObject>>> entries) {
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const auto& [key, value] : entries) dictionary->setObjectForKey(value.get(), zString(key).get());
  return dictionary;
}

ZSmartPtr<ZMutableArray> array(std::initializer_list<ZSmartPtr<ZObject>> elements) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const ZSmartPtr<ZObject>& element : elements) list->addObject(element.get());
  return list;
}

ZSmartPtr<ZMutableDictionary> machine(const char* uid, const char* name) {
  return dict({{"machineuid", text(uid)},
               {"name", text(name)},
               {"services", array({dict({{"name", text("vnc")}, {"port", number(5900)}})})}});
}

double tsOf(const Wire& wire) {
  ZSmartPtr<ZNumber> ts = wire.body ? zCast<ZNumber>(wire.body->objectForKey(zString("ts").get())) : nullptr;
  return ts ? ts->doubleValue() : -1;
}

}  // namespace cloud_list_test
