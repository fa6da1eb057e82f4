#pragma once
// The one place that decides whether a server's certificate is for the host
// the user asked for, and which TLS code says why a certificate is refused.
// The TLS session, the system trust and the HTTP connections all ask here, so
// a name one of them refuses is refused by all.
//
// Host names follow the usual TLS rules, as OpenSSL's own check applies them:
// an IP literal (IPv4 or IPv6, without brackets) matches only an address
// entry of the subject alternative names; other names compare without regard
// to case, against the DNS entries when there are any and else the subject's
// common name; "*" may stand for the whole left-most label and no more, and
// never over a top-level label ("*.test" covers nothing) nor over a suffix
// under which the public registries hand out names ("*.co.uk" covers nothing).
// A final "." of the host name is ignored.

#include <openssl/types.h>

#include <cstdint>

// 0 when the certificate covers the host name; otherwise
// kZSSLErrorNoAltNameMatch when the certificate has DNS entries among its
// subject alternative names, else kZSSLErrorCommonNameMismatch. A null or
// empty host name is covered by nothing.
int32_t zOpenSSLCheckHostName(X509* certificate, const char* hostName);

// The TLS code for a chain OpenSSL refused with this X509_V_ERR_* error:
// kZSSLErrorSelfSigned for a self-signed leaf, kZSSLErrorCertificateExpired
// for a certificate past its end date, kZSSLErrorChainNotVerified for every
// other reason.
int32_t zOpenSSLRefusalForVerifyError(long error);
