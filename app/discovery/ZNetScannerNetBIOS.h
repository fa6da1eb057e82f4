#pragma once
// The stage scanner that asks every target for its NetBIOS name table with a
// node-status query (RFC 1001/1002) to UDP port 137. A reply proves the
// computer is there and names it: its computer name, its messenger name and
// its hardware address go onto the record, which is reported once, at its
// first reply.
//
// The sweep sends three passes over the targets, one query per target that
// has not answered, spaced by a time-out that adapts to the replies'
// round-trip times (3, 6 and 9 seconds while nothing answers). It runs on a
// worker thread of its own ("ZNetScannerNetBIOS") and fires its lists there,
// with the scanner's mutex released. stop cancels the socket, which ends the
// worker's wait at once; a stopped scanner is not started again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/discovery/ZNetScannerIPRange.h"
#include "foundation/ZThread.h"

// A node-status reply as far as its bytes go: each part is present only when
// the reply holds at least one byte past its end.
struct ZNetBIOSNodeStatus {
  struct Name {
    // The 15 name bytes as sent, the suffix (name type) and whether the
    // name is a group name.
    std::string name;
    uint8_t suffix = 0;
    bool group = false;
  };
  struct Header {
    uint16_t transactionID = 0;
    uint16_t flags = 0;
    uint16_t questions = 0;
    uint16_t answers = 0;
    uint16_t authorities = 0;
    uint16_t additionals = 0;
  };
  std::optional<uint16_t> transactionID;
  std::optional<Header> header;
  std::optional<uint8_t> nameCount;
  // Present once the whole name table is.
  std::optional<std::vector<Name>> names;
  std::optional<std::vector<uint8_t>> unitID;
  // The offset at which the parse stopped.
  uint64_t stop = 0;
};

class ZNetScannerNetBIOS final : public ZNetScannerIPRange {
 public:
  static constexpr char kClassName[] = "ZNetScannerNetBIOS";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZNetScannerNetBIOS, ZNetScannerIPRange>(this, name); }

  static constexpr int64_t kPort = 137;
  static constexpr uint64_t kQueryLength = 50;
  static constexpr uint64_t kReceiveBufferLength = 1024;

  // Binds its UDP socket to any address and a free port.
  static ZSmartPtr<ZNetScannerNetBIOS> create();

  // Whether the socket could be bound.
  bool isAvailable() const override { return m_udpSocket != nullptr; }
  void start() override;
  void stop() override;

  // The query for "*", its transaction id the milliseconds since the whole
  // second startSecond on the sweep's clock, modulo 65536.
  std::vector<uint8_t> nodeStatusQuery(double startSecond) const;
  // Sends the query to the IPv4 address (network order), port 137; the
  // result of the send.
  int32_t sendNodeStatusQuery(uint32_t address, double startSecond);
  static ZNetBIOSNodeStatus parseNodeStatusReply(const uint8_t* bytes, uint64_t length);
  // The 34 bytes of an encoded NetBIOS name: "*" alone is the wildcard,
  // any other name is cut or padded with blanks to 15 characters and
  // followed by the suffix.
  static std::vector<uint8_t> encodeNetbiosName(const std::string& name, uint8_t suffix);

 private:
  ZNetScannerNetBIOS();
  ~ZNetScannerNetBIOS() override;

  struct RoundTrip {
    float srtt = 0;
    float rttvar = 0.75f;
  };

  void sweep();
  // One pass of queries; ends early on a receive error or a cancel.
  void runPass(double startSecond, uint64_t* index, double* lastSend, RoundTrip* estimate, uint8_t* buffer);
  // What a reply says about its sender, applied to its record the first time.
  void takeReply(const uint8_t* bytes, uint64_t length, const ZSocketEndpoint* sender, double startSecond,
                 RoundTrip* estimate);
  static void applyNames(ZNetScannerServer* record, const ZNetBIOSNodeStatus& reply);

  ZSmartPtr<ZThread> m_thread;
  ZSmartPtr<ZSocket> m_udpSocket;
};
