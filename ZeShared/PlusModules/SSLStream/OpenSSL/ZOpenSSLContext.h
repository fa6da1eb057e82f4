#pragma once
// One OpenSSL context per TLS session, prepared from the option word of a
// client (see ZSSLStream.h) or from a server's certificate chain and key.
//
// A client context never aborts a handshake over the certificate: OpenSSL
// checks the chain against the context's store (the two built-in anchors
// only) and records its verdict, which the session reads afterwards; the
// system's own roots are reached through the system trust.
//
// Anonymous Diffie-Hellman is refused by OpenSSL at its default security
// level, as are many of the ciphers of "ALL": a context asked for either
// lowers the level to 0, for its own connection only.

#include <openssl/types.h>

#include <cstdint>

#include "foundation/ZObject.h"

class ZData;
class ZOpenSSLHelper;

class ZOpenSSLContext : public ZObject {
 public:
  static constexpr char kClassName[] = "ZOpenSSLContext";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZOpenSSLContext, ZObject>(this, name); }

  // The cipher lists set by the option bits.
  static constexpr char kAllCiphers[] = "ALL:@SECLEVEL=0";
  static constexpr char kAnonymousCiphers[] = "@SECLEVEL=0:ADH:AECDH:!eNULL";

  static ZSmartPtr<ZOpenSSLContext> create();

  // 0, or -12000 when OpenSSL could not make the context or a built-in
  // anchor does not parse.
  int32_t setupClient(uint32_t options);
  // Chain and key as PEM. 0, or -1 when the key is unusable (or OpenSSL
  // could not make the context). A chain that does not load is not reported:
  // the handshake fails then.
  int32_t setupServer(const ZData* certificateChain, const ZData* privateKey);

  // Null before a set-up succeeded. Borrowed.
  SSL_CTX* sslContext() const { return m_context; }

  // The built-in anchors, PEM, in the order they are added.
  static const char* const kBuiltInAnchors[2];

 private:
  ZOpenSSLContext();
  ~ZOpenSSLContext() override;

  // Replaces the context.
  void adopt(SSL_CTX* context);
  void useCertificateChain(const ZData* chain);

  SSL_CTX* m_context = nullptr;
  ZSmartPtr<ZOpenSSLHelper> m_helper;
};
