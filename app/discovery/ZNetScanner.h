#pragma once
// A network scanner: finds computers by one method (Bonjour, a sweep of an
// interface's subnet with ICMP echo, NetBIOS and TCP probes, ...) and reports
// its whole current list of computers (ZNetScannerServer) to its listeners.
//
// A sweeping scanner fires started, then updated any number of times (each
// time with its complete list, never a difference), then finished when its
// sweep ends. The Bonjour scanner fires only updated and never ends by itself.
// Each scanner says on which thread it fires; a listener that must run on the
// main thread attaches through ZNetScannerRelay.

#include "foundation/ZArray.h"
#include "foundation/ZCallback.h"
#include "foundation/ZObject.h"

class ZNetScanner : public ZObject {
 public:
  static constexpr char kClassName[] = "ZNetScanner";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScanner, ZObject>(this, name); }

  // The class name the Bonjour scanner answers casts to. Bonjour keeps
  // browsing and names computers by their announced host names, so the
  // union and the computer lists treat a member that casts to it apart.
  static constexpr char kBonjourClassName[] = "ZNetScannerBonjour";

  // Whether the scanner can work now.
  virtual bool isAvailable() const = 0;
  virtual void start() = 0;
  virtual bool isScanning() const = 0;
  // Ends scanning; no event is owed after it returns.
  virtual void stop() = 0;
  // Scans again; a scanner that keeps running may do nothing.
  virtual void refresh() = 0;

  // Whether the scanner is a Bonjour scanner.
  static bool isBonjour(ZNetScanner* scanner) { return scanner && scanner->castTo(kBonjourClassName) != nullptr; }

  // A scan started (scanner); the complete current list of ZNetScannerServer
  // (scanner, list); the scan ended (scanner).
  ZCallback<ZNetScanner*> m_startedCallback;
  ZCallback<ZNetScanner*, ZArray*> m_updatedCallback;
  ZCallback<ZNetScanner*> m_finishedCallback;

 protected:
  ZNetScanner() = default;
  ~ZNetScanner() override = default;
};
