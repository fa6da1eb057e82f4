#include "security/ZSecurityResults.h"

#include "foundation/ZResult.h"

namespace {

// The SSH codes -2105, -2106, -2108, -2111, -2116 and -2117 have their texts in
// the foundation's table.
constexpr ZResultCodeText kTexts[] = {
    {kZSSLErrorNegotiationFailed, "TLS: negotiation failed"},
    {kZSSLErrorChainNotVerified, "TLS: certificate chain not verified"},
    {kZSSLErrorCommonNameMismatch, "TLS: common name does not match"},
    {kZSSLErrorSelfSigned, "TLS: self-signed certificate"},
    {kZSSLErrorNoAltNameMatch, "TLS: no subject alternative name matches"},
    {kZSSLErrorCertificateExpired, "TLS: certificate expired"},
    {kZResultSSHPublicKeyUnverified, "SSH: public key unverified"},
    {kZResultSSHPasswordExpired, "SSH: password expired"},
    {kZResultSSHMethodNotSupported, "SSH: authentication method not supported by the server"},
    {kZResultSSHDestinationUnreachable, "SSH: server cannot reach the destination"},
    {kZResultSSHChannelRequestDenied, "SSH: channel request denied"},
    {kZResultSSHKeyExchangeFailed, "SSH: key exchange failed"},
    {kZResultSSHPrivateKeyNotSet, "SSH: private key not set"},
    {kZCryptorParamError, "Cryptor: parameter error"},
    {kZCryptorMemoryFailure, "Cryptor: memory failure"},
    {kZCryptorAlignmentError, "Cryptor: not a whole number of blocks"},
    {kZCryptorFailure, "Cryptor: failure"},
    {kZCryptorKeySizeError, "Cryptor: key size not supported"},
    {kZKeychainCloudWrongPassword, "Keychain cloud: wrong password or damaged secret"},
    {kZResultKeychainForeignOwner, "Keychain: owned by another user"},
    {kZResultKeychainLink, "Keychain: a link in place of a file or folder"},
};

const ZResultCodeTable s_table("security", kTexts);

}  // namespace
