#pragma once
// The WebSocket client over the socket connector, the registry's TLS stream
// and the HTTP message classes; see ZWebSocketClient.h.

#include <cstdint>
#include <mutex>

#include "foundation/ZMutexInline.h"
#include "foundation/ZString.h"
#include "http/ZHTTPMessageInputStream.h"
#include "http/ZHTTPResponse.h"
#include "network/ZSocketConnector.h"
#include "websocket/ZWebSocketClient.h"

class ZWebSocketClientGeneric : public ZWebSocketClient {
 public:
  static constexpr char kClassName[] = "ZWebSocketClientGeneric";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZWebSocketClientGeneric, ZWebSocketClient>(this, name); }

  int32_t connect(const ZURL* url, double seconds) override;
  void cancel() override;
  int32_t connectAsync(ZIOLoop* runLoop, const ZURL* url, ZWebSocketClientCompletion* completion) override;
  void close() override;
  void setProxy(ZProxyInfo* proxy) override;
  void setHeaders(ZDictionary* headers) override;
  void setTLSOptions(uint32_t options) override;
  ZSmartPtr<ZURL> url() override;
  ZSmartPtr<ZWebSocketInputStream> inputStream() override;
  ZSmartPtr<ZWebSocketOutputStream> outputStream() override;

  // 0 when the answer accepts the upgrade for this key, else -1.
  static int32_t checkAnswer(const ZHTTPResponse* response, const ZString* key);

 private:
  friend class ZClassRegistration<ZWebSocketClientGeneric>;
  ZWebSocketClientGeneric();
  ~ZWebSocketClientGeneric() override;

  // The URL's host and port; -1 when it has no host or port.
  static int32_t target(const ZURL* url, ZSmartPtr<ZString>* host, int64_t* port);
  // Puts TLS over the raw streams when the URL asks for it.
  int32_t startTLSLocked();
  ZSmartPtr<ZData> upgradeRequestLocked() const;

  // Steps of the asynchronous connect, on the loop's thread.
  void connected(ZSocketConnector* connector, int32_t result);
  void written(ZOutputStream* stream, int32_t result);
  void answered(ZHTTPMessageInputStream* reader, int32_t result);
  // Reports the outcome once, outside the mutex.
  void finish(std::unique_lock<ZMutexInline>& lock, int32_t result);

  ZMutexInline m_mutex;
  const ZSmartPtr<ZString> m_key;
  bool m_secure = false;
  ZSmartPtr<ZWebSocketInputStream> m_inputStream;
  ZSmartPtr<ZWebSocketOutputStream> m_outputStream;
  ZSmartPtr<ZSocketConnector> m_connector;
  ZSmartPtr<ZProxyInfo> m_proxy;
  ZSmartPtr<ZDictionary> m_headers;
  uint32_t m_tlsOptions = kZWebSocketDefaultTLSOptions;
  ZSmartPtr<ZURL> m_url;
  ZSmartPtr<ZWebSocketClientCompletion> m_completion;
  ZSmartPtr<ZHTTPMessageInputStream> m_reader;
  ZSmartPtr<ZInputStream> m_rawInput;
  ZSmartPtr<ZOutputStream> m_rawOutput;
  MOutputStreamAsyncWrite* m_rawOutputAsync = nullptr;
  ZSmartPtr<ZIOLoop> m_runLoop;
  bool m_cancelled = false;
  // Set by close: an asynchronous step that was already under way stops.
  bool m_closed = false;
  // Holds the client while an asynchronous connect may still call back into
  // it, so an owner letting go early cannot leave a step a dead target.
  ZSmartPtr<ZWebSocketClientGeneric> m_selfWhileAsync;
};
