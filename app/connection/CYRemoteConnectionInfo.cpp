#include "app/connection/CYRemoteConnectionInfo.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/connection/MCYPlaybackControl.h"
#include "app/screen/MCYPRenderer.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kFormatComment[] = "Connection Info - fmt string";
constexpr uint64_t kKilobyte = 1024;
constexpr uint64_t kMegabyte = 1024 * kKilobyte;
constexpr uint64_t kGigabyte = 1024 * kMegabyte;

using Lines = std::vector<ZSmartPtr<ZString>>;

ZSmartPtr<ZString> localized(const char* format, const char* comment = kFormatComment) {
  return ZString::localized(format, comment);
}

ZSmartPtr<ZNumber> numberFor(const ZDictionary* dictionary, const char* key) {
  return dictionary->objectForKeyAs<ZNumber>(zString(key).get());
}

void addText(Lines* lines, const std::string& prefix, const char* label, const ZDictionary* dictionary,
             const char* key) {
  const ZSmartPtr<ZString> text = dictionary->objectForKeyAs<ZString>(zString(key).get());
  if (text) lines->push_back(zString(prefix + label)->stringByAppendingString(text.get()));
}

// "<prefix><label>: <n> ms" and the like: the format takes the prefix, then
// the number.
void addNumber(Lines* lines, const ZString* prefix, const char* format, const ZDictionary* dictionary,
               const char* key) {
  if (const ZSmartPtr<ZNumber> number = numberFor(dictionary, key))
    lines->push_back(ZString::createWithFormat(zString(format).get(), prefix, number->longLongValue()));
}

// "<label>: <description>" for an object of any kind.
void addDescription(Lines* lines, const char* format, const ZDictionary* dictionary, const char* key) {
  if (const ZSmartPtr<ZObject> value = dictionary->objectForKey(zString(key).get()))
    lines->push_back(ZString::createWithFormat(localized(format).get(), value));
}

void addResolution(Lines* lines, const ZString* prefix, const ZDictionary* dictionary) {
  const ZSmartPtr<ZNumber> width = numberFor(dictionary, "kRemoteConnectionPhysWidth");
  const ZSmartPtr<ZNumber> height = numberFor(dictionary, "kRemoteConnectionPhysHeight");
  if (width && height)
    lines->push_back(ZString::createWithFormat(zString("%ZPhys resolution: %dx%d").get(), prefix,
                                               width->longLongValue(), height->longLongValue()));
}

void addDisplay(Lines* lines, const std::string& prefixText, const ZDictionary* display) {
  const ZSmartPtr<ZString> prefix = zString(prefixText);
  addResolution(lines, prefix.get(), display);
  addNumber(lines, prefix.get(), "%ZCapture delay: %d ms", display, "kRemoteConnectionCYPVideoCaptureDelay");
  addNumber(lines, prefix.get(), "%ZVideo enc: %d ms", display, "kRemoteConnectionCYPVideoEncodingDelay");
  addNumber(lines, prefix.get(), "%ZBuffer delay: %d ms", display, "kRemoteConnectionCYPVideoBufferDelay");
  addNumber(lines, prefix.get(), "%ZDecoding time: %d ms", display, "kRemoteConnectionCYPVideoDecodingDelay");
  if (const ZSmartPtr<ZNumber> quality = numberFor(display, "kRemoteConnectionCYPVideoQuality"))
    lines->push_back(ZString::createWithFormat(zString("%ZQuality: %.2f").get(), prefix, quality->doubleValue()));
  if (const ZSmartPtr<ZNumber> rate = numberFor(display, "kRemoteConnectionCYPVideoRate"))
    lines->push_back(ZString::createWithFormat(zString("%ZRate: %d KB/s").get(), prefix, rate->longLongValue() / 1024));
  addText(lines, prefixText, "VE: ", display, "kRemoteConnectionCYPVideoEncoderName");
  addNumber(lines, prefix.get(), "%ZFrame delay: %d", display, "kRemoteConnectionCYPVideoEncoderFrameDelay");
  addText(lines, prefixText, "VD: ", display, "kRemoteConnectionCYPVideoDecoderName");
  addText(lines, prefixText, "VI: ", display, "kRemoteConnectionCYPVideoInName");
  addText(lines, prefixText, "DBG: ", display, "kRemoteConnectionCYPVideoEncoderDebugInfo");
}

std::string displayKey(int index) { return "kRemoteConnectionCYPVideoDisplay" + std::to_string(index); }

}  // namespace

ZSmartPtr<CYRemoteConnectionInfo> CYRemoteConnectionInfo::create(CYRemoteConnection* connection) {
  return ZSmartPtr<CYRemoteConnectionInfo>(new CYRemoteConnectionInfo(connection));
}

CYRemoteConnectionInfo::CYRemoteConnectionInfo(CYRemoteConnection* connection)
    : m_connection(connection), m_clock(ZClock::monotonic()) {}

void CYRemoteConnectionInfo::setClock(ZClock* clock) { m_clock.reset(clock ? clock : ZClock::monotonic()); }

void CYRemoteConnectionInfo::markActivity() {
  const double now = m_clock->now();
  if (m_startTime == 0) m_startTime = now;
  m_lastSampleTime = now;
}

void CYRemoteConnectionInfo::setUserNameAndIcon(ZObject* icon, ZString* userName) {
  m_icon.reset(icon);
  m_userName.reset(userName);
}

void CYRemoteConnectionInfo::updateRates() {
  const double now = m_clock->now();
  const double previous = m_lastSampleTime;
  m_lastSampleTime = now;
  const ZSmartPtr<ZDictionary> statistics = m_connection ? m_connection->connectionInfo() : nullptr;
  if (!statistics) return;
  const ZSmartPtr<ZNumber> in = numberFor(statistics.get(), "kRemoteConnectionTotalBytesIn");
  const ZSmartPtr<ZNumber> out = numberFor(statistics.get(), "kRemoteConnectionTotalBytesOut");
  if (!in || !out) return;
  const uint64_t bytesIn = in->unsignedLongLongValue();
  const uint64_t bytesOut = out->unsignedLongLongValue();
  // A reconnect brings a new socket whose totals start again from 0: all it
  // has counted is what moved since the last sample.
  const auto moved = [](uint64_t total, uint64_t last) { return total >= last ? total - last : total; };
  const double seconds = now - previous;
  // Two samples at the same moment tell nothing about the rate.
  if (seconds > 0) {
    m_rateIn = static_cast<float>(static_cast<double>(moved(bytesIn, m_lastBytesIn)) / seconds);
    m_rateOut = static_cast<float>(static_cast<double>(moved(bytesOut, m_lastBytesOut)) / seconds);
  }
  m_lastBytesIn = bytesIn;
  m_lastBytesOut = bytesOut;
}

ZSmartPtr<ZObject> CYRemoteConnectionInfo::icon() { return m_icon; }

ZSmartPtr<ZString> CYRemoteConnectionInfo::title() {
  const ZSmartPtr<RFBServerSettings> settings = m_connection ? m_connection->currentSettings() : nullptr;
  const ZSmartPtr<ZString> name = settings ? settings->name() : nullptr;
  if (!name || name->length() <= kTitleLength) return name;
  int64_t cut = kTitleLength;
  // A character outside the basic plane is two units: it goes whole or not
  // at all.
  const char16_t last = name->characterAtIndex(cut - 1);
  if (last >= 0xD800 && last <= 0xDBFF) --cut;
  return name->substringToIndex(cut)->stringByAppendingString(zString("...").get());
}

ZSmartPtr<ZString> CYRemoteConnectionInfo::subtitle() {
  if (m_userName) return m_userName;
  const ZSmartPtr<RFBServerSettings> settings = m_connection ? m_connection->currentSettings() : nullptr;
  if (!settings) return nullptr;
  const ZSmartPtr<ZString> machine = settings->agentMachineUID();
  if (machine && machine->length() > 0) return machine;
  return settings->agentAddressText();
}

int64_t CYRemoteConnectionInfo::elapsedSeconds() const {
  // Before the first picture there is no session time to show.
  if (m_startTime == 0) return 0;
  const double seconds = std::trunc(m_clock->now() - m_startTime - m_excludedTime);
  return seconds > 0 ? static_cast<int64_t>(seconds) : 0;
}

ZSmartPtr<ZString> CYRemoteConnectionInfo::sizeText(uint64_t bytes) {
  const double n = static_cast<double>(bytes);
  if (bytes < kMegabyte)
    return ZString::createWithFormat(localized("%.1f KB", "Connection Info - size string; size in kilobytes").get(),
                                     n / kKilobyte);
  if (bytes < kGigabyte)
    return ZString::createWithFormat(localized("%.1f MB", "Connection Info - size string; size in megabytes").get(),
                                     n / kMegabyte);
  return ZString::createWithFormat(localized("%.2f GB", "Connection Info - size string; size in gigabytes").get(),
                                   n / kGigabyte);
}

ZSmartPtr<ZString> CYRemoteConnectionInfo::rateText(float bytesPerSecond) {
  const double r = bytesPerSecond;
  if (r < kKilobyte)
    return ZString::createWithFormat(
        localized("%.0f B/s", "Connection Info - rate string; rate in bytes per second").get(), r);
  if (r < kMegabyte)
    return ZString::createWithFormat(
        localized("%.1f KB/s", "Connection Info - rate string; rate in kilobytes per second").get(), r / kKilobyte);
  return ZString::createWithFormat(
      localized("%.2f MB/s", "Connection Info - rate string; rate in megabytes per second").get(), r / kMegabyte);
}

ZSmartPtr<ZString> CYRemoteConnectionInfo::infoText() {
  Lines lines;
  MCYPlaybackControl* playback = zCastBorrowed<MCYPlaybackControl>(m_connection.get());
  if (!playback || !playback->isPlayingRecording()) {
    const int64_t s = elapsedSeconds();
    const int64_t minutes = s / 60 - (s / 3600) * 60;
    lines.push_back(
        s < 3600 ? ZString::createWithFormat(localized("Duration: %02d:%02d").get(), minutes, s % 60)
                 : ZString::createWithFormat(localized("Duration: %02d:%02d:%02d").get(), s / 3600, minutes, s % 60));
  }
  const ZSmartPtr<MCYPRenderer> renderer = m_connection ? m_connection->renderer() : nullptr;
  const ZIntRect desktop = renderer ? renderer->desktopRect() : ZIntRect{};
  lines.push_back(ZString::createWithFormat(localized("Resolution: %dx%d").get(), desktop.width, desktop.height));

  const ZSmartPtr<ZDictionary> statistics = m_connection ? m_connection->connectionInfo() : nullptr;
  if (statistics) {
    const ZDictionary* info = statistics.get();
    addResolution(&lines, zString("").get(), info);
    const bool severalDisplays = info->objectForKey(zString(displayKey(1)).get()) != nullptr;
    for (int index = 0; index < kShownDisplays; ++index) {
      const ZSmartPtr<ZDictionary> display = info->objectForKeyAs<ZDictionary>(zString(displayKey(index)).get());
      if (display) addDisplay(&lines, severalDisplays ? "D" + std::to_string(index) + " " : "", display.get());
    }
    const ZSmartPtr<ZNumber> in = numberFor(info, "kRemoteConnectionTotalBytesIn");
    const ZSmartPtr<ZNumber> out = numberFor(info, "kRemoteConnectionTotalBytesOut");
    if (in && out) {
      lines.push_back(
          ZString::createWithFormat(zString("%Z %Z / %Z").get(), localized("Bytes in/out:", "Connection info str"),
                                    sizeText(in->unsignedLongLongValue()), sizeText(out->unsignedLongLongValue())));
      lines.push_back(ZString::createWithFormat(zString("%Z %Z / %Z").get(), localized("Rate in/out:"),
                                                rateText(m_rateIn), rateText(m_rateOut)));
    }
    const ZSmartPtr<ZString> none = zString("");
    addNumber(&lines, none.get(), "%ZRTT: %d ms", info, "kRemoteConnectionCYPRTT");
    addDescription(&lines, "Codec: %Z", info, "kRemoteConnectionVNCEncoding");
    addDescription(&lines, "Encryption: %Z", info, "kRemoteConnectionEncryption");
    addDescription(&lines, "RDP Transport: %Z", info, "kRemoteConnectionRDPTransportLayer");
    addDescription(&lines, "RDP EGFX: %Z", info, "kRemoteConnectionRDPEGFXCodec");
    addDescription(&lines, "Transport: %Z", info, "kRemoteConnectionTransport");
    addDescription(&lines, "VELA Formats: %Z", info, "kRemoteConnectionCYPVideoServerFormats");
    addNumber(&lines, none.get(), "%ZAET: %d ms", info, "kRemoteConnectionCYPAudioEncodingDelay");
    addText(&lines, "", "AEN: ", info, "kRemoteConnectionCYPAudioEncoderName");
    addText(&lines, "", "ADN: ", info, "kRemoteConnectionCYPAudioDecoderName");
    addNumber(&lines, none.get(), "%ZABT: %d ms", info, "kRemoteConnectionCYPAudioBufferedTime");
    addNumber(&lines, none.get(), "%ZAJ: %d ms", info, "kRemoteConnectionCYPAudioJitter");
  }
  ZSmartPtr<ZMutableString> text = ZMutableString::create();
  for (size_t index = 0; index < lines.size(); ++index) {
    if (index > 0) text->appendUTF8String("\n");
    text->appendString(lines[index].get());
  }
  return text;
}
