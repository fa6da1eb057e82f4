#pragma once
// The TLS stream pair over OpenSSL, registered as the implementation of
// "ZSSLStream": each start makes a context, a bridge over the given streams,
// a session and the two plain-data streams, and replaces the earlier ones.
// The streams and the session live on while their users hold them.

#include "foundation/ZMutexInline.h"
#include "security/ZSSLStream.h"

template <class T>
class ZClassRegistration;
class ZOpenSSLInputStream;
class ZOpenSSLOutputStream;
class ZSSL;

class ZOpenSSLStream : public ZSSLStream {
 public:
  static constexpr char kClassName[] = "ZOpenSSLStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZOpenSSLStream, ZSSLStream>(this, name); }

  int32_t startClient(ZInputStream* input, ZOutputStream* output, const ZString* hostName, uint32_t options) override;
  int32_t startServer(ZInputStream* input, ZOutputStream* output, const ZData* certificateChain,
                      const ZData* privateKey) override;
  int32_t handshake() override;
  int32_t handshakeAsync(ZRunLoop* runLoop, ZSSLHandshakeCompletion* completion) override;
  void cancelAsync() override;
  ZSmartPtr<ZSSLInputStream> inputStream() override;
  ZSmartPtr<ZSSLOutputStream> outputStream() override;
  ZSmartPtr<ZSSLCertificate> peerCertificate() override;

 private:
  friend class ZClassRegistration<ZOpenSSLStream>;

  ZOpenSSLStream() = default;
  ~ZOpenSSLStream() override;

  // Builds the session and streams over a context already set up.
  int32_t start(ZInputStream* input, ZOutputStream* output, class ZOpenSSLContext* context, uint32_t options,
                bool client, const ZString* hostName);
  ZSmartPtr<ZSSL> session();

  ZMutexInline m_mutex;
  ZSmartPtr<ZOpenSSLInputStream> m_input;
  ZSmartPtr<ZOpenSSLOutputStream> m_output;
  ZSmartPtr<ZSSL> m_session;
};
