#pragma once
// Exactly one HTTP/1.1 request and its response, on a worker thread of its
// own: takes a pooled connection to the server or opens one (through the
// configured proxy, with TLS for "https"), sends a copy of the request with
// its own Host, Accept-Encoding, Connection and Cookie fields, reads the
// response head, applies cookies, de-chunks and inflates the body, and hands
// the connection back to the pool when the server keeps it open.
//
// Events come on the worker thread with the connection's lock held, in the
// order socket, response, data (zero or more), then finished or failed.
// After cancel none comes. Redirects and authentication are the caller's.

#include <cstdint>

#include "foundation/MCancellable.h"
#include "foundation/ZCallback.h"
#include "foundation/ZData.h"
#include "foundation/ZError.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZThread.h"
#include "http/ZHTTPConnectionManager.h"
#include "http/ZHTTPCookieManager.h"
#include "http/ZHTTPMessage.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResponse.h"
#include "network/ZSocketConnector.h"

class ZSocket;

class ZHTTPSimpleConnection : public ZObject, public MCancellable {
 public:
  static constexpr char kClassName[] = "ZHTTPSimpleConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZHTTPSimpleConnection, ZObject, MCancellable>(this, name);
  }

  static constexpr double kDefaultTimeout = 30.0;
  static constexpr uint64_t kReadSize = 8192;

  // pool: where connections are taken from and returned to (null: the
  // process's pool); used only with keepAlive.
  static ZSmartPtr<ZHTTPSimpleConnection> create(ZHTTPRequest* request, bool keepAlive,
                                                 ZHTTPConnectionManager* pool = nullptr);

  ZCallback<ZHTTPSimpleConnection*, ZSocket*> m_socketListeners;
  ZCallback<ZHTTPSimpleConnection*, ZHTTPResponse*> m_responseListeners;
  // Each piece is a new object; a listener may keep it.
  ZCallback<ZHTTPSimpleConnection*, ZData*> m_dataListeners;
  ZCallback<ZHTTPSimpleConnection*> m_finishListeners;
  // The error's code is a result code; -3 (cancelled) never comes.
  ZCallback<ZHTTPSimpleConnection*, ZError*> m_failListeners;

  virtual void setUseProxy(bool useProxy);
  virtual void setValidatesCertificate(bool validates);
  // Once; later calls do nothing.
  virtual void start();
  // Wakes the worker's blocking call; no event follows.
  void cancel() override;
  void setCookieManager(ZHTTPCookieManager* cookieManager);
  // Connect, read and write time-out in seconds.
  void setTimeout(double seconds);
  // The most body bytes, after decoding, the data event may carry in all;
  // one more fails the exchange with kZResultHTTPBodyTooLarge instead. 0, the
  // default, sets no bound.
  void setMaximumBodyLength(uint64_t length);

 private:
  ZHTTPSimpleConnection(ZHTTPRequest* request, bool keepAlive, ZHTTPConnectionManager* pool);

  void threadMain();
  int32_t run(std::unique_lock<ZMutexInline>& lock);
  int32_t openConnection(std::unique_lock<ZMutexInline>& lock);
  int32_t sendRequest(std::unique_lock<ZMutexInline>& lock);
  // received: whether any byte of the response arrived.
  int32_t readHead(std::unique_lock<ZMutexInline>& lock, bool* received);
  int32_t readResponse(std::unique_lock<ZMutexInline>& lock, bool* reusable);
  // Reads the stream in rounds until length bytes (-1: its end), raising the
  // data event for each round when deliver is set.
  int32_t readBody(std::unique_lock<ZMutexInline>& lock, ZInputStream* body, int64_t length, bool deliver);
  ZSmartPtr<ZHTTPConnectionKey> makeKey();

  ZMutexInline m_mutex;
  double m_timeout = kDefaultTimeout;
  uint64_t m_maximumBodyLength = 0;
  const ZSmartPtr<ZHTTPRequest> m_request;
  const bool m_keepAlive;
  const ZSmartPtr<ZHTTPConnectionManager> m_pool;
  ZSmartPtr<ZProxyInfo> m_proxy;
  ZSmartPtr<ZHTTPConnectionKey> m_key;
  ZSmartPtr<ZHTTPConnectionEntry> m_entry;
  ZSmartPtr<ZSocketConnector> m_connector;
  ZSmartPtr<ZHTTPMessage> m_responseMessage;
  ZSmartPtr<ZHTTPCookieManager> m_cookieManager;
  bool m_started = false;
  bool m_cancelled = false;
  bool m_validatesCertificate = true;
  bool m_useProxy = true;
  ZSmartPtr<ZThread> m_worker;
};
