#pragma once
// A TLS connection over an existing pair of byte streams (normally a TCP
// connection's socket streams): start it as a client or a server, then read
// and write the plain data through its own pair of streams in place of the
// originals. The registry's implementation of "ZSSLStream" answers.
//
// Nothing goes over the wire until the first handshake, read or write: the
// first read or write performs the handshake and reports its failure.
//
// Result codes besides the streams' own:
//   -12000 negotiation failed: no context, a failed handshake, or no
//          certificate from a server that must send one;
//   -12001 certificate chain not verified;
//   -12002 the certificate's common name does not match the host name;
//   -12003 self-signed certificate;
//   -12004 none of the subject-alternative names matches;
//   -12005 a certificate of the chain is past its end date;
//   -1     the system trust refused the server and named none of these
//          reasons, or could not judge the chain.
// Where the system trust can be asked (a chain arrived and an implementation
// is registered), its answer replaces -12001 … -12005: 0, or the code of the
// reason it refused for (security/ZSSLSystemTrust.h). A failed
// verification is final: every later handshake, wait, read and write of the
// connection reports it, and no data passes.

#include <cstdint>

#include "foundation/ZSelector.h"
#include "foundation/ZStream.h"
#include "security/ZSecurityResults.h"

class ZData;
class ZRunLoop;
class ZSSLCertificate;
class ZString;

// The option word a client is started with. Bits not listed here change
// nothing; in particular none of them turns certificate checks off.
// Anonymous Diffie-Hellman (TLS 1.2 and older) and a server that sends no
// certificate are accepted; TLS 1.3 is off unless kZSSLOptionAllCiphers.
inline constexpr uint32_t kZSSLOptionAnonymousDH = 0x001;
inline constexpr uint32_t kZSSLOptionNoCompression = 0x002;
inline constexpr uint32_t kZSSLOptionDontInsertEmptyFragments = 0x008;
// The certificate is not checked at all: for callers that judge it
// themselves through peerCertificate.
inline constexpr uint32_t kZSSLOptionNoVerification = 0x010;
// Every cipher OpenSSL has, legacy ones included.
inline constexpr uint32_t kZSSLOptionAllCiphers = 0x020;
inline constexpr uint32_t kZSSLOptionNoTLSv1 = 0x200;
inline constexpr uint32_t kZSSLOptionNoTLSv1_1 = 0x400;
// Refuse servers without secure renegotiation.
inline constexpr uint32_t kZSSLOptionRefuseLegacyServer = 0x800;

// Invoked on the run loop's thread with the handshake's result.
using ZSSLHandshakeCompletion = ZSelectorMethod<void(int32_t)>;

// The plain-data side of a TLS connection. Closing either stream ends the
// connection in both directions.
class ZSSLInputStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "ZSSLInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSLInputStream, ZInputStream>(this, name); }

 protected:
  ZSSLInputStream() = default;
};

class ZSSLOutputStream : public ZOutputStream {
 public:
  static constexpr char kClassName[] = "ZSSLOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSLOutputStream, ZOutputStream>(this, name); }

 protected:
  ZSSLOutputStream() = default;
};

class ZSSLStream : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSSLStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSLStream, ZObject>(this, name); }

  // A new, empty TLS stream: the index-th registered implementation (callers
  // use 0), or null when there is none.
  static ZSmartPtr<ZSSLStream> createImplementation(uint64_t index = 0);

  // A client over the two streams for that host name (null: no name, so
  // only the chain can be trusted) with the option word. Replaces an earlier
  // connection of this object. 0, or -12000 when no context could be made
  // (nothing replaced then).
  virtual int32_t startClient(ZInputStream* input, ZOutputStream* output, const ZString* hostName,
                              uint32_t options) = 0;
  // A server with the certificate chain (leaf first) and its private key,
  // both PEM. 0, or -1 when the key is unusable (nothing replaced then).
  virtual int32_t startServer(ZInputStream* input, ZOutputStream* output, const ZData* certificateChain,
                              const ZData* privateKey) = 0;
  // Runs the handshake, blocking: 0 or a result code. Once it has completed,
  // its result is answered at once.
  virtual int32_t handshake() = 0;
  // Runs the handshake on the run loop and reports on its thread. Until the
  // completion the caller makes no other call on the connection. 0, or -1
  // before a start (the completion is then never called).
  virtual int32_t handshakeAsync(ZRunLoop* runLoop, ZSSLHandshakeCompletion* completion) = 0;
  // Stops an asynchronous handshake and asynchronous writes; their
  // completions are not called.
  virtual void cancelAsync() = 0;
  // The plain-data streams; null before a start.
  virtual ZSmartPtr<ZSSLInputStream> inputStream() = 0;
  virtual ZSmartPtr<ZSSLOutputStream> outputStream() = 0;
  // The certificate the peer presented; null when it sent none.
  virtual ZSmartPtr<ZSSLCertificate> peerCertificate() = 0;

 protected:
  ZSSLStream() = default;
};
