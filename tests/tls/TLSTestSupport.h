#pragma once
// Certificates of the test set as the objects under test.

#include <string>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "foundation/ZData.h"
#include "tests/foundation/TemporaryFolder.h"

namespace tls_test {

inline ZSmartPtr<ZData> dataOf(const std::string& bytes) { return ZData::createWithBytes(bytes.data(), bytes.size()); }

// The first certificate of a PEM file.
inline ZSmartPtr<ZOpenSSLCertificate> loadCertificate(const std::string& path) {
  return ZOpenSSLCertificate::createWithPEM(dataOf(file_test::readFile(path)).get());
}

}  // namespace tls_test
