#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/ZResult.h"
#include "security/ZSecurityResults.h"

namespace {

struct NamedCode {
  int32_t name;
  int32_t value;
  const char* text;
};

// The values are pinned: callers, logs and the screens' texts rely on them.
TEST(ZSecurityResultsTest, CodesKeepTheirValuesAndHaveTexts) {
  const NamedCode codes[] = {
      {kZSSLErrorNegotiationFailed, -12000, "TLS: negotiation failed"},
      {kZSSLErrorChainNotVerified, -12001, "TLS: certificate chain not verified"},
      {kZSSLErrorCommonNameMismatch, -12002, "TLS: common name does not match"},
      {kZSSLErrorSelfSigned, -12003, "TLS: self-signed certificate"},
      {kZSSLErrorNoAltNameMatch, -12004, "TLS: no subject alternative name matches"},
      {kZSSLErrorCertificateExpired, -12005, "TLS: certificate expired"},
      {kZSSLErrorRejectedBySystemTrust, -1, "Fail"},
      {kZResultSSHFailed, -2105, "SSH: failed"},
      {kZResultSSHNegotiationFailed, -2106, "SSH: negotiation failed"},
      {kZResultSSHPublicKeyUnverified, -2107, "SSH: public key unverified"},
      {kZResultSSHAuthenticationFailed, -2108, "SSH: authentication failed"},
      {kZResultSSHPasswordExpired, -2109, "SSH: password expired"},
      {kZResultSSHMethodNotSupported, -2110, "SSH: authentication method not supported by the server"},
      {kZResultSSHPrivateKeyUnreadable, -2111, "SSH: file not found"},
      {kZResultSSHDestinationUnreachable, -2112, "SSH: server cannot reach the destination"},
      {kZResultSSHChannelRequestDenied, -2113, "SSH: channel request denied"},
      {kZResultSSHKeyExchangeFailed, -2114, "SSH: key exchange failed"},
      {kZResultSSHPrivateKeyNotSet, -2115, "SSH: private key not set"},
      {kZSSHResultHostKeyNotAccepted, -2116, "SSH: host key not accepted"},
      {kZSSHResultHostKeyChanged, -2117, "SSH: host key changed"},
      {kZCryptorParamError, -4300, "Cryptor: parameter error"},
      {kZCryptorMemoryFailure, -4302, "Cryptor: memory failure"},
      {kZCryptorAlignmentError, -4303, "Cryptor: not a whole number of blocks"},
      {kZCryptorFailure, -4308, "Cryptor: failure"},
      {kZCryptorKeySizeError, -4310, "Cryptor: key size not supported"},
      {kZKeychainCloudInsufficientData, -10, "Insufficient data"},
      {kZKeychainCloudWrongPassword, -16, "Keychain cloud: wrong password or damaged secret"},
      {kZResultKeychainForeignOwner, -16101, "Keychain: owned by another user"},
      {kZResultKeychainLink, -16102, "Keychain: a link in place of a file or folder"},
  };
  for (const NamedCode& code : codes) {
    EXPECT_EQ(code.name, code.value);
    EXPECT_STREQ(zResultCodeMessage(code.value), code.text) << code.value;
  }
}

}  // namespace
