#pragma once
// An open connection to an HTTP server as the keep-alive pool holds it, and
// the key it is pooled under.
//
// A pooled connection may only carry a later request that would have opened
// exactly the same connection: same scheme (TLS or not), same host text and
// port, same proxy, and the same certificate checking. Otherwise a request
// meant for a verified TLS server could ride on a connection opened without
// verification, or a direct request on one opened through a proxy.

#include <cstdint>

#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"
#include "network/ZBufferedInputStream.h"
#include "network/ZProxyInfo.h"
#include "network/ZSocketEndpoint.h"

class ZSocket;

class ZHTTPConnectionKey : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPConnectionKey";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPConnectionKey, ZObject>(this, name); }

  // proxy: the proxy the connection goes through, or null for a direct one.
  static ZSmartPtr<ZHTTPConnectionKey> create(ZString* scheme, ZHostEndpoint* endpoint, ZProxyInfo* proxy,
                                              bool validatesCertificate);

  ZString* scheme() const { return m_scheme.get(); }
  ZHostEndpoint* endpoint() const { return m_endpoint.get(); }
  ZProxyInfo* proxy() const { return m_proxy.get(); }
  bool validatesCertificate() const { return m_validatesCertificate; }
  // Requests on such a connection name their target in absolute form.
  bool viaHTTPProxy() const;

  // Texts compare exactly: scheme, host, proxy type, host, user and password.
  bool isEqual(const ZObject* other) const override;

 private:
  ZHTTPConnectionKey(ZString* scheme, ZHostEndpoint* endpoint, ZProxyInfo* proxy, bool validatesCertificate)
      : m_scheme(scheme), m_endpoint(endpoint), m_proxy(proxy), m_validatesCertificate(validatesCertificate) {}

  const ZSmartPtr<ZString> m_scheme;
  const ZSmartPtr<ZHostEndpoint> m_endpoint;
  const ZSmartPtr<ZProxyInfo> m_proxy;
  const bool m_validatesCertificate;
};

class ZHTTPConnectionEntry : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPConnectionEntry";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPConnectionEntry, ZObject>(this, name); }

  // The streams are the socket's, or the TLS layer's over it. The input is
  // read through a buffer that stays with the connection, so a response head
  // costs a few reads of the source, not one per byte, and bytes that came
  // behind one response wait there for the next exchange.
  static ZSmartPtr<ZHTTPConnectionEntry> create(ZHTTPConnectionKey* key, ZInputStream* input, ZOutputStream* output);

  ZHTTPConnectionKey* key() const { return m_key.get(); }
  ZBufferedInputStream* inputStream() const { return m_input.get(); }
  ZOutputStream* outputStream() const { return m_output.get(); }
  bool viaHTTPProxy() const { return m_key->viaHTTPProxy(); }

  // The socket under the input stream, or null when the stream does not
  // tell it.
  ZSmartPtr<ZSocket> socket() const;

  // Reading of the pool's clock when the entry last went back to the pool;
  // only the pool touches it, under its lock.
  double lastUse() const { return m_lastUse; }
  void setLastUse(double seconds) { m_lastUse = seconds; }

 private:
  ZHTTPConnectionEntry(ZHTTPConnectionKey* key, ZBufferedInputStream* input, ZOutputStream* output)
      : m_key(key), m_input(input), m_output(output) {}

  const ZSmartPtr<ZHTTPConnectionKey> m_key;
  const ZSmartPtr<ZBufferedInputStream> m_input;
  const ZSmartPtr<ZOutputStream> m_output;
  double m_lastUse = 0;
};
