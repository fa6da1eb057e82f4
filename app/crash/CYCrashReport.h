#pragma once
// What a crash report says and how it travels: the report text with its
// device and build lines, the stack and the loaded images; the stack text of
// an escaped exception, whose reason is cut short and cleared of secrets; the
// multipart form the collection endpoint takes. Plain functions of their
// arguments, so the uploader and the tests build the same bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The facts a report names its device and build by.
struct CYCrashIdentity {
  std::string bundleId;
  std::string bundleVersion;
  std::string model;
  // The device identifier, "unknown" when the device offers none.
  std::string deviceId = "unknown";
  std::string osVersion;
};

// One loaded image: from its first mapped byte (the ELF header) to the end
// of its last executable segment, and its file path.
struct CYCrashImage {
  uintptr_t start = 0;
  uintptr_t end = 0;
  std::string path;
};

class CYCrashReport {
 public:
  static constexpr char kBoundary[] = "0xKhTmLbOuNdArY";
  static constexpr char kUserAgent[] = "ZCrashReporter";
  static constexpr char kEndpointPath[] = "/epic-fail";
  // An exception's reason is cut to this many characters.
  static constexpr size_t kReasonLength = 200;
  static constexpr char kRedacted[] = "<redacted>";

  // "Identifier:", "Version:", "Model:", "UUID:", "OS:\tiOS ", then the
  // crashed thread's stack and the binary images, in that order.
  static std::string reportText(const CYCrashIdentity& identity, std::string_view stack, std::string_view images);
  // "exception <name> reason: <reason>\ncall stack:\n" and one
  // "%8p\t\t<symbol>\n" line per return address. The reason goes through
  // redactedReason.
  static std::string exceptionStack(std::string_view name, std::string_view reason,
                                    const std::vector<std::pair<const void*, std::string>>& frames);
  // The reason cut to kReasonLength characters (never inside a UTF-8
  // sequence), with the user information, query and fragment of every URL
  // and the value of every "name=value" whose name speaks of a secret
  // (token, password, secret, key, auth, session, cookie) replaced by
  // kRedacted.
  static std::string redactedReason(std::string_view reason);
  // The multipart/form-data body of the fields, in their order, with the
  // boundary. A value holding the boundary's delimiter ("--" and the
  // boundary) gets a blank after the dashes, so no value can end its part or
  // start another.
  static std::string formData(const std::vector<std::pair<std::string, std::string>>& fields,
                              std::string_view boundary);
  // One "0x%llx - 0x%llx <path>\n" line per image, in ascending order of
  // start address.
  static std::string imagesText(std::vector<CYCrashImage> images);
  // The images the loader has mapped now; the executable under its own
  // path.
  static std::vector<CYCrashImage> loadedImages();
};
