#include "app/shell/CYViewer.h"

#include <algorithm>

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBConnection.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZBitmapImage.h"
#include "platform/UIKit/UIScreen.h"

namespace {

ZIntSize mainScreenPixels() {
  UIScreen* screen = UIScreen::mainScreen();
  const ZRect bounds = screen->bounds();
  const double scale = screen->scale();
  return {static_cast<int64_t>(bounds.width * scale), static_cast<int64_t>(bounds.height * scale)};
}

}  // namespace

ZSmartPtr<CYViewer> CYViewer::create(CYRemoteConnection* connection, CYRemoteConnectionInfo* info) {
  return ZSmartPtr<CYViewer>(new CYViewer(connection, info));
}

CYViewer::CYViewer(CYRemoteConnection* connection, CYRemoteConnectionInfo* info)
    : m_connection(connection), m_info(info) {
  setModalPresentationStyle(kUIModalPresentationFullScreen);
}

ZIntSize CYViewer::initialSizeForFramebufferSize(ZIntSize frameBufferSize) {
  const ZIntSize screen = mainScreenPixels();
  if (frameBufferSize.width <= 0 || frameBufferSize.height <= 0) return screen;
  // The frame buffer fitted into the screen, its sides in proportion.
  const double scale = std::min(double(screen.width) / double(frameBufferSize.width),
                                double(screen.height) / double(frameBufferSize.height));
  return {static_cast<int64_t>(double(frameBufferSize.width) * scale),
          static_cast<int64_t>(double(frameBufferSize.height) * scale)};
}

ZIntSize CYViewer::fullscreenSizeForOrientation(int32_t orientation, RFBServerSettings*) {
  const ZIntSize screen = mainScreenPixels();
  const int64_t longSide = std::max(screen.width, screen.height);
  const int64_t shortSide = std::min(screen.width, screen.height);
  return orientation == 1 ? ZIntSize{shortSide, longSide} : ZIntSize{longSide, shortSide};
}

ZIntSize CYViewer::viewerSizeWithSettings(RFBServerSettings*) { return mainScreenPixels(); }

void CYViewer::close() {
  if (const ZSmartPtr<MCYSessionScreenOwner> owner = m_owner.lock()) owner->viewerRequestStop();
}

void CYViewer::stop(std::function<void()> then) {
  m_stopped = true;
  m_connection = nullptr;
  m_info = nullptr;
  if (then) then();
}

ZSmartPtr<ZBitmap> CYViewer::generateThumbnail(ZIntSize size) {
  auto* rfb = zCastBorrowed<RFBConnection>(m_connection.get());
  const ZSmartPtr<RFBFramebuffer> frameBuffer = rfb ? rfb->frameBuffer() : nullptr;
  if (!frameBuffer) return nullptr;
  // Decoders write the frame buffer on the session thread.
  const RFBFramebuffer::Lock lock(*frameBuffer);
  return scaledToFit(frameBuffer->bitmap(), size);
}

ZSmartPtr<ZBitmap> CYViewer::scaledToFit(ZBitmap* picture, ZIntSize size) {
  if (!picture || size.width <= 0 || size.height <= 0) return nullptr;
  const ZSmartPtr<ZBitmapImage> image = picture->createImage();
  if (!image || image->width() <= 0 || image->height() <= 0) return nullptr;
  const double scale =
      std::min({double(size.width) / double(image->width()), double(size.height) / double(image->height()), 1.0});
  const int64_t width = std::max<int64_t>(1, static_cast<int64_t>(double(image->width()) * scale));
  const int64_t height = std::max<int64_t>(1, static_cast<int64_t>(double(image->height()) * scale));
  const ZSmartPtr<ZBitmapGeneric> thumbnail =
      ZBitmapGeneric::create(image->isBGRA() ? kZBitmapFormatBGRA32 : kZBitmapFormatRGBA32);
  if (thumbnail->resize(width, height) != 0) return nullptr;
  // Each pixel is the average of the source pixels it covers.
  for (int64_t y = 0; y < height; ++y) {
    const int64_t top = y * image->height() / height;
    const int64_t bottom = std::max(top + 1, (y + 1) * image->height() / height);
    uint8_t* out = thumbnail->rowPointer(y);
    for (int64_t x = 0; x < width; ++x) {
      const int64_t left = x * image->width() / width;
      const int64_t right = std::max(left + 1, (x + 1) * image->width() / width);
      uint64_t sums[4] = {0, 0, 0, 0};
      for (int64_t sy = top; sy < bottom; ++sy) {
        const uint8_t* in = image->row(sy) + left * 4;
        for (int64_t sx = left; sx < right; ++sx, in += 4) {
          for (int c = 0; c < 4; ++c) sums[c] += in[c];
        }
      }
      const uint64_t count = static_cast<uint64_t>((bottom - top) * (right - left));
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<uint8_t>(sums[c] / count);
    }
  }
  return thumbnail;
}

void CYViewerTutorialController::close(bool dontShowAgain) {
  if (const ZSmartPtr<MCYSessionScreenOwner> delegate = m_delegate.lock()) delegate->tipsDidClose(dontShowAgain);
}
