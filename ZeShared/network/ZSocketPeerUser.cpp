#include "network/ZSocketPeerUser.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "foundation/ZResultCodes.h"

int32_t zSocketPeerUser(int descriptor, uid_t* user) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t localLength = sizeof local;
  socklen_t peerLength = sizeof peer;
  if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
      getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
      local.ss_family != peer.ss_family)
    return kZResultFail;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  inet_diag_req_v2& request = message.request;
  request.sdiag_family = local.ss_family;
  request.sdiag_protocol = IPPROTO_TCP;
  request.idiag_states = ~0u;
  request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  // The socket asked about is the peer's: its source is our peer address.
  if (local.ss_family == AF_INET) {
    const auto& ours = reinterpret_cast<const sockaddr_in&>(local);
    const auto& theirs = reinterpret_cast<const sockaddr_in&>(peer);
    request.id.idiag_sport = theirs.sin_port;
    request.id.idiag_dport = ours.sin_port;
    memcpy(request.id.idiag_src, &theirs.sin_addr, sizeof theirs.sin_addr);
    memcpy(request.id.idiag_dst, &ours.sin_addr, sizeof ours.sin_addr);
  } else if (local.ss_family == AF_INET6) {
    const auto& ours = reinterpret_cast<const sockaddr_in6&>(local);
    const auto& theirs = reinterpret_cast<const sockaddr_in6&>(peer);
    request.id.idiag_sport = theirs.sin6_port;
    request.id.idiag_dport = ours.sin6_port;
    memcpy(request.id.idiag_src, &theirs.sin6_addr, sizeof theirs.sin6_addr);
    memcpy(request.id.idiag_dst, &ours.sin6_addr, sizeof ours.sin6_addr);
  } else {
    return kZResultFail;
  }
  const int diagnostics = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (diagnostics < 0) return kZResultFail;
  int32_t result = kZResultFail;
  alignas(nlmsghdr) char reply[8192];
  if (send(diagnostics, &message, sizeof message, 0) == static_cast<ssize_t>(sizeof message)) {
    const ssize_t length = recv(diagnostics, reply, sizeof reply, 0);
    const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(reply);
    if (length > 0 && NLMSG_OK(header, static_cast<uint32_t>(length)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      *user = static_cast<const inet_diag_msg*>(NLMSG_DATA(header))->idiag_uid;
      result = 0;
    }
  }
  close(diagnostics);
  return result;
}

const char* zSocketStrangerKind(ZSocket* socket) {
  uid_t user = 0;
  if (!socket || zSocketPeerUser(socket->nativeDescriptor(), &user) != 0) return "an unknown user";
  return user == geteuid() ? nullptr : "another user";
}
