#pragma once
// The result codes of the security layer: TLS, SSH, the AES cryptors, the
// cloud keychain and the platform's keychain, cipher and trust stand-ins.
// Everything else these parts return is a foundation code
// (foundation/ZResultCodes.h). Values never change: callers, stored logs and
// the screens' texts rely on them.

#include <cstdint>

#include "foundation/ZResultCodes.h"

// TLS: the handshake and the check of the server's certificate.
// No secure session: the context could not be set up, the handshake failed,
// or a peer that must send a certificate sent none.
inline constexpr int32_t kZSSLErrorNegotiationFailed = -12000;
inline constexpr int32_t kZSSLErrorChainNotVerified = -12001;
inline constexpr int32_t kZSSLErrorCommonNameMismatch = -12002;
inline constexpr int32_t kZSSLErrorSelfSigned = -12003;
inline constexpr int32_t kZSSLErrorNoAltNameMatch = -12004;
// The server's certificate, or one above it, is past its end date.
inline constexpr int32_t kZSSLErrorCertificateExpired = -12005;
// The platform's trust refused a chain for a reason none of the codes above
// names, or could not judge it at all.
inline constexpr int32_t kZSSLErrorRejectedBySystemTrust = kZResultFail;

// SSH: what libssh2 reports, mapped, and the session's own checks.
inline constexpr int32_t kZResultSSHFailed = -2105;
inline constexpr int32_t kZResultSSHNegotiationFailed = -2106;
inline constexpr int32_t kZResultSSHPublicKeyUnverified = -2107;
inline constexpr int32_t kZResultSSHAuthenticationFailed = -2108;
inline constexpr int32_t kZResultSSHPasswordExpired = -2109;
// The server offers no authentication method the settings allow.
inline constexpr int32_t kZResultSSHMethodNotSupported = -2110;
// The private key is missing, or cannot be read with the passphrase given.
inline constexpr int32_t kZResultSSHPrivateKeyUnreadable = -2111;
// The server cannot reach the tunnel's destination.
inline constexpr int32_t kZResultSSHDestinationUnreachable = -2112;
// The server refused the channel, by policy or for another reason.
inline constexpr int32_t kZResultSSHChannelRequestDenied = -2113;
inline constexpr int32_t kZResultSSHKeyExchangeFailed = -2114;
inline constexpr int32_t kZResultSSHPrivateKeyNotSet = -2115;
// A server offered a key that nobody accepted: the user declined it, or there
// was no one to ask.
inline constexpr int32_t kZSSHResultHostKeyNotAccepted = -2116;
// A server offered a key other than the one stored for it.
inline constexpr int32_t kZSSHResultHostKeyChanged = -2117;

// AES cryptors: statuses keep the values callers of the platform's cryptors
// know.
inline constexpr int32_t kZCryptorSuccess = 0;
inline constexpr int32_t kZCryptorParamError = -4300;  // a null input, overlapping buffers
inline constexpr int32_t kZCryptorMemoryFailure = -4302;
inline constexpr int32_t kZCryptorAlignmentError = -4303;  // not a whole number of blocks
inline constexpr int32_t kZCryptorFailure = -4308;         // the library refused for another reason
inline constexpr int32_t kZCryptorKeySizeError = -4310;    // not 128, 192 or 256 bits

// Cloud keychain, besides the general failure (no key, secret, storage or
// usable file).
// An item secret's length runs past its bytes: the foundation's code for it.
inline constexpr int32_t kZKeychainCloudInsufficientData = kZResultInsufficientData;
// The sync password is wrong, or the info file's secret is damaged.
inline constexpr int32_t kZKeychainCloudWrongPassword = -16;

// The platform's keychain files.
// The keychain folder or the key file belongs to another user: nothing is read
// from it or written through it.
inline constexpr int32_t kZResultKeychainForeignOwner = -16101;
// A link stands where the keychain folder, file or key file should be; it is
// not followed.
inline constexpr int32_t kZResultKeychainLink = -16102;
