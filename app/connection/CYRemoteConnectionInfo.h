#pragma once
// What the connection-information overlay shows of a running session: a
// title, a subtitle, an icon and a block of text lines with the session's
// duration, resolution, traffic, rates and protocol details. It keeps the
// numbers between the viewer's refreshes and builds the strings from the
// statistics dictionary the connection answers (connectionInfo).
//
// The bridge creates one per connection and calls markActivity at the first
// valid frame buffer (the viewer again after a reconnect); the viewer's
// timer calls updateRates and then reads the four texts. Everything runs on
// the main thread; there is no lock.
//
// Times are read on a steady clock (setClock lets a test move it): the
// duration and the rates never jump when someone sets the wall clock.

#include <cstdint>

#include "app/connection/CYRemoteConnection.h"
#include "foundation/ZClock.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class CYRemoteConnectionInfo : public ZObject {
 public:
  static constexpr char kClassName[] = "CYRemoteConnectionInfo";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYRemoteConnectionInfo, ZObject>(this, name); }

  // Names longer than this are cut, with "..." after them.
  static constexpr int64_t kTitleLength = 40;
  // Remote displays shown: "kRemoteConnectionCYPVideoDisplay0" to 8.
  static constexpr int kShownDisplays = 9;

  static ZSmartPtr<CYRemoteConnectionInfo> create(CYRemoteConnection* connection);

  // The start of the session at the first call; every call starts a new
  // rate sample.
  void markActivity();
  // What an Apple server reports of its user; either may be null.
  void setUserNameAndIcon(ZObject* icon, ZString* userName);
  // Takes a sample of the byte totals: the rates since the last sample.
  void updateRates();
  void setClock(ZClock* clock);

  virtual ZSmartPtr<ZObject> icon();
  // The computer's name, cut after kTitleLength characters; null without one.
  virtual ZSmartPtr<ZString> title();
  // The remote user's name, else the cloud Computer ID, else the address.
  virtual ZSmartPtr<ZString> subtitle();
  // The lines, joined by line feeds.
  virtual ZSmartPtr<ZString> infoText();

  float rateIn() const { return m_rateIn; }
  float rateOut() const { return m_rateOut; }

  // "0.5 KB", "1.0 MB", "2.00 GB".
  static ZSmartPtr<ZString> sizeText(uint64_t bytes);
  // "512 B/s", "1.0 KB/s", "3.25 MB/s".
  static ZSmartPtr<ZString> rateText(float bytesPerSecond);

 protected:
  explicit CYRemoteConnectionInfo(CYRemoteConnection* connection);
  ~CYRemoteConnectionInfo() override = default;

 private:
  // Whole seconds since the start, less the excluded time; 0 before the
  // start.
  int64_t elapsedSeconds() const;

  ZSmartPtr<CYRemoteConnection> m_connection;
  ZSmartPtr<ZString> m_userName;
  ZSmartPtr<ZObject> m_icon;
  double m_startTime = 0;
  double m_excludedTime = 0;
  double m_lastSampleTime = 0;
  uint64_t m_lastBytesIn = 0;
  uint64_t m_lastBytesOut = 0;
  float m_rateIn = 0;
  float m_rateOut = 0;
  ZSmartPtr<ZClock> m_clock;
};
