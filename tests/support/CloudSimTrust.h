#pragma once
// The system trust with the loopback cloud service's test CA as one more
// anchor, as the application is given it. A test program registers it above
// the system's own:
//   ZClassRegistration<cloud_test::CloudSimTrust> s_trust(ZSSLSystemTrust::kClassName, 0);
// and names the CA of the service it started (setCloudSimAnchor with
// CloudSim::caPath); an empty path adds nothing. Connections verify on their
// own threads, so the name is kept under a lock.

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "platform/Security/ZSSLSystemTrustOpenSSL.h"

namespace cloud_test {

inline std::mutex& cloudSimAnchorLock() {
  static std::mutex lock;
  return lock;
}

inline std::string& cloudSimAnchorStore() {
  static std::string path;
  return path;
}

inline void setCloudSimAnchor(const std::string& path) {
  std::lock_guard hold(cloudSimAnchorLock());
  cloudSimAnchorStore() = path;
}

inline std::string cloudSimAnchor() {
  std::lock_guard hold(cloudSimAnchorLock());
  return cloudSimAnchorStore();
}

class CloudSimTrust final : public ZSSLSystemTrustOpenSSL {
 public:
  static constexpr char kClassName[] = "CloudSimTrust";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CloudSimTrust, ZSSLSystemTrustOpenSSL>(this, name); }

  CloudSimTrust() {
    const std::string path = cloudSimAnchor();
    if (path.empty()) return;
    std::ifstream in(path, std::ios::binary);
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
