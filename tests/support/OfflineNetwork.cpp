// Keeps what the application looks for on the network off the network in
// every test program that does not test those parts itself:
//  - the scripted service-discovery network goes ahead of the system's
//    browser, so a computer list that starts Bonjour never makes the
//    machine's own avahi-daemon query the real network; it starts with the
//    one domain "local." and no services;
//  - the reachability monitor watches loopback's own address, so a cloud
//    session made in a test never looks the maker's host up in the DNS.

#include "platform/SystemConfiguration/ZNetworkReachabilityNetlink.h"
#include "tests/support/FakeNetServices.h"

namespace {

ZClassRegistration<test_doubles::FakeNetServiceBrowser> s_offlineBrowser(ZNetServiceBrowser::kClassName, 0);

const bool s_offlineReachability = [] {
  ZNetworkReachabilityNetlink::setMonitoredHost("127.0.0.1");
  return true;
}();

}  // namespace
