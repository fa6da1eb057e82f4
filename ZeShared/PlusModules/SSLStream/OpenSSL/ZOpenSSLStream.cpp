#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLStream.h"

#include <mutex>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLBIO.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLContext.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLStreams.h"
#include "PlusModules/SSLStream/OpenSSL/ZSSL.h"
#include "foundation/ZClassFactory.h"
#include "security/ZSecurityResults.h"

namespace {

ZClassRegistration<ZOpenSSLStream> s_registration(ZSSLStream::kClassName, 1);

}  // namespace

ZOpenSSLStream::~ZOpenSSLStream() = default;

int32_t ZOpenSSLStream::startClient(ZInputStream* input, ZOutputStream* output, const ZString* hostName,
                                    uint32_t options) {
  if (!input || !output) return kZSSLErrorNegotiationFailed;
  const ZSmartPtr<ZOpenSSLContext> context = ZOpenSSLContext::create();
  if (const int32_t result = context->setupClient(options); result != 0) return result;
  return start(input, output, context.get(), options, true, hostName);
}

int32_t ZOpenSSLStream::startServer(ZInputStream* input, ZOutputStream* output, const ZData* certificateChain,
                                    const ZData* privateKey) {
  if (!input || !output) return kZResultFail;
  const ZSmartPtr<ZOpenSSLContext> context = ZOpenSSLContext::create();
  if (const int32_t result = context->setupServer(certificateChain, privateKey); result != 0) return result;
  return start(input, output, context.get(), 0, false, nullptr) == 0 ? 0 : kZResultFail;
}

int32_t ZOpenSSLStream::start(ZInputStream* input, ZOutputStream* output, ZOpenSSLContext* context, uint32_t options,
                              bool client, const ZString* hostName) {
  const ZSmartPtr<ZOpenSSLBIO> bio = ZOpenSSLBIO::create(input, output);
  const ZSmartPtr<ZSSL> session = ZSSL::create(context, bio.get(), options, client, hostName);
  if (!session) return kZSSLErrorNegotiationFailed;
  ZSmartPtr<ZOpenSSLInputStream> tlsInput = ZOpenSSLInputStream::create(session.get(), input, output);
  ZSmartPtr<ZOpenSSLOutputStream> tlsOutput = ZOpenSSLOutputStream::create(session.get(), input, output);
  std::lock_guard lock(m_mutex);
  m_session = session;
  m_input = std::move(tlsInput);
  m_output = std::move(tlsOutput);
  return 0;
}

ZSmartPtr<ZSSL> ZOpenSSLStream::session() {
  std::lock_guard lock(m_mutex);
  return m_session;
}

int32_t ZOpenSSLStream::handshake() {
  const ZSmartPtr<ZSSL> current = session();
  return current ? current->handshake() : kZResultFail;
}

int32_t ZOpenSSLStream::handshakeAsync(ZRunLoop* runLoop, ZSSLHandshakeCompletion* completion) {
  const ZSmartPtr<ZSSL> current = session();
  if (!current || !runLoop) return kZResultFail;
  current->startAsyncHandshake(runLoop, completion);
  return 0;
}

void ZOpenSSLStream::cancelAsync() {
  if (const ZSmartPtr<ZSSL> current = session()) current->cancelAsync();
}

ZSmartPtr<ZSSLInputStream> ZOpenSSLStream::inputStream() {
  std::lock_guard lock(m_mutex);
  return m_input;
}

ZSmartPtr<ZSSLOutputStream> ZOpenSSLStream::outputStream() {
  std::lock_guard lock(m_mutex);
  return m_output;
}

ZSmartPtr<ZSSLCertificate> ZOpenSSLStream::peerCertificate() {
  const ZSmartPtr<ZSSL> current = session();
  if (!current) return nullptr;
  return current->peerCertificate();
}
