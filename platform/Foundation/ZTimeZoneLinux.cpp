#include "platform/Foundation/ZTimeZoneLinux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/ZClassFactory.h"
#include "foundation/ZString.h"
#include "foundation/ZTimeZoneInformation.h"

namespace {

ZClassRegistration<ZTimeZoneLinux> s_registration(ZTimeZone::kClassName);

constexpr char kUTC[] = "Etc/UTC";
// Zone names are short; more than this is not a zone file's name.
constexpr size_t kMaximumFileLength = 4096;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string linkTarget(const std::string& path) {
  if (path.empty()) return {};
  std::string target(4096, '\0');
  const ssize_t length = readlink(path.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<size_t>(length) >= target.size()) return {};
  target.resize(static_cast<size_t>(length));
  return target;
}

std::string fileContents(const std::string& path) {
  if (path.empty()) return {};
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return {};
  std::string contents(kMaximumFileLength, '\0');
  size_t length = 0;
  while (length < contents.size()) {
    const ssize_t got = read(descriptor, contents.data() + length, contents.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<size_t>(got);
  }
  close(descriptor);
  contents.resize(length);
  return contents;
}

}  // namespace

ZTimeZoneLinux::Sources ZTimeZoneLinux::systemSources() {
  Sources sources{std::nullopt, "/etc/localtime", "/etc/timezone"};
  if (const char* tz = std::getenv("TZ")) sources.tzVariable = tz;
  return sources;
}

ZSmartPtr<ZString> ZTimeZoneLinux::systemZoneName(const Sources& sources) {
  std::string name;
  if (sources.tzVariable) name = zoneNameFromTZ(*sources.tzVariable);
  if (name.empty()) name = zoneNameFromLinkTarget(linkTarget(sources.localtimePath));
  if (name.empty()) name = zoneNameFromTimezoneFile(fileContents(sources.timezonePath));
  ZSmartPtr<ZString> result = name.empty() ? nullptr : ZString::createWithUTF8String(name.c_str());
  return result ? result : ZString::createWithUTF8String(kUTC);
}

std::string ZTimeZoneLinux::zoneNameFromTZ(std::string_view value) {
  if (!value.empty() && value.front() == ':') value.remove_prefix(1);
  // The C library keeps UTC for an empty TZ.
  if (value.empty()) return kUTC;
  if (value.front() == '/') {
    std::string inFolder = zoneNameFromLinkTarget(value);
    if (!inFolder.empty()) return inFolder;
  }
  return std::string(value);
}

std::string ZTimeZoneLinux::zoneNameFromLinkTarget(std::string_view target) {
  static constexpr std::string_view kFolder = "zoneinfo/";
  const size_t at = target.rfind(kFolder);
  if (at == std::string_view::npos) return {};
  std::string_view name = target.substr(at + kFolder.size());
  for (std::string_view variant : {std::string_view("posix/"), std::string_view("right/")}) {
    if (name.substr(0, variant.size()) == variant) name.remove_prefix(variant.size());
  }
  return std::string(name);
}

std::string ZTimeZoneLinux::zoneNameFromTimezoneFile(std::string_view contents) {
  contents = contents.substr(0, contents.find('\n'));
  while (!contents.empty() && isBlank(contents.front())) contents.remove_prefix(1);
  while (!contents.empty() && isBlank(contents.back())) contents.remove_suffix(1);
  for (char c : contents) {
    if (c < 0x21 || c > 0x7E) return {};
  }
  return std::string(contents);
}

ZSmartPtr<ZTimeZoneLinux> ZTimeZoneLinux::createWithName(const ZString* ianaName, int64_t ticks) {
  return ZSmartPtr<ZTimeZoneLinux>(new ZTimeZoneLinux(zCopyAs<ZString>(ianaName), ticks));
}

ZTimeZoneLinux::ZTimeZoneLinux() : ZTimeZoneLinux(systemZoneName(systemSources()), zCurrentTicks()) {}

ZTimeZoneLinux::ZTimeZoneLinux(ZSmartPtr<ZString> ianaName, int64_t ticks) : m_name(std::move(ianaName)) {
  ZSmartPtr<ZString> windowsName = windowsNameForIANAName(m_name.get());
  m_information = ZTimeZoneInformation::createForWindowsName(windowsName ? windowsName->utf8String() : nullptr);
  m_rule = m_information->rules()->ruleForTicks(ticks);
}

void ZTimeZoneLinux::fillInformation(ZWindowsTimeZoneRecord* record) const {
  fillRecord(m_information.get(), m_rule.get(), record);
}

ZSmartPtr<ZString> ZTimeZoneLinux::displayName() const { return ZSmartPtr<ZString>(m_information->displayName()); }

ZSmartPtr<ZString> ZTimeZoneLinux::standardName() const { return ZSmartPtr<ZString>(m_information->standardName()); }

ZSmartPtr<ZString> ZTimeZoneLinux::daylightName() const { return ZSmartPtr<ZString>(m_information->daylightName()); }

int32_t ZTimeZoneLinux::bias() const { return m_information->bias(); }
