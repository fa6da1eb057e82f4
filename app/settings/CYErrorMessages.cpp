#include "app/settings/CYErrorMessages.h"

#include <algorithm>
#include <string>

namespace {

// Where the cloud service explains the screen-capture permission the agent
// needs on a Mac.
constexpr char kScreenCaptureHelpAddress[] = "https://www.calyra.com/help/catalina-permissions/";

constexpr CYErrorMessageRow kRows[] = {
    // General, sockets and decoders.
    {-1, "Unknown error", CYErrorDetail::kReplacesText},
    {-2, "Network timeout"},
    {-8, "No permission"},
    {-103, "Connection is interrupted"},
    {-104, "Connection refused"},
    {-105, "Host is unreachable"},
    {-106, "Connection reset by peer"},
    {-107, "Host is down"},
    {-108, "Connection interrupted"},
    {-109, "Connection interrupted"},
    {-111, "Network is down"},
    {-112, "Network is unreachable"},
    {-130, "Decoder internal error"},

    // Files.
    {-503, "File or directory already exists"},

    // Cloud requests.
    {-601, "Calyra Cloud server error. Please try later."},
    {-605, "No internet connection"},

    // Proxies.
    {-700, "Proxy: invalid response"},
    {-701, "Proxy: invalid username or password"},
    {-702, "Proxy: invalid authentication type"},

    // Frame buffer.
    {-1000, "Unsupported color depth"},
    {-1001, "Invalid VNC server data received"},
    {-1002, "Decoder internal error"},

    // Connecting.
    {-1500, "Hostname cannot be resolved"},
    {-1501, "Connection timed out"},
    {-1502, "Connection error"},
    {-1503, "You cannot control your own screen"},
    // No connection class takes the record (a protocol this build lacks).
    {-1505, "Unknown connection type"},

    // VNC protocol and authentication.
    {-2000,
     "Invalid VNC protocol version message. Please check that you have VNC server running and the port is "
     "correct."},
    {-2001, "Protocol version is not supported"},
    {-2002, "Remote Desktop application is open on the host you are trying to connect to"},
    {-2003, nullptr, CYErrorDetail::kReplacesText},
    {-2006, "Connection closed by remote user"},
    {-2007, "VNC server returned invalid data. Please try to disable server scaling if problem persists."},
    {-2009, "No supported connection types."},
    {-2050, "Authentication failed", CYErrorDetail::kReplacesText},
    {-2051, "Too many connections"},
    {-2052, "Wrong security type"},
    {-2053, "Your screen sharing request was declined"},
    {-2054, "Connecting to itself is prohibited"},
    {-2055, "Audit log full or locked"},
    {-2056, "Client busy"},
    {-2057, "Unsupported AMT authentication type"},
    {-2061, "The specified common credential cannot be used to authenticate."},
    {-2062, "Authentication failed. Please check common credentials validity.", CYErrorDetail::kReplacesText},

    // SSH.
    {-2105, "SSH failed"},
    {-2106, "SSH negotiation failed"},
    {-2107, "SSH public key unverified"},
    {-2108, "SSH authentication failed"},
    {-2109, "SSH password for selected user is expired"},
    {-2110, "SSH server does not support selected authentication"},
    {-2111, "SSH private key file cannot be found or decrypted"},
    {-2112, "SSH server cannot establish the connection to the destination host"},
    {-2113, "SSH channel request denied"},
    {-2114, "SSH key exchange failed"},
    {-2115, "SSH private key is not set"},
    // The host-key check: a key the user did not accept, and a key that
    // differs from the one kept for that server.
    {-2116, "The SSH server's host key was not accepted"},
    {-2117,
     "The SSH server's host key has changed since the last connection. Someone may be intercepting the "
     "connection; connect only after checking the server's new key fingerprint with its administrator"},

    // RDP, RD Gateway and remote applications.
    {-3001, "The disconnection was initiated by an administrative tool on the server in another session"},
    {-3002,
     "The disconnection was due to a forced logoff initiated by an administrative tool on the server in "
     "another session"},
    {-3003, "The idle session limit timer on the server has elapsed"},
    {-3004, "The active session limit timer on the server has elapsed"},
    {-3005, "Disconnected by other connection"},
    {-3006, "The server denied the connection"},
    {-3007, "The user cannot connect to the server due to insufficient access privileges"},
    {-3008,
     "The server does not accept saved user credentials and requires that the user enter their "
     "credentials for each connection"},
    {-3009, "The disconnection was initiated by an administrative tool on the server running in the user's session"},
    {-3010, "Logged off by user"},
    {-3011, "Licensing failed"},
    {-3012, "Credentials are right, but password must be changed. Please contact your system administrator."},
    {-3013, "TLS connection error"},
    {-3014,
     "No authority could be contacted for authentication. The domain name of the authenticating party "
     "could be wrong, the domain could be unreachable, or there might have been a trust relationship failure."},
    {-3030, "Cannot connect to RD Gateway server."},
    {-3031, "RD Gateway authentication failed."},
    {-3032, "RAP access denied. Ensure that the RD Gateway Resource Authorization Policy is correct."},
    {-3033, "NAP access denied. Ensure that the RD Gateway Connection Authorization Policy is correct."},
    {-3034, "RD Gateway RPC Error.", CYErrorDetail::kAfterPrefix, "RD Gateway Error: "},
    {-3035, "RD Gateway cannot connect to the target server. Check the server hostname and port."},
    {-3036, "RD Gateway internal error"},
    {-3100, "RAIL: application is not in allowed list"},
    {-3102, "RAIL: file not found"},

    // The RDP component.
    {-3200, "Cannot initialize Microsoft Remote Desktop Control."},
    {-3201,
     "You need to update Microsoft Remote Desktop Control to the latest version. Please go to "
     "https://support.microsoft.com/kb/969084 for details."},
    {-3202,
     "The server you're connecting to requires NLA authentication. If you are running on Windows XP, you "
     "may need to explicitly enable it"},
    {-3203, "Unknown Microsoft Remote Desktop component error", CYErrorDetail::kReplacesText},
    {-3204, "Fatal error during RDP connection"},
    {-3206, "The account is disabled"},
    {-3207, "The account is locked"},
    {-3208, "Account restriction"},
    {-3209, "Your password is expired"},
    {-3210, "Credentials are right, but password must be changed. Please contact your system administrator."},

    // Cloud service and VELA.
    {-10001, "Calyra Cloud Computer ID is incorrect."},
    {-10002, "The computer is turned off or not connected to the internet"},
    {-10003, "Calyra Cloud servers are under maintenance. Please try later."},
    {-10004, "Calyra Cloud server error. Please try again later."},
    {-10005, "Wrong GS session."},
    {-10008, "Wrong access code."},
    {-10010, "Wrong Computer ID or access code."},
    {-10014, "Connection token has expired. Please try again."},
    {-10052,
     "You're using an outdated Calyra Agent on the remote computer. Please update Calyra Agent to the "
     "latest version."},
    {-10053, "Please update Calyra in order to connect to newer Calyra Agent on the remote computer."},
    {-10054, "Cannot connect to Calyra Cloud server. Please check your internet connection."},
    {-10055, "Cannot connect to Calyra Cloud servers. Your network configuration prohibits outbound connections."},
    {-10100,
     "The connection to given remote service cannot be established. Make sure you have VNC or RDP enabled "
     "on this computer."},
    {-10102, "You have to be in the trusted user list to access given computer."},
    {-10109, "The user behind the computer failed to respond in a timely manner"},
    {-10110, "Video encoder failed"},
    {-10117, "Calyra Agent on the remote computer is outdated. Please update Agent to the latest version."},
    {-10119, "No user is logged on the computer you're connecting to."},
    {-10121, "Console session is locked."},
    {-10122, "Only trusted users are allowed to log in."},
    {-10124, "Your file transfer request was declined"},
    {-10127, "Incompatible version."},
    {-10129, "You've entered wrong authentication data too many times. Try again later."},
    {-10131, "No suitable user session is found."},
    {-10132, "Failed to create new session"},
    {-10133,
     "Display capture failed to start on the remote Mac. Please check if Calyra Agent has the sufficient "
     "permission.\nSee",
     CYErrorDetail::kIgnored, nullptr, kScreenCaptureHelpAddress},
    {-10135, "Your session was disconnected by the user."},
    {-10138, "Session limit reached. There is an existing session on a remote computer."},
    {-10142,
     "There are currently no logon servers available to check user authentication.\nIf computer is in "
     "domain, check domain controller availability."},
    {-10143, "Recorded session file is corrupted."},
    {-10144, "Recording is empty."},

    // TLS.
    {-12000, "SSL/TLS negotiation failed."},
    {-12001, "SSL invalid certificate chain."},
    {-12002, "SSL invalid certificate common name."},
    {-12003, "SSL invalid self signed certificate."},
    {-12004, "SSL certificate is not valid for this server's name."},
    {-12005, "SSL certificate expired."},
};

}  // namespace

std::span<const CYErrorMessageRow> cyErrorMessageRows() { return kRows; }

namespace {

// The translated text followed by an untranslated tail.
ZSmartPtr<ZString> localizedWithTail(const char* english, const std::string& tail) {
  return ZString::localized(english)->stringByAppendingString(ZString::createWithUTF8String(tail.c_str()).get());
}

}  // namespace

ZSmartPtr<ZString> localizedErrorMessageForCode(int32_t code, const ZString* detail) {
  const CYErrorMessageRow* row =
      std::find_if(std::begin(kRows), std::end(kRows), [code](const CYErrorMessageRow& r) { return r.code == code; });
  if (row == std::end(kRows)) return localizedWithTail("Unknown error", " " + std::to_string(code));
  if (detail) {
    switch (row->detail) {
      case CYErrorDetail::kIgnored: break;
      case CYErrorDetail::kReplacesText: return zCopyAs<ZString>(detail);
      case CYErrorDetail::kAfterPrefix: return ZString::localized(row->detailPrefix)->stringByAppendingString(detail);
    }
  }
  if (!row->text) return nullptr;
  if (!row->address) return ZString::localized(row->text);
  return localizedWithTail(row->text, std::string(" ") + row->address);
}
