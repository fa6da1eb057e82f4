#pragma once
// The sending half of one reliable UDP connection. Its thread takes segments
// from the channel streams and queued message fragments, sends them within the
// congestion window and the peer's receive window, retransmits what the
// peer's acks show missing, delays acknowledgements a little, repeats the
// connect until it is answered, keeps an idle connection alive and reports a
// dead one to its failure listeners.
//
// Timers (all read from the clock given at creation, so a test can replace
// it): connect repeated every 0.5 s, -107 after six unanswered; acks held at
// most 0.05 s; retransmission after 1 s, doubled at each expiry, -2 at the
// expiry of a 32 s interval; keep-alive every 30 s while nothing is queued,
// -2 after four went unanswered.
//
// Pacing: a pass sends at most four packets, in one batch; while the windows
// and the streams allow more, the next pass follows at once (the mutex let go
// in between), and only a sender held back by its windows or without data
// sleeps, until an ack, a write or the next timer wakes it.
//
// Lock order: the socket that owns the sender, then the sender, then a channel
// stream. Failure listeners are called with no lock of the sender held.

#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/ZCallback.h"
#include "foundation/ZClock.h"
#include "foundation/ZData.h"
#include "foundation/ZMutex.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZTRawArray.h"
#include "foundation/ZThread.h"
#include "network/MMultichannel.h"
#include "network/ZSocket.h"
#include "rudp/ZUDPCC.h"
#include "rudp/ZUDPDestStream.h"
#include "rudp/ZUDPPacket.h"

class ZAESCryptorCBC;

class ZUDPSender : public ZObject {
 public:
  static constexpr char kClassName[] = "ZUDPSender";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZUDPSender, ZObject>(this, name); }

  static constexpr double kConnectInterval = 0.5;
  static constexpr uint64_t kConnectAttempts = 6;
  static constexpr double kAckDelay = 0.05;
  // An ack whose cumulative number moved further than this goes out at once.
  static constexpr int32_t kImmediateAckAdvance = 2;
  static constexpr double kRetransmissionInterval = 1.0;
  static constexpr double kRetransmissionLimit = 30.0;
  static constexpr double kKeepAliveInterval = 30.0;
  static constexpr uint64_t kKeepAliveAttempts = 4;
  static constexpr uint64_t kPacketsPerPass = 4;
  static constexpr double kWaitAfterSending = 0.001;
  static constexpr double kWaitWhenIdle = 0.1;

  // Called with (sender, result): -107 the connect went unanswered, -2 the
  // peer stopped answering, or the socket's failure.
  using FailureListeners = ZCallback<ZUDPSender*, int32_t>;

  // Sends through the UDP socket to the peer. A null clock means the
  // monotonic one.
  static ZSmartPtr<ZUDPSender> create(ZSocket* socket, ZSocketEndpoint* peer, uint64_t maximumPacketSize,
                                      uint64_t peerWindow, ZClock* clock = nullptr);

  // Starts the thread, once.
  void start();
  // Ends the thread, wakes it, cancels every channel stream, and waits for the
  // thread unless called on it. Final.
  void stop();
  // The same without waiting: for callers holding a lock the thread's
  // failure listeners take.
  void halt();
  FailureListeners& failureListeners() { return m_failureListeners; }

  // Sends a connect announcing the window now and every 0.5 s until
  // connected.
  void startConnect(uint64_t window);
  void connected();
  void setPeerWindow(uint64_t window);
  // The channel's stream, made on first use: space is signalled whenever the
  // sender takes bytes from it. Null after stop.
  ZSmartPtr<ZUDPDestStream> createStream(uint64_t channel, ZCondition* space, uint64_t capacity);
  // Queues a message as fragments; an empty one sends nothing. Messages are
  // not retransmitted: lost fragments are skipped.
  int32_t sendMessage(uint16_t streamID, const void* bytes, uint64_t length, double timeBudget);
  // Sends the ack now or holds it briefly. empty: the packet acknowledged
  // carried nothing (a keep-alive). windowUpdate: the reader made room; no
  // packet arrived. The send's result, 0 when held.
  int32_t queueAck(const ZUDPPacket& ack, bool empty, bool windowUpdate);
  // Takes in an ack from the peer. An ack no receive queue could have sent
  // is ignored like an old one: one that echoes a transmission not made yet,
  // or acknowledges, cumulatively or selectively, a packet never sent (a
  // forged one would otherwise drop data before it went out or make every
  // later ack look old).
  void onAck(const ZUDPPacket& ack);
  // Hands an ack to the thread, which takes it in (onAck) before its next
  // pass, so the receiver thread never waits for a pass's sends to finish.
  // Beyond kDeliveredAckLimit waiting acks, more are dropped as the network
  // might drop them: a later ack says all an earlier one did.
  void deliverAck(const ZUDPPacket& ack);
  static constexpr uint64_t kDeliveredAckLimit = 256;
  // One round of the sender at the given time on its clock, as its thread
  // runs it: the delivered acks, the connect, a held ack, the timers and one
  // transmit pass. 0 to go on, or the failure the thread would report (and
  // then end). wait, when given: how long the sender may sleep before the
  // next round; 0 when more can be sent at once. Lets a caller drive the
  // sender without its thread.
  int32_t step(double now, double* wait = nullptr);
  // Encrypts every data payload and fragment sent from now on with the first
  // 16 bytes of key; null sends in clear. 0, or -1 for a key shorter than 16
  // bytes or a cipher that cannot be had (sending stays as it was).
  int32_t setSessionKey(const ZData* key);
  ZNetworkRate rateInfo();
  uint64_t bytesTaken();

  // The sender's books, for checks from outside: the counted bytes and
  // packets in flight next to the ones the send queue holds, what may be in
  // flight now, and the queue's span of sequence numbers.
  struct Accounting {
    uint64_t m_bytesInFlight;
    uint64_t m_packetsInFlight;
    uint64_t m_queuedBytesInFlight;
    uint64_t m_queuedPacketsInFlight;
    // Queued packets marked acknowledged that never went out (and were not
    // given up with a skipped message).
    uint64_t m_acknowledgedUnsent;
    uint64_t m_sendLimit;
    uint64_t m_queued;
    // The first queued sequence number; the next one when nothing is queued.
    uint16_t m_firstQueued;
    uint16_t m_nextSequence;
  };
  Accounting accounting();

 private:
  ZUDPSender(ZSocket* socket, ZSocketEndpoint* peer, uint64_t maximumPacketSize, uint64_t peerWindow, ZClock* clock);
  ~ZUDPSender() override;

  using Lock = std::unique_lock<ZMutexInline>;

  void run();
  // Takes in the acks the receiver delivered. With readyToWait and nothing
  // delivered, marks the thread as waiting and returns true (the sender's
  // mutex is held until it waits, so a delivery cannot slip in unseen).
  bool takeDeliveredAcks(bool readyToWait);
  int32_t round(double now, double* wait);
  // How long the thread may sleep after a round that sent `sent` packets.
  double nextWait(double now, uint64_t sent) const;
  int32_t transmitPass(double now, uint64_t* sent);
  // The smaller of the congestion window and the peer's window; a closed
  // peer window still lets one segment through, so a window update that got
  // lost cannot stall the connection for good.
  uint64_t sendLimit() const;
  // Whether the peer's receive queue could have sent the ack.
  bool believable(const ZUDPPacket& ack) const;
  ZUDPPacket* pullSegment();
  // Encodes (encrypted when asked and a key is set) and sends: 0, -101 when
  // the socket would block, or the failure.
  int32_t sendDatagram(const ZUDPPacket& packet, bool encrypt);
  // Into datagram, kZUDPDatagramCapacity bytes.
  int32_t encodeDatagram(const ZUDPPacket& packet, bool encrypt, uint8_t* datagram, uint64_t* length);
  int32_t sendNew(ZUDPPacket* packet, double now);
  // Sends the packets (at most kPacketsPerPass) in one batch, in order, as
  // sendNew would one by one. sent: how many of the first went; the rest
  // found no room and stay as they were. 0, or the failure.
  int32_t sendNewBatch(ZUDPPacket* const* packets, uint64_t count, double now, uint64_t* sent);
  // Counts a packet that just went out as in flight.
  void markSent(ZUDPPacket* packet, double now);
  int32_t retransmit(ZUDPPacket* packet, double now);
  int32_t sendAck(ZUDPPacket* ack, double now);
  void sendSkipIfDue();

  // What taking in one ack found, step by step.
  struct AckOutcome {
    double m_now = 0;
    uint16_t m_echo = 0;
    double m_ackDelay = 0;
    // Payload bytes newly acknowledged, cumulatively or selectively.
    uint64_t m_acknowledged = 0;
    // A round-trip sample from the packet the ack echoes; -1 for none.
    double m_sample = -1;
    bool m_rangesUsable = false;
    bool m_loss = false;
    // Packets declared lost for the first time.
    uint64_t m_lost = 0;
    uint16_t m_highestLost = 0;
    bool m_retransmitted = false;
  };
  // Everything up to the cumulative number leaves the queue.
  void removeAcknowledged(uint16_t cumulative, AckOutcome* outcome);
  // The packets in the ack's ranges; a range outside the queue makes every
  // range unusable.
  void markSelectivelyAcknowledged(const ZUDPPacket& ack, AckOutcome* outcome);
  // Loss shown by the gaps between the cumulative number and the ranges.
  void findLossInGaps(const ZUDPPacket& ack, AckOutcome* outcome);
  // Loss shown by the order of sending.
  void findLossBySendingOrder(AckOutcome* outcome);
  // Recovery and the congestion window after an ack.
  void adjustCongestion(uint16_t cumulative, const AckOutcome& outcome);
  void takeSample(const ZUDPPacket& packet, AckOutcome* outcome) const;
  // Counts the loss, retransmitting the first data packet lost to this ack.
  void declareLost(ZUDPPacket* packet, AckOutcome* outcome);
  // The queued packet with the sequence number, or null.
  ZUDPPacket* queuedPacket(uint16_t sequence) const;
  void leaveFlight(ZUDPPacket* packet);
  void updateRoundTrip(double sample);
  // After progress: the retransmission timer while packets are queued, the
  // keep-alive timer while none are.
  void restartTimers(double now);
  uint64_t segmentSize() const;
  uint64_t fragmentSize() const;
  uint32_t millisecondsSinceStart(double time) const;
  ZUDPPacket* takeRecord();
  void releaseRecord(ZUDPPacket* packet);

  ZMutexInline m_mutex;
  ZSmartPtr<ZCondition> m_wake;
  ZSmartPtr<ZClock> m_clock;
  uint64_t m_bytesTaken = 0;
  double m_startTime;
  uint64_t m_maximumPacketSize;
  ZSmartPtr<ZSocketEndpoint> m_peer;
  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<ZThread> m_thread;
  bool m_stopped = false;

  ZTRawArray<ZUDPPacket*> m_queue{ZTRawArray<ZUDPPacket*>::kGrowable};
  ZTRawArray<ZUDPPacket*> m_pool{ZTRawArray<ZUDPPacket*>::kGrowable | ZTRawArray<ZUDPPacket*>::kNeverShrink};
  uint64_t m_bytesInFlight = 0;
  uint64_t m_packetsInFlight = 0;
  uint16_t m_recoveryPoint = 0;
  uint16_t m_lastCumulative = 0;
  uint16_t m_lastEcho = 0;
  bool m_inRecovery = false;
  uint64_t m_peerWindow;
  uint16_t m_nextSequence = 1;
  uint16_t m_nextTransmission = 1;

  double m_lastAckTime = -1;
  double m_lastArrivalTime = -1;
  uint16_t m_lastAckedCumulative = 0;
  bool m_ackPending = false;
  ZUDPPacket m_pendingAck;

  uint64_t m_allCursor = 0;
  uint64_t m_highCursor = 0;

  static constexpr double kSmoothedGain = 0.125;
  static constexpr double kDeviationGain = 0.25;
  double m_smoothedRTT = 0;
  double m_deviationRTT = 0;
  double m_rto = 0;

  double m_retransmissionInterval = kRetransmissionInterval;
  double m_retransmissionDeadline = -1;
  uint64_t m_keepAliveCount = 0;
  double m_keepAliveDeadline = -1;

  ZSmartPtr<ZUDPCC> m_congestion;

  bool m_connecting = false;
  ZUDPPacket m_connectPacket;
  double m_connectSendTime = 0;
  uint64_t m_connectCount = 0;

  std::vector<ZSmartPtr<ZUDPDestStream>> m_streams;
  ZSmartPtr<ZData> m_sessionKey;
  ZSmartPtr<ZAESCryptorCBC> m_encryptor;

  FailureListeners m_failureListeners;

  // Acks delivered and not yet taken in, under their own mutex.
  std::mutex m_inboxMutex;
  std::vector<ZUDPPacket> m_inbox;
  std::vector<ZUDPPacket> m_inboxTaken;
  bool m_threadWaiting = false;
};
