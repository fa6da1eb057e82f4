#pragma once
// The system trust with the loopback cloud service's test CA as one more
// anchor, as the application is given it. A test program registers it above
// the system's own:
//   ZClassRegistration<cloud_test::CloudSimTrust> s_trust(ZSSLSystemTrust::kClassName, 0);
// and names the CA of the service it started (CloudSim::caPath) before the
// first TLS connection; an empty path adds nothing.

#include <fstream>
#include <iterator>
#include <string>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "platform/Security/ZSSLSystemTrustOpenSSL.h"

namespace cloud_test {

inline std::string& cloudSimAnchorPath() {
  static std::string path;
  return path;
}

class CloudSimTrust final : public ZSSLSystemTrustOpenSSL {
 public:
  static constexpr char kClassName[] = "CloudSimTrust";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CloudSimTrust, ZSSLSystemTrustOpenSSL>(this, name); }

  CloudSimTrust() {
    if (cloudSimAnchorPath().empty()) return;
    std::ifstream in(cloudSimAnchorPath(), std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ZSmartPtr<ZMutableArray> anchors = ZMutableArray::create();
    if (ZSmartPtr<ZOpenSSLCertificate> ca =
            ZOpenSSLCertificate::createWithPEM(ZData::createWithBytes(pem.data(), pem.size()).get())) {
      anchors->addObject(ca);
      addAnchors(anchors.get());
    }
  }
};

}  // namespace cloud_test
