#pragma once
// Stands in for a user who installed the test CA into the system's store:
// while a TrustTestCA lives, the system trust that TLS sessions create trusts
// the test CA beside Debian's roots. Otherwise it is the plain system trust.

#include <atomic>

namespace tls_test {

class TrustTestCA {
 public:
  TrustTestCA();
  ~TrustTestCA();
  TrustTestCA(const TrustTestCA&) = delete;
  TrustTestCA& operator=(const TrustTestCA&) = delete;

  static bool active();
};

}  // namespace tls_test
