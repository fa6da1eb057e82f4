#include "app/crash/CYCrashReport.h"

#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>

namespace {

// What ends a URL or a value inside running text.
bool endsToken(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}
bool endsValue(char c) { return endsToken(c) || c == '&' || c == ';' || c == ',' || c == ')'; }
bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'; }

bool namesSecret(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return std::tolower(static_cast<unsigned char>(c)); });
  constexpr std::array<const char*, 9> kWords{"token", "password", "passwd", "secret", "key",
                                              "auth",  "session",  "cookie", "sig"};
  return std::any_of(kWords.begin(), kWords.end(),
                     [&](const char* word) { return name.find(word) != std::string::npos; });
}

// At most the number of characters, cut before a UTF-8 lead byte.
std::string_view cutCharacters(std::string_view text, size_t characters) {
  size_t seen = 0;
  for (size_t index = 0; index < text.size(); ++index) {
    const bool lead = (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
    if (lead && seen++ == characters) return text.substr(0, index);
  }
  return text;
}

// Every URL keeps its scheme, host, port and path only.
std::string withoutURLSecrets(std::string_view text) {
  std::string out;
  size_t index = 0;
  while (index < text.size()) {
    const size_t mark = text.find("://", index);
    if (mark == std::string_view::npos) {
      out.append(text.substr(index));
      break;
    }
    out.append(text.substr(index, mark + 3 - index));
    size_t end = mark + 3;
    while (end < text.size() && !endsToken(text[end])) ++end;
    const std::string_view rest = text.substr(mark + 3, end - mark - 3);
    const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authorityEnd);
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
      out.append(CYCrashReport::kRedacted).append("@");
      out.append(authority.substr(at + 1));
    } else {
      out.append(authority);
    }
    const std::string_view tail = rest.substr(authorityEnd);
    const size_t query = tail.find_first_of("?#");
    out.append(tail.substr(0, query));
    if (query != std::string_view::npos) {
      if (tail[query] == '?') out.append("?").append(CYCrashReport::kRedacted);
      if (tail.find('#', query) != std::string_view::npos) out.append("#").append(CYCrashReport::kRedacted);
    }
    index = end;
  }
  return out;
}

// The value of every "name=value" whose name speaks of a secret.
std::string withoutSecretValues(std::string_view text) {
  std::string out;
  size_t index = 0;
  const std::string_view redacted = CYCrashReport::kRedacted;
  while (index < text.size()) {
    const char c = text[index++];
    out += c;
    if (c != '=') continue;
    size_t nameStart = out.size() - 1;
    while (nameStart > 0 && isNameCharacter(out[nameStart - 1])) --nameStart;
    if (!namesSecret(out.substr(nameStart, out.size() - 1 - nameStart))) continue;
    if (text.substr(index).starts_with(redacted)) continue;
    size_t end = index;
    while (end < text.size() && !endsValue(text[end])) ++end;
    if (end == index) continue;
    out.append(redacted);
    index = end;
  }
  return out;
}

int collectImage(dl_phdr_info* info, size_t, void* context) {
  auto* images = static_cast<std::vector<CYCrashImage>*>(context);
  uintptr_t lowest = UINTPTR_MAX;
  uintptr_t textEnd = 0;
  for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
    const ElfW(Phdr)& header = info->dlpi_phdr[index];
    if (header.p_type != PT_LOAD) continue;
    lowest = std::min<uintptr_t>(lowest, header.p_vaddr);
    if (header.p_flags & PF_X) textEnd = std::max<uintptr_t>(textEnd, header.p_vaddr + header.p_memsz);
  }
  if (lowest == UINTPTR_MAX) return 0;
  CYCrashImage image;
  image.start = info->dlpi_addr + lowest;
  image.end = textEnd ? info->dlpi_addr + textEnd : image.start;
  if (info->dlpi_name && info->dlpi_name[0]) {
    image.path = info->dlpi_name;
  } else {
    // The executable is reported without a name.
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    image.path = length > 0 ? std::string(path, static_cast<size_t>(length)) : "?";
  }
  images->push_back(std::move(image));
  return 0;
}

}  // namespace

std::string CYCrashReport::reportText(const CYCrashIdentity& identity, std::string_view stack,
                                      std::string_view images) {
  std::string text;
  text.append("Identifier:\t").append(identity.bundleId).append("\n");
  text.append("Version:\t").append(identity.bundleVersion).append("\n");
  text.append("Model:\t").append(identity.model).append("\n");
  text.append("UUID:\t").append(identity.deviceId).append("\n");
  text.append("OS:\tiOS ").append(identity.osVersion).append("\n");
  text.append("\n\nCrashed Thread:\n\n").append(stack).append("\n");
  text.append("\n\nBinary Images:\n\n").append(images).append("\n");
  return text;
}

std::string CYCrashReport::exceptionStack(std::string_view name, std::string_view reason,
                                          const std::vector<std::pair<const void*, std::string>>& frames) {
  std::string text;
  text.append("exception ").append(name).append(" reason: ").append(redactedReason(reason));
  text.append("\ncall stack:\n");
  for (const auto& [address, symbol] : frames) {
    char line[64];
    std::snprintf(line, sizeof line, "%8p\t\t", address);
    text.append(line).append(symbol).append("\n");
  }
  return text;
}

std::string CYCrashReport::redactedReason(std::string_view reason) {
  return withoutSecretValues(withoutURLSecrets(cutCharacters(reason, kReasonLength)));
}

std::string CYCrashReport::formData(const std::vector<std::pair<std::string, std::string>>& fields,
                                    std::string_view boundary) {
  if (boundary.empty()) return {};
  const std::string delimiter = "--" + std::string(boundary);
  std::string body;
  for (const auto& [name, value] : fields) {
    body.append(delimiter).append("\r\n");
    body.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n");
    body.append("Content-Type: text/plain; charset=utf-8\r\n\r\n");
    size_t index = 0;
    for (size_t found; (found = value.find(delimiter, index)) != std::string::npos; index = found + 2) {
      body.append(value, index, found + 2 - index).append(" ");
    }
    body.append(value, index).append("\r\n");
  }
  body.append(delimiter).append("--\r\n");
  return body;
}

std::string CYCrashReport::imagesText(std::vector<CYCrashImage> images) {
  std::sort(images.begin(), images.end(),
            [](const CYCrashImage& a, const CYCrashImage& b) { return a.start < b.start; });
  std::string text;
  for (const CYCrashImage& image : images) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%llx - 0x%llx ", static_cast<unsigned long long>(image.start),
                  static_cast<unsigned long long>(image.end));
    text.append(line).append(image.path).append("\n");
  }
  return text;
}

std::vector<CYCrashImage> CYCrashReport::loadedImages() {
  std::vector<CYCrashImage> images;
  dl_iterate_phdr(collectImage, &images);
  return images;
}
