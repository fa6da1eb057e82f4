// A TLS client handshaking with a real server (OpenSSL, in this process, on
// a local socket pair) whose certificate chain the input generates
// (FuzzCertificates.h), so the handshake completes and the client's own
// checks of the chain and the host name run, then its second opinion from
// the system trust. The anchor is nobody's but ours, so a client that
// verifies must refuse every chain with one of the TLS codes; one that does
// not must accept it and report the leaf as the peer's certificate. Either
// way no OpenSSL error is left queued for the thread's next TLS call.
//
// Input: byte 0 bit 0 asks the client not to verify; the rest asks for the
// chain.

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <thread>

#include "FuzzCertificates.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "foundation/ZData.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketStream.h"
#include "security/ZSSLCertificate.h"
#include "security/ZSSLStream.h"
#include "security/ZSecurityResults.h"
#include "tests/vsocket/VirtualSocketTestSupport.h"

namespace {

bool isRefusal(int32_t code) {
  return code == kZSSLErrorNegotiationFailed || code == kZSSLErrorChainNotVerified ||
         code == kZSSLErrorCommonNameMismatch || code == kZSSLErrorSelfSigned || code == kZSSLErrorNoAltNameMatch ||
         code == kZSSLErrorCertificateExpired || code == kZSSLErrorRejectedBySystemTrust;
}

// The server's side of one handshake over the descriptor, blocking.
void serve(int descriptor, const FuzzChain* chain) {
  const int flags = fcntl(descriptor, F_GETFL);
  fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  fuzzCheck(context != nullptr);
  bool ready = SSL_CTX_use_certificate(context, chain->leaf) == 1 &&
               SSL_CTX_use_PrivateKey(context, FuzzAuthority::shared().leafKey) == 1;
  if (ready && chain->intermediate) ready = SSL_CTX_add1_chain_cert(context, chain->intermediate) == 1;
  if (ready) {
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, descriptor);
    SSL_accept(ssl);
    SSL_free(ssl);
  }
  // The client sees the connection end if the server could not start.
  shutdown(descriptor, SHUT_RDWR);
  SSL_CTX_free(context);
  ERR_clear_error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  const bool verifies = !(input[0] & 1);
  FuzzChain chain;
  if (!fuzzChainOf(input + 1, size - 1, &chain)) return 0;

  auto [near, far] = vsocket_test::carrierPair();
  fuzzCheck(near && far);
  std::thread server(serve, far->nativeDescriptor(), &chain);
  const ZSmartPtr<ZSocketInputStream> in = ZSocketInputStream::create(near.get());
  const ZSmartPtr<ZSocketOutputStream> out = ZSocketOutputStream::create(near.get());
  in->setTimeout(10);
  out->setTimeout(10);
  const ZSmartPtr<ZSSLStream> tls = ZSSLStream::createImplementation();
  fuzzCheck(tls && tls->startClient(in.get(), out.get(), zString(chain.host).get(),
                                    verifies ? 0 : kZSSLOptionNoVerification) == 0);
  const int32_t result = tls->handshake();
  if (verifies) {
    fuzzCheck(isRefusal(result));
  } else {
    fuzzCheck(result == 0);
    const ZSmartPtr<ZSSLCertificate> peer = tls->peerCertificate();
    fuzzCheck(peer != nullptr);
    const ZSmartPtr<ZData> sent = ZOpenSSLCertificate::createWithX509(chain.leaf)->derData();
    fuzzCheck(ZData::isEqualObjects(peer->derData().get(), sent.get()));
  }
  fuzzCheck(ERR_peek_error() == 0);
  // However far the server got, it stops once the client's side is gone.
  near->cancel();
  server.join();
  far->cancel();
  return 0;
}
