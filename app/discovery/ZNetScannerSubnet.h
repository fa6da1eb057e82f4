#pragma once
// The network scanner that sweeps a block of IPv4 addresses (a range, an
// address with its netmask, one address) or a given list of computers. It
// turns its input into candidate records, runs the stage scanners over them
// (ICMP echo, NetBIOS node status, TCP connects with service probes) and
// merges what they learn into result records of its own, one per computer
// that answered. Only the result records are reported, each time with the
// whole list; the candidates never leave the scanner.
//
// A result record carries what the sweep confirmed: the address, the name
// (the candidate's, else the one a reverse lookup finds), whether it answered
// ping, its NetBIOS name and its confirmed services. With host-name lookups
// on, the sweep ends only after the last of them has come back; a name that
// arrives after the record was reported changes the record in place.
//
// Threads: start, stop, refresh and isScanning come from the owner's main
// thread, and address and name lookups end there (posted to the main loop).
// The stages report on their own workers, where the scanner fires updated;
// finished comes from a stage worker or the main thread. Every list is fired
// with the scanner's mutex held, so a listener posts rather than calling back
// into the scanner from another thread. After stop returns nothing more is
// reported.

#include <cstdint>
#include <unordered_map>

#include "app/discovery/ZNetScanner.h"
#include "app/discovery/ZNetScannerICMP.h"
#include "app/discovery/ZNetScannerNetBIOS.h"
#include "app/discovery/ZNetScannerPort.h"
#include "app/discovery/ZNetScannerServer.h"
#include "app/discovery/ZNetScannerSubnetRange.h"
#include "foundation/ZArray.h"
#include "foundation/ZClock.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZString.h"
#include "network/ZSocketAddress.h"
#include "network/ZSocketAddressResolver.h"

class ZNetScannerSubnet final : public ZNetScanner {
 public:
  static constexpr char kClassName[] = "ZNetScannerSubnet";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerSubnet, ZNetScanner>(this, name); }

  enum class Mode : int32_t { kRange = 0, kNetmask = 1, kSingleAddress = 2, kList = 3 };
  // A range is cut to its first address and this many after it.
  static constexpr uint32_t kMaxAddresses = 2000;

  // An address text is a numeric IPv4 address or a host name, looked up when
  // the sweep starts. From first to last.
  static ZSmartPtr<ZNetScannerSubnet> createWithRange(const ZString* first, const ZString* last);
  // The address's block without its network and broadcast addresses.
  static ZSmartPtr<ZNetScannerSubnet> createWithNetmask(const ZString* address, int32_t prefixLength);
  static ZSmartPtr<ZNetScannerSubnet> createWithAddress(const ZString* address);
  // The records are swept as they are, and kept from sweep to sweep. A
  // record without an address is found in the host table (host name to an
  // array of address texts, the first of which counts; may be null) or else
  // looked up by its name.
  static ZSmartPtr<ZNetScannerSubnet> createWithServers(const ZArray* servers, const ZDictionary* hostTable);

  struct Settings {
    bool ping = true;
    bool netbios = false;
    bool portScan = true;
    // The port stage probes only computers that answered ping or NetBIOS.
    bool portScanOnlyResponding = false;
    // Look up the host name of every computer reported without one.
    bool resolveNames = true;
    // The services every candidate of a range gets.
    ZNetScannerSubnetServices services;
    // Kept, but no candidate gets an Intel AMT service.
    bool amt = false;
    int32_t amtPort = 16992;
  };

  // Settings, before start.
  void setPingEnabled(bool enabled);
  void setNetbiosEnabled(bool enabled);
  void setPortScan(bool enabled, bool onlyResponding);
  void setResolveNames(bool resolve);
  void setScanRFB(bool scan, int32_t port);
  void setScanSSH(bool scan, int32_t port);
  void setScanRDP(bool scan, int32_t port);
  void setScanAMT(bool scan, int32_t port);
  Settings settings() const;
  // The clock the stages are timed on (null: the monotonic clock); before
  // start.
  void setClock(ZClock* clock);

  Mode mode() const { return m_mode; }
  ZSmartPtr<ZString> firstText() const { return m_firstText; }
  ZSmartPtr<ZString> secondText() const { return m_secondText; }
  int32_t prefixLength() const { return m_prefixLength; }
  // The records the stages sweep: a range's as built by the last start.
  ZSmartPtr<ZArray> candidates() const;

  bool isAvailable() const override { return true; }
  // Starts a sweep; one under way is stopped first.
  void start() override;
  bool isScanning() const override;
  void stop() override;
  void refresh() override;

 private:
  ZNetScannerSubnet(Mode mode, const ZString* first, const ZString* second, int32_t prefixLength, const ZArray* servers,
                    const ZDictionary* hostTable);
  ~ZNetScannerSubnet() override;

  template <class Change>
  void changeSettings(Change change);
  void setScanService(bool ZNetScannerSubnetServices::*scanned, int32_t ZNetScannerSubnetServices::*portOf, bool scan,
                      int32_t port);
  // The stop procedure; fires nothing.
  void stopSweep(std::unique_lock<ZMutexInline>& lock);
  // Stops the stage with the lock released, so that its worker, which may
  // be waiting for the lock in a handler, can end; then forgets it.
  template <class Stage>
  void stopStage(std::unique_lock<ZMutexInline>& lock, ZSmartPtr<Stage>* stage);
  void cancelLookups();

  // A numeric text is taken at once; otherwise a lookup starts.
  void resolveText(const ZString* text, ZSmartPtr<ZSocketAddress>* address, ZSmartPtr<ZSocketAddressResolver>* lookup);
  ZSmartPtr<ZSocketAddressResolver> startLookup(const ZString* name);
  // Whether any lookup had to be started.
  bool resolveCandidates();
  void checkReadiness();
  void buildRange(const ZNetScannerSubnetRange& range);
  void startStages();
  template <class Stage>
  void attachStage(Stage* stage);
  void endSweep();
  void checkEnd();

  // Resolver workers: the answers are taken on the main thread.
  void lookupAnswered(ZSocketAddressResolver* lookup, ZString* host, ZArray* addresses);
  void takeLookup(ZSocketAddressResolver* lookup, ZArray* addresses);
  void hostNameAnswered(ZSocketHostResolver* lookup, ZSocketAddress* address, ZString* name);
  void takeHostName(ZSocketHostResolver* lookup, ZString* name);

  // Stage workers.
  void stageFound(ZNetScannerIPRange* stage, ZNetScannerServer* candidate);
  void stageFinished(ZNetScannerIPRange* stage);
  void merge(ZNetScannerServer* candidate, bool fromPing, bool fromNetbios);
  void lookUpHostName(ZNetScannerServer* result);

  mutable ZMutexInline m_mutex;
  const Mode m_mode;
  const ZSmartPtr<ZString> m_firstText;
  const ZSmartPtr<ZString> m_secondText;
  const int32_t m_prefixLength;
  const ZSmartPtr<ZDictionary> m_hostTable;
  Settings m_settings;
  ZSmartPtr<ZClock> m_clock;

  ZSmartPtr<ZSocketAddress> m_firstAddress;
  ZSmartPtr<ZSocketAddress> m_secondAddress;
  ZSmartPtr<ZSocketAddressResolver> m_firstLookup;
  ZSmartPtr<ZSocketAddressResolver> m_secondLookup;
  int32_t m_lookupsDone = 0;
  int32_t m_lookupsSucceeded = 0;
  ZSmartPtr<ZArray> m_candidates;

  ZSmartPtr<ZNetScannerICMP> m_pingStage;
  ZSmartPtr<ZNetScannerNetBIOS> m_netbiosStage;
  ZSmartPtr<ZNetScannerPort> m_portStage;
  bool m_running = false;
  bool m_stagesStarted = false;
  bool m_pingRunning = false;
  bool m_netbiosRunning = false;
  bool m_portRunning = false;

  // The result records in the order first found, and each by its candidate.
  ZSmartPtr<ZMutableArray> m_results = ZMutableArray::create();
  std::unordered_map<const ZNetScannerServer*, ZSmartPtr<ZNetScannerServer>> m_resultByCandidate;
  // The host-name lookups under way, with the result record each names.
  std::unordered_map<const ZSocketHostResolver*, ZSmartPtr<ZNetScannerServer>> m_nameLookups;
};
