#pragma once
// Records and listeners for the network-scanner tests: found computers made
// from short descriptions, and a recorder of what the union reports.

#include <string>
#include <vector>

#include "app/discovery/ZNetScanner.h"
#include "app/discovery/ZNetScannerServer.h"
#include "app/discovery/ZNetScannerService.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketAddress.h"
#include "platform/Foundation/ZMainLoop.h"

namespace netscanner_test {

struct Service {
  uint32_t type;
  int64_t port;
  uint32_t major = 0;
  uint32_t minor = 0;
};

inline ZSmartPtr<ZNetScannerService> service(const Service& wanted) {
  return ZNetScannerService::create(wanted.type, wanted.port, true, wanted.major, wanted.minor);
}

// A record with the name (none for null) and the numeric addresses.
inline ZSmartPtr<ZNetScannerServer> server(const char* name, const std::vector<std::string>& addresses,
                                           const std::vector<ZSmartPtr<ZNetScannerService>>& services) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const std::string& text : addresses) list->addObject(ZSocketAddress::createWithString(zString(text).get()));
  ZSmartPtr<ZNetScannerServer> record = addresses.empty() ? ZNetScannerServer::createWithString(nullptr)
                                                          : ZNetScannerServer::createWithAddresses(list.get());
  if (name) record->setName(zString(name).get());
  for (const ZSmartPtr<ZNetScannerService>& each : services) record->addService(each.get());
  return record;
}

template <class... Records>
ZSmartPtr<ZArray> list(const Records&... records) {
  ZSmartPtr<ZMutableArray> made = ZMutableArray::create();
  (made->addObject(records), ...);
  return made;
}

// Removes the target's entries from the scanner's three lists.
inline void detach(ZNetScanner* scanner, ZSelectorTarget target) {
  scanner->m_startedCallback.removeTarget(target);
  scanner->m_updatedCallback.removeTarget(target);
  scanner->m_finishedCallback.removeTarget(target);
}

// What a scanner reported, in order, as the listener saw it.
class Recorder {
 public:
  explicit Recorder(ZNetScanner* scanner) : m_scanner(scanner) {
    scanner->m_startedCallback.addSelector(this, [this](ZNetScanner*) { events.push_back("started"); });
    scanner->m_updatedCallback.addSelector(this, [this](ZNetScanner*, ZArray* servers) {
      events.push_back("updated " + std::to_string(servers->count()));
      last = ZSmartPtr<ZArray>(servers);
    });
    scanner->m_finishedCallback.addSelector(this, [this](ZNetScanner*) { events.push_back("finished"); });
  }
  ~Recorder() { detach(m_scanner.get(), this); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  std::vector<std::string> events;
  ZSmartPtr<ZArray> last;

 private:
  ZSmartPtr<ZNetScanner> m_scanner;
};

// Runs the main loop until what was posted so far has run.
inline void settle() {
  for (int turn = 0; turn < 3; ++turn) ZMainLoop::main()->runFor(0);
}

inline std::string text(const ZString* string) { return string ? zUTF8(string) : std::string("(null)"); }

}  // namespace netscanner_test
