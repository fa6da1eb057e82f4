#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLContext.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <climits>
#include <cstring>
#include <memory>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLErrorQueueMark.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLHelper.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "security/ZSSLStream.h"
#include "security/ZSecurityResults.h"

namespace {

// O = Digital Signature Trust Co., CN = DST Root CA X3 (until 30 September 2021).
constexpr char kDSTRootCAX3[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDSjCCAjKgAwIBAgIQRK+wgNajJ7qJMDmGLvhAazANBgkqhkiG9w0BAQUFADA/\n"
    "MSQwIgYDVQQKExtEaWdpdGFsIFNpZ25hdHVyZSBUcnVzdCBDby4xFzAVBgNVBAMT\n"
    "DkRTVCBSb290IENBIFgzMB4XDTAwMDkzMDIxMTIxOVoXDTIxMDkzMDE0MDExNVow\n"
    "PzEkMCIGA1UEChMbRGlnaXRhbCBTaWduYXR1cmUgVHJ1c3QgQ28uMRcwFQYDVQQD\n"
    "Ew5EU1QgUm9vdCBDQSBYMzCCASIwDQYJKoZIhvcNAQEBBQADggEPADCCAQoCggEB\n"
    "AN+v6ZdQCINXtMxiZfaQguzH0yxrMMpb7NnDfcdAwRgUi+DoM3ZJKuM/IUmTrE4O\n"
    "rz5Iy2Xu/NMhD2XSKtkyj4zl93ewEnu1lcCJo6m67XMuegwGMoOifooUMM0RoOEq\n"
    "OLl5CjH9UL2AZd+3UWODyOKIYepLYYHsUmu5ouJLGiifSKOeDNoJjj4XLh7dIN9b\n"
    "xiqKqy69cK3FCxolkHRyxXtqqzTWMIn/5WgTe1QLyNau7Fqckh49ZLOMxt+/yUFw\n"
    "7BZy1SbsOFU5Q9D8/RhcQPGX69Wam40dutolucbY38EVAjqr2m7xPi71XAicPNaD\n"
    "aeQQmxkqtilX4+U9m5/wAl0CAwEAAaNCMEAwDwYDVR0TAQH/BAUwAwEB/zAOBgNV\n"
    "HQ8BAf8EBAMCAQYwHQYDVR0OBBYEFMSnsaR7LHH62+FLkHX/xBVghYkQMA0GCSqG\n"
    "SIb3DQEBBQUAA4IBAQCjGiybFwBcqR7uKGY3Or+Dxz9LwwmglSBd49lZRNI+DT69\n"
    "ikugdB/OEIKcdBodfpga3csTS7MgROSR6cz8faXbauX+5v3gTt23ADq1cEmv8uXr\n"
    "AvHRAosZy5Q6XkjEGB5YGV8eAlrwDPGxrancWYaLbumR9YbK+rlmM6pZW87ipxZz\n"
    "R8srzJmwN0jP41ZL9c8PDHIyh8bwRLtTcm1D9SZImlJnt1ir/md2cXjbDaJWFBM5\n"
    "JDGFoqgCWjBH4d1QB7wCCZAA62RjYJsWvIjJEubSfZGL+T0yjWW06XyxV3bqxbYo\n"
    "Ob8VZRzI9neWagqNdwvYkQsEjgfbKbYK7p2CNTUQ\n"
    "-----END CERTIFICATE-----\n";

// C = SE, O = AddTrust AB, OU = AddTrust External TTP Network,
// CN = AddTrust External CA Root (until 30 May 2020).
constexpr char kAddTrustExternalCARoot[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIENjCCAx6gAwIBAgIBATANBgkqhkiG9w0BAQUFADBvMQswCQYDVQQGEwJTRTEU\n"
    "MBIGA1UEChMLQWRkVHJ1c3QgQUIxJjAkBgNVBAsTHUFkZFRydXN0IEV4dGVybmFs\n"
    "IFRUUCBOZXR3b3JrMSIwIAYDVQQDExlBZGRUcnVzdCBFeHRlcm5hbCBDQSBSb290\n"
    "MB4XDTAwMDUzMDEwNDgzOFoXDTIwMDUzMDEwNDgzOFowbzELMAkGA1UEBhMCU0Ux\n"
    "FDASBgNVBAoTC0FkZFRydXN0IEFCMSYwJAYDVQQLEx1BZGRUcnVzdCBFeHRlcm5h\n"
    "bCBUVFAgTmV0d29yazEiMCAGA1UEAxMZQWRkVHJ1c3QgRXh0ZXJuYWwgQ0EgUm9v\n"
    "dDCCASIwDQYJKoZIhvcNAQEBBQADggEPADCCAQoCggEBALf3GjPm8gAELTngTlvt\n"
    "H7xsD821+iO2zt6bETOXpClMfZOfvUq8k+0DGuOPz+VtUFrWlymUWoCwSXrbLpX9\n"
    "uMq/NzgtHj6RQa1wVsfwTz/oMp50ysiQVOnGXw94nZpAPA6sYapeFI+eh6FqUNzX\n"
    "mk6vBbOmcZSccbNQYArHE504B4YCqOmoaSYYkKtMsE8jqzpPhNjfzp/haW+710LX\n"
    "a0Tkx63ubUFfclpxCDezeWWkWaCUN/cALw3CknLa0Dhy2xSoRcRdKn23tNbE7qzN\n"
    "E0S3ySvdQwAl+mG5aWpYIxG3pzOPVnVZ9c0p10a3CitlttNCbxWyuHv77+ldU9U0\n"
    "WicCAwEAAaOB3DCB2TAdBgNVHQ4EFgQUrb2YejS0Jvf6xCZU7wO94CTLVBowCwYD\n"
    "VR0PBAQDAgEGMA8GA1UdEwEB/wQFMAMBAf8wgZkGA1UdIwSBkTCBjoAUrb2YejS0\n"
    "Jvf6xCZU7wO94CTLVBqhc6RxMG8xCzAJBgNVBAYTAlNFMRQwEgYDVQQKEwtBZGRU\n"
    "cnVzdCBBQjEmMCQGA1UECxMdQWRkVHJ1c3QgRXh0ZXJuYWwgVFRQIE5ldHdvcmsx\n"
    "IjAgBgNVBAMTGUFkZFRydXN0IEV4dGVybmFsIENBIFJvb3SCAQEwDQYJKoZIhvcN\n"
    "AQEFBQADggEBALCb4IUlwtYj4g+WBpKdQZic2YR5gdkeWxQHIzZlj7DYd7usQWxH\n"
    "YINRsPkyPef89iYTx4AWpb9a/IfPeHmJIZriTAcKhjW88t5RxNKWt9x+Tu5w/Rw5\n"
    "6wwCURQtjr0W4MHfRnXnJK3s9EK0hZNwEGe6nQY1ShjTK3rMUUKhemPR5ruhxSvC\n"
    "Nr4TDea9Y355e6cJDUCrat2PisP29owaQgVR1EX1n6diIWgVIEM8med8vSTYqZEX\n"
    "c4g/VhsxOBi0cQ+azcgOno4uG+GMmIPLHzHxREzGBHNJdmAPx/i9F4BrLunMTA5a\n"
    "mnkPIAou1Z5jJh5VkpTYghdae9C8x49OhgQ=\n"
    "-----END CERTIFICATE-----\n";

struct BIODeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BIOPointer = std::unique_ptr<BIO, BIODeleter>;

// A read-only memory BIO over the data; null for no data.
BIOPointer memoryBIO(const ZData* data) {
  if (!data || data->length() == 0 || data->length() > INT_MAX) return nullptr;
  return BIOPointer(BIO_new_mem_buf(data->bytes(), static_cast<int>(data->length())));
}

}  // namespace

const char* const ZOpenSSLContext::kBuiltInAnchors[2] = {kDSTRootCAX3, kAddTrustExternalCARoot};

ZSmartPtr<ZOpenSSLContext> ZOpenSSLContext::create() { return ZSmartPtr<ZOpenSSLContext>(new ZOpenSSLContext()); }

ZOpenSSLContext::ZOpenSSLContext() : m_helper(ZClassFactory::shared()->createInstanceOf<ZOpenSSLHelper>()) {}

ZOpenSSLContext::~ZOpenSSLContext() { adopt(nullptr); }

void ZOpenSSLContext::adopt(SSL_CTX* context) {
  if (m_context) SSL_CTX_free(m_context);
  m_context = context;
}

int32_t ZOpenSSLContext::setupClient(uint32_t options) {
  const ZOpenSSLErrorQueueMark mark;
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (!context) return kZSSLErrorNegotiationFailed;
  adopt(context);
  uint64_t sslOptions = 0;
  if (options & kZSSLOptionAllCiphers) {
    SSL_CTX_set_cipher_list(context, kAllCiphers);
  } else if (options & kZSSLOptionAnonymousDH) {
    SSL_CTX_set_cipher_list(context, kAnonymousCiphers);
    // TLS 1.3 has no anonymous key exchange.
    sslOptions |= SSL_OP_NO_TLSv1_3;
  }
  if (options & kZSSLOptionNoTLSv1) sslOptions |= SSL_OP_NO_TLSv1;
  if (options & kZSSLOptionNoTLSv1_1) sslOptions |= SSL_OP_NO_TLSv1_1;
  if (options & kZSSLOptionNoCompression) sslOptions |= SSL_OP_NO_COMPRESSION;
  if (options & kZSSLOptionDontInsertEmptyFragments) sslOptions |= SSL_OP_DONT_INSERT_EMPTY_FRAGMENTS;
  SSL_CTX_set_options(context, sslOptions);
  if (options & kZSSLOptionRefuseLegacyServer) SSL_CTX_clear_options(context, SSL_OP_LEGACY_SERVER_CONNECT);
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  for (const char* anchor : kBuiltInAnchors) {
    const ZSmartPtr<ZData> pem = ZData::createWithBytes(anchor, strlen(anchor));
    const ZSmartPtr<ZOpenSSLCertificate> certificate = ZOpenSSLCertificate::createWithPEM(pem.get());
    if (!certificate || X509_STORE_add_cert(store, certificate->x509()) != 1) return kZSSLErrorNegotiationFailed;
  }
  return 0;
}

int32_t ZOpenSSLContext::setupServer(const ZData* certificateChain, const ZData* privateKey) {
  const ZOpenSSLErrorQueueMark mark;
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context) return kZResultFail;
  adopt(context);
  SSL_CTX_set_options(context, SSL_OP_NO_SSLv3 | SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION);
  useCertificateChain(certificateChain);
  const BIOPointer keyBIO = memoryBIO(privateKey);
  EVP_PKEY* key = keyBIO ? PEM_read_bio_PrivateKey(keyBIO.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!key) return kZResultFail;
  const int used = SSL_CTX_use_PrivateKey(context, key);
  EVP_PKEY_free(key);
  return used == 1 ? 0 : kZResultFail;
}

void ZOpenSSLContext::useCertificateChain(const ZData* chain) {
  const BIOPointer bio = memoryBIO(chain);
  if (!bio) return;
  X509* leaf = PEM_read_bio_X509_AUX(bio.get(), nullptr, SSL_CTX_get_default_passwd_cb(m_context),
                                     SSL_CTX_get_default_passwd_cb_userdata(m_context));
  if (!leaf) return;
  const int used = SSL_CTX_use_certificate(m_context, leaf);
  X509_free(leaf);
  if (used != 1 || ERR_peek_error() != 0) return;
  SSL_CTX_clear_extra_chain_certs(m_context);
  // The chain ends where no further certificate starts; anything else that
  // stops the loop is a chain that did not load completely.
  while (X509* next = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (SSL_CTX_add_extra_chain_cert(m_context, next) != 1) {
      X509_free(next);
      return;
    }
  }
}
