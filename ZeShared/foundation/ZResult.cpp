#include "foundation/ZResult.h"

#include <cerrno>

#include "foundation/ZResultCodes.h"

namespace {

std::vector<ZResultCodeEntry>& registeredEntries() {
  static std::vector<ZResultCodeEntry> entries;
  return entries;
}

// The system's own message table, which also holds the texts of codes that
// later layers return, and the texts of the codes the error mapping below
// gives that the table lacks.
constexpr ZResultCodeText kTexts[] = {
    {0, "OK"},
    {-1, "Fail"},
    {-2, "Timeout"},
    {-3, "Cancelled"},
    {-4, "Overflow"},
    {-5, "Invalid arguments"},
    // Misspelled on purpose: the text stays exactly as it has always been logged.
    {-6, "Incomlete"},
    {-7, "Not implemented"},
    {-8, "No permission"},
    {-9, "Not found"},
    {-10, "Insufficient data"},
    {-100, "Socket: Address in use"},
    {-101, "Socket: In progress"},
    {-102, "Socket: Empty"},
    {-103, "EOF"},
    {-104, "Socket: connection refused"},
    {-105, "Socket: host unreachable"},
    {-106, "Socket: reset by peer"},
    {-107, "Socket: Host is down"},
    {-110, "Buffer full"},
    {-120, "Not ready"},
    {-130, "ZLib error"},
    {-131, "Zlib buf error"},
    {-500, "File: I/O error"},
    {-501, "File: access denied"},
    {-502, "File: busy"},
    {-503, "File: exists"},
    {-504, "File: readonlyfs"},
    {-505, "File: insufficient permissions"},
    {-506, "File: no such file or directory"},
    {-550, "Service: exists"},
    {-551, "Service: marked for delete"},
    {-552, "Service: does not exist"},
    {-553, "Service: already running"},
    {-605, "HTTP: no internet connection"},
    {-1000, "FB: unsupported color depth"},
    {-1001, "FB: invalid message format"},
    {-1002, "FB: decoder internal error"},
    {-1500, "RFBClient: address resolve error"},
    {-1501, "RFBClient: connection timeout error"},
    {-1502, "RFBClient: connection error"},
    {-2000, "RFBClient: protocol version string invalid"},
    {-2001, "RFBClient: protocol version unsupported"},
    {-2002, "RFBClient: management application is open"},
    {-2003, "RFBClient: extended security error"},
    {-2050, "RFBClient: auth failed"},
    {-2105, "SSH: failed"},
    {-2106, "SSH: negotiation failed"},
    {-2108, "SSH: authentication failed"},
    {-2111, "SSH: file not found"},
    {-2116, "SSH: host key not accepted"},
    {-2117, "SSH: host key changed"},
    {-10001, "GS: wrong machineuid"},
    {-10002, "GS: target is offline"},
    {-10003, "GS: no tunnels from server"},
    {-10008, "GS: wrong access code"},
    {-10055, "GS: no tunnels can be connected"},
    {kZResultBadFileHandle, "Bad file handle"},
    {kZResultNotConnected, "Socket: not connected"},
    {kZResultConnectionLost, "Socket: connection lost"},
    {kZResultNetworkDown, "Socket: network is down"},
    {kZResultNetworkUnreachable, "Socket: network unreachable"},
    {kZResultFileQuotaExceeded, "File: disk quota exceeded"},
    {kZResultFileTooLarge, "File: too large"},
    {kZResultFileNoSpace, "File: no space left on device"},
};

const ZResultCodeTable s_table("foundation", kTexts);

}  // namespace

ZResultCodeTable::ZResultCodeTable(const char* subsystem, std::span<const ZResultCodeText> texts) {
  for (const ZResultCodeText& text : texts) registeredEntries().push_back({subsystem, text.m_code, text.m_text});
}

std::vector<ZResultCodeEntry> zResultCodeEntries() { return registeredEntries(); }

const char* zResultCodeMessage(int32_t code) {
  for (const ZResultCodeEntry& entry : registeredEntries()) {
    if (entry.m_code == code) return entry.m_text;
  }
  return "Unknown";
}

// Matched by name: the numbers differ between systems.
int32_t zResultFromErrnoValue(int number) {
  switch (number) {
    case EPERM: return kZResultNoPermission;
    case ENOENT: return kZResultFileNotFound;
    case EIO: return kZResultFileIOError;
    case EBADF: return kZResultBadFileHandle;
    case EACCES: return kZResultFileAccessDenied;
    case EBUSY: return kZResultFileBusy;
    case EEXIST: return kZResultFileExists;
    case EFBIG: return kZResultFileTooLarge;
    case ENOSPC: return kZResultFileNoSpace;
    case EROFS: return kZResultFileReadOnly;
    case EPIPE: return kZResultConnectionLost;
    case EINPROGRESS: return kZResultInProgress;
    case EADDRINUSE: return kZResultAddressInUse;
    case ENETDOWN: return kZResultNetworkDown;
    case ENETUNREACH: return kZResultNetworkUnreachable;
    case ECONNRESET: return kZResultConnectionReset;
    case ENOBUFS: return kZResultBufferFull;
    case ENOTCONN: return kZResultNotConnected;
    case ETIMEDOUT: return kZResultTimeout;
    case ECONNREFUSED: return kZResultConnectionRefused;
    case EHOSTDOWN: return kZResultHostDown;
    case EHOSTUNREACH: return kZResultHostUnreachable;
    case EDQUOT: return kZResultFileQuotaExceeded;
    default: return kZResultFail;
  }
}

int32_t zResultFromErrno() { return zResultFromErrnoValue(errno); }
