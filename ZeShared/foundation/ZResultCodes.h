#pragma once
// The foundation's result codes: the general ones every layer returns, and
// those the operating-system error mapping gives for sockets and files. Their
// log texts are in zResultCodeMessage's tables.

#include <cstdint>

inline constexpr int32_t kZResultOK = 0;
inline constexpr int32_t kZResultFail = -1;
inline constexpr int32_t kZResultTimeout = -2;
// The normal end of a stop; never reported as an error.
inline constexpr int32_t kZResultCancelled = -3;
inline constexpr int32_t kZResultOverflow = -4;
inline constexpr int32_t kZResultInvalidArguments = -5;
inline constexpr int32_t kZResultIncomplete = -6;
inline constexpr int32_t kZResultNotImplemented = -7;
inline constexpr int32_t kZResultNoPermission = -8;
inline constexpr int32_t kZResultNotFound = -9;
inline constexpr int32_t kZResultInsufficientData = -10;
inline constexpr int32_t kZResultBadFileHandle = -14;

inline constexpr int32_t kZResultAddressInUse = -100;
// The operation goes on asynchronously.
inline constexpr int32_t kZResultInProgress = -101;
// Nothing is available yet.
inline constexpr int32_t kZResultWouldBlock = -102;
inline constexpr int32_t kZResultEndOfStream = -103;
inline constexpr int32_t kZResultConnectionRefused = -104;
inline constexpr int32_t kZResultHostUnreachable = -105;
inline constexpr int32_t kZResultConnectionReset = -106;
inline constexpr int32_t kZResultHostDown = -107;
inline constexpr int32_t kZResultNotConnected = -108;
inline constexpr int32_t kZResultConnectionLost = -109;
inline constexpr int32_t kZResultBufferFull = -110;
inline constexpr int32_t kZResultNetworkDown = -111;
inline constexpr int32_t kZResultNetworkUnreachable = -112;
inline constexpr int32_t kZResultNotReady = -120;

inline constexpr int32_t kZResultFileIOError = -500;
inline constexpr int32_t kZResultFileAccessDenied = -501;
inline constexpr int32_t kZResultFileBusy = -502;
inline constexpr int32_t kZResultFileExists = -503;
inline constexpr int32_t kZResultFileReadOnly = -504;
inline constexpr int32_t kZResultFileInsufficientPermissions = -505;
inline constexpr int32_t kZResultFileNotFound = -506;
inline constexpr int32_t kZResultFileQuotaExceeded = -507;
inline constexpr int32_t kZResultFileTooLarge = -508;
inline constexpr int32_t kZResultFileNoSpace = -509;
