#pragma once
// One service a network scanner found on a computer: its type, its port and
// what its probe learnt. A service may sit in the lists of several records at
// once (a scanner's own record and the union's merged one), so what changes
// after creation is read and written under the service's lock.
//
// The record class follows the type: VNC services are ZNetScannerServiceRFB
// (with the RFB version the server announced), SSH, Apple Remote Desktop and
// Intel AMT have class names of their own, every other type is the plain
// class.

#include <cstdint>
#include <string>

#include "foundation/ZClock.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "foundation/ZTRawArray.h"
#include "network/ZSocket.h"

class ZNetScannerService : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNetScannerService";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerService, ZObject>(this, name); }

  // Service type codes.
  static constexpr uint32_t kTypeVNC = 0;
  static constexpr uint32_t kTypeSSH = 1;
  static constexpr uint32_t kTypeRDP = 2;
  static constexpr uint32_t kTypeARD = 3;
  static constexpr uint32_t kTypeAMT = 4;
  static constexpr uint32_t kTypeAgent = 5;
  static constexpr uint32_t kTypeVELATCP = 6;
  static constexpr uint32_t kTypeVELAUDP = 7;
  // The port of a service found without one.
  static constexpr int64_t kNoPort = -1;

  // A new service of the record class for the type, not yet probed; the
  // version is kept only by VNC services.
  static ZSmartPtr<ZNetScannerService> create(uint32_t type, int64_t port, bool valid, uint32_t majorVersion,
                                              uint32_t minorVersion);

  uint32_t type() const { return m_type; }
  int64_t port() const { return m_port; }
  // Confirmed: a probe accepted it, or the method that found it proves it.
  bool isValid() const;
  void setValid(bool valid);
  // What Bonjour announced: instance name, domain, type text, TXT record.
  ZSmartPtr<ZString> bonjourName() const;
  void setBonjourName(const ZString* name);
  ZSmartPtr<ZString> bonjourDomain() const;
  void setBonjourDomain(const ZString* domain);
  ZSmartPtr<ZString> bonjourType() const;
  void setBonjourType(const ZString* type);
  ZSmartPtr<ZDictionary> txtRecord() const;
  void setTXTRecord(const ZDictionary* record);

  // "[ZNetScannerService proto <type> valid <flag>]".
  ZSmartPtr<ZString> description() const override;

  // Probe states: waiting for a connection slot, connecting, connected,
  // sending the request, reading the answer, verdict ready (isValid says
  // which), finished.
  static constexpr uint32_t kStateIdle = 0;
  static constexpr uint32_t kStateConnecting = 1;
  static constexpr uint32_t kStateConnected = 2;
  static constexpr uint32_t kStateSending = 3;
  static constexpr uint32_t kStateReading = 4;
  static constexpr uint32_t kStateVerdict = 5;
  static constexpr uint32_t kStateFinished = 6;

  // How many bytes the banner check needs: 0 for the plain record, which
  // never passes.
  virtual int bannerLength() const { return 0; }
  // Whether the bytes read so far are the expected banner.
  virtual bool checkBanner() { return false; }
  // One probe step over the connected socket that never blocks: whether it
  // moved bytes or reached a verdict (false: it only waited). The timeout
  // counts from the last progress, on the clock given.
  virtual bool process(double timeout, const ZClock* clock);

  // What the port scanner drives, with times on the clock it steps the
  // probe on. A connection under way: state connecting, since now.
  void beginConnect(ZSocket* socket, double now);
  // The connection is up: state connected, progress noted now.
  void noteConnected(double now);
  // State finished, the connection let go.
  void finish();
  uint32_t probeState() const;
  ZSmartPtr<ZSocket> probeSocket() const;
  double lastActivity() const;
  // The bytes the service sent, as far as the probe read them.
  std::string banner() const;

 protected:
  ZNetScannerService(uint32_t type, int64_t port, bool valid) : m_type(type), m_port(port), m_valid(valid) {}
  ~ZNetScannerService() override;

  mutable ZMutexInline m_mutex;
  // The probe's state: its open connection, its step (0 to 6), the bytes the
  // service sent so far and when the probe last made progress.
  ZSmartPtr<ZSocket> m_socket;
  uint32_t m_state = 0;
  const uint32_t m_type;
  const int64_t m_port;
  ZTRawArray<uint8_t> m_banner{ZTRawArray<uint8_t>::kGrowable};
  double m_lastActivity = 0;
  bool m_valid;
  ZSmartPtr<ZString> m_bonjourName;
  ZSmartPtr<ZString> m_bonjourDomain;
  ZSmartPtr<ZString> m_bonjourType;
  ZSmartPtr<ZDictionary> m_txtRecord;
};

// A VNC service, with the RFB version its server announced (0.0 until a
// probe read it).
class ZNetScannerServiceRFB : public ZNetScannerService {
 public:
  static constexpr char kClassName[] = "ZNetScannerServiceRFB";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerServiceRFB, ZNetScannerService>(this, name); }

  uint32_t majorVersion() const;
  uint32_t minorVersion() const;
  void setVersion(uint32_t major, uint32_t minor);

  // "[ZNetScannerServiceRFB <major>.<minor>  valid <flag>]".
  ZSmartPtr<ZString> description() const override;

  // "RFB xxx.yyy\n": the version goes into the record.
  int bannerLength() const override { return 12; }
  bool checkBanner() override;

 private:
  friend class ZNetScannerService;
  ZNetScannerServiceRFB(int64_t port, bool valid, uint32_t major, uint32_t minor)
      : ZNetScannerService(kTypeVNC, port, valid), m_majorVersion(major), m_minorVersion(minor) {}

  uint32_t m_majorVersion;
  uint32_t m_minorVersion;
};

// An SSH service: its banner begins with "SSH-".
class ZNetScannerServiceSSH final : public ZNetScannerService {
 public:
  static constexpr char kClassName[] = "ZNetScannerServiceSSH";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerServiceSSH, ZNetScannerService>(this, name); }

  int bannerLength() const override { return 4; }
  bool checkBanner() override;

 private:
  friend class ZNetScannerService;
  ZNetScannerServiceSSH(int64_t port, bool valid) : ZNetScannerService(kTypeSSH, port, valid) {}
};

// The class name of Apple Remote Desktop services, which add nothing to the
// plain record.
inline constexpr char kZNetScannerServiceARDName[] = "ZNetScannerServiceARD";

// A service kind of its own class name, over the plain record.
template <uint32_t kType, const char* kName>
class ZNetScannerServiceKind final : public ZNetScannerService {
 public:
  static constexpr ZClassName kClassName = kName;
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerServiceKind, ZNetScannerService>(this, name); }

 private:
  friend class ZNetScannerService;
  ZNetScannerServiceKind(int64_t port, bool valid) : ZNetScannerService(kType, port, valid) {}
};

using ZNetScannerServiceARD = ZNetScannerServiceKind<ZNetScannerService::kTypeARD, kZNetScannerServiceARDName>;
