#pragma once
// What one reliable UDP connection has received and not yet handed out: the
// data and fragment packets in sequence order, the acknowledgements that
// describe them, and the reassembly of messages.
//
// Stream bytes come out strictly in sequence order, only from the run of
// packets that follows the last one released without a gap; messages come out
// as soon as all their fragments are there, in no particular order. Every
// operation takes the queue's own recursive mutex.

#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZTRawArray.h"
#include "rudp/ZUDPPacket.h"

class ZAESCryptorCBC;

class ZUDPRecvQueue : public ZObject {
 public:
  static constexpr char kClassName[] = "ZUDPRecvQueue";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZUDPRecvQueue, ZObject>(this, name); }

  // Expects sequence number 1 next; acks never carry more selective ranges
  // than fit into maximumPacketSize.
  static ZSmartPtr<ZUDPRecvQueue> create(uint64_t maximumPacketSize, uint64_t receiveWindow);

  // Takes a data or fragment packet as decoded (its payload is decrypted in
  // place when a session key is set) and always fills ack (type 4) with what
  // the queue holds now. empty: the packet carried no payload (a keep-alive).
  // readable: the packet was queued and there is something to read. Old
  // packets, duplicates, undecryptable payloads and other packet types are
  // dropped; the ack still goes out, so the sender learns what is held.
  void addData(ZUDPPacket* packet, bool* readable, ZUDPPacket* ack, bool* empty);
  // Gives up the messages up to and including the skip-to number of a skip
  // packet (the sender will not repeat them) and fills ack. Stream bytes
  // already received stay to be read.
  void skipTo(const ZUDPPacket& skip, bool* readable, ZUDPPacket* ack);
  // Stream bytes ready in order, or a complete message.
  bool hasData();
  // Copies up to length stream bytes in sequence order into buffer. With a
  // channel given, the read stays within one channel: the first packet's,
  // reported through channel; without one, bytes of all channels follow each
  // other. ackDue: whole packets were consumed, so ack holds a window update
  // to send.
  void readStream(uint64_t* channel, void* buffer, uint64_t length, uint64_t* bytesRead, bool* ackDue, ZUDPPacket* ack);
  // Hands out one complete message in the queue's message buffer (retained;
  // the next call overwrites it) with its stream id; reserved is always 0.
  // 0, or -102 when no message is complete.
  int32_t readMessage(uint16_t* streamID, uint32_t* reserved, ZSmartPtr<ZMutableData>* message);
  // The window minus the bytes queued and not delivered, 0 below nothing.
  uint32_t freeWindow();
  // Decrypts every packet added from now on with the first 16 bytes of key;
  // null switches decryption off. 0, or -1 for a key shorter than 16 bytes or
  // a cipher that cannot be had (decryption is then off).
  int32_t setSessionKey(const ZData* key);

 private:
  ZUDPRecvQueue(uint64_t maximumPacketSize, uint64_t receiveWindow);
  ~ZUDPRecvQueue() override;

  ZUDPPacket* takeRecord();
  // Queues a copy of the packet; false for an old packet or a duplicate.
  bool insert(const ZUDPPacket& packet);
  // The number of queued packets that continue the next expected number
  // without a gap.
  uint64_t inOrderRunLength() const;
  void buildAck(ZUDPPacket* ack);
  // Returns the delivered packets at the start of the run to the pool and
  // moves the next expected number past them.
  void releaseConsumed();
  // The queue positions of the first and last packet of a complete message;
  // false when there is none.
  bool findMessage(uint64_t* first, uint64_t* last) const;
  // Whether an undelivered data packet up to the sequence number is queued.
  bool holdsUnreadStreamUpTo(uint16_t sequence) const;
  void giveUpAroundStream(uint16_t skipTo);

  ZMutexInline m_mutex;
  uint64_t m_maximumPacketSize;
  ZTRawArray<ZUDPPacket*> m_pool{ZTRawArray<ZUDPPacket*>::kGrowable | ZTRawArray<ZUDPPacket*>::kNeverShrink};
  ZTRawArray<ZUDPPacket*> m_queue{ZTRawArray<ZUDPPacket*>::kGrowable};
  uint16_t m_nextExpected = 1;
  uint64_t m_receiveWindow;
  uint64_t m_queuedBytes = 0;
  uint16_t m_lastTransmissionNumber = 0;
  ZSmartPtr<ZMutableData> m_messageBuffer;
  ZSmartPtr<ZData> m_sessionKey;
  ZSmartPtr<ZAESCryptorCBC> m_decryptor;
};
