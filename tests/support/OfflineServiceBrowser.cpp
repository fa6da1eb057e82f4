// Puts the scripted service-discovery network ahead of the system's browser
// in every test program that does not ask for the real daemon: a computer
// list that starts Bonjour in a test must never make the machine's own
// avahi-daemon query the real network. The network starts with the one
// domain "local." and no services.

#include "tests/support/FakeNetServices.h"

namespace {

ZClassRegistration<test_doubles::FakeNetServiceBrowser> s_offlineBrowser(ZNetServiceBrowser::kClassName, 0);

}  // namespace
