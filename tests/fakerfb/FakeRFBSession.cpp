#include "tests/fakerfb/FakeRFBSession.h"

namespace fakerfb {

namespace {

// A raw update of the whole screen in 32-bit pixels.
Bytes picture(uint16_t width, uint16_t height) {
  Writer update;
  update.u8(0).u8(0).u16(1).u16(0).u16(0).u16(width).u16(height).u32(0);
  for (uint32_t i = 0; i < uint32_t{width} * height; ++i) update.u32(0x00102030u + i);
  return update.bytes;
}

}  // namespace

void readUntilClosed(Peer& peer) {
  uint8_t byte;
  while (peer.read(&byte, 1)) {
  }
}

bool servePlainSession(Peer& peer, uint16_t width, uint16_t height, SessionLog* log, bool closeAfterPicture) {
  peer.write(Writer().text("RFB 003.008\n").bytes);
  readVersion(peer);
  peer.write(Writer().u8(1).u8(1).bytes);
  if (peer.u8() != 1) return false;
  peer.write(Writer().u32(0).bytes);
  peer.u8();
  peer.write(serverInit(width, height, Writer().text("fake").bytes));
  bool pictureSent = false;
  uint8_t type = 0;
  while (peer.read(&type, 1)) {
    switch (type) {
      case 0: peer.read(19); break;
      case 2: {
        peer.u8();
        const uint16_t count = peer.u16();
        peer.read(4u * count);
        break;
      }
      case 3: {
        const bool incremental = peer.u8() != 0;
        peer.read(8);
        if (log) log->add(incremental);
        if (!incremental && !pictureSent) {
          peer.write(picture(width, height));
          pictureSent = true;
          if (closeAfterPicture) return true;
        }
        break;
      }
      case 4: peer.read(7); break;
      case 5: peer.read(5); break;
      case 6: {
        peer.read(3);
        peer.read(peer.u32());
        break;
      }
      default: return false;
    }
  }
  return true;
}

}  // namespace fakerfb
