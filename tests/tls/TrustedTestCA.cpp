#include "tests/tls/TrustedTestCA.h"

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "platform/Security/ZSSLSystemTrustOpenSSL.h"
#include "tests/tls/TLSTestSupport.h"
#include "tests/tls/TestCertificates.h"

namespace tls_test {

namespace {

std::atomic<int> s_holds{0};

// The system trust, with the test CA as one more anchor while a
// TrustTestCA lives. Registered ahead of the plain one.
class TestCASystemTrust final : public ZSSLSystemTrustOpenSSL {
 public:
  static constexpr char kClassName[] = "TestCASystemTrust";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<TestCASystemTrust, ZSSLSystemTrustOpenSSL>(this, name); }

  TestCASystemTrust() {
    if (!TrustTestCA::active()) return;
    ZSmartPtr<ZMutableArray> anchors = ZMutableArray::create();
    anchors->addObject(loadCertificate(TestCertificates::shared().ca.certificate));
    addAnchors(anchors.get());
  }
};

ZClassRegistration<TestCASystemTrust> s_registration(ZSSLSystemTrust::kClassName, 0);

}  // namespace

TrustTestCA::TrustTestCA() { ++s_holds; }
TrustTestCA::~TrustTestCA() { --s_holds; }
bool TrustTestCA::active() { return s_holds.load() > 0; }

}  // namespace tls_test
