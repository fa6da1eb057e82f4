#pragma once
// The loopback cloud service (tests/cloudsim/cloudsim.py) as a child process
// of a test: its listeners, the test CA to give the client as a trust anchor,
// and its control API (accounts, tokens, computers and groups, pushes,
// expiries, scripted faults, the request log and the stored blobs).
//
// The control calls go over a plain loopback socket and their replies are
// read with a JSON library of their own, so what a test learns about the
// service never passes through the HTTP or JSON code under test. Each call
// blocks until the service answers (never longer than a minute).

#include <sys/types.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cloud_test {

struct CloudSimOptions {
  // "/api/" or "" (requests then start at the root).
  std::string basePath = "/api/";
  // Extra listeners: plain HTTP, a certificate for another host name from
  // the same CA, a self-signed certificate outside it.
  bool plainHTTP = false;
  bool wrongHost = false;
  bool selfSigned = false;
  // How long a long poll waits before it answers "timeout".
  double quietPeriod = 2;
};

// An access and refresh token pair of an account.
struct CloudTokens {
  std::string accessToken;
  std::string refreshToken;
};

// What a TLS client that trusts only the test CA got from a listener.
struct CloudSimTLSReply {
  bool handshake = false;
  // OpenSSL's verification result (X509_V_OK, X509_V_ERR_...).
  long verifyResult = 0;
  // Everything the listener sent until it closed the connection.
  std::string reply;
};

class CloudSim {
 public:
  explicit CloudSim(const CloudSimOptions& options = {});
  ~CloudSim();
  CloudSim(const CloudSim&) = delete;
  CloudSim& operator=(const CloudSim&) = delete;

  // Whether the service started and listens on every port it announced.
  bool ready() const { return m_ready; }
  pid_t pid() const { return m_pid; }
  // Ends the service by its PID and removes its folder.
  void stop();

  int64_t httpsPort() const { return m_https; }
  int64_t controlPort() const { return m_control; }
  int64_t plainPort() const { return m_plain; }
  int64_t wrongHostPort() const { return m_wrongHost; }
  int64_t selfSignedPort() const { return m_selfSigned; }
  // The test CA's certificate (PEM), the anchor for the main listener.
  const std::string& caPath() const { return m_caPath; }
  const std::string& basePath() const { return m_basePath; }

  // The cloud base URL of each listener: scheme, 127.0.0.1, port, base path.
  std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(m_https) + m_basePath; }
  std::string plainBaseURL() const { return "http://127.0.0.1:" + std::to_string(m_plain) + m_basePath; }
  std::string wrongHostBaseURL() const { return "https://127.0.0.1:" + std::to_string(m_wrongHost) + m_basePath; }
  std::string selfSignedBaseURL() const { return "https://127.0.0.1:" + std::to_string(m_selfSigned) + m_basePath; }

  // Sends the raw HTTP request to the listener's port over TLS, verifying
  // the certificate against the test CA for 127.0.0.1 with OpenSSL itself, as
  // a browser would, apart from the client code.
  CloudSimTLSReply httpsExchange(int64_t port, const std::string& request) const;
  // The browser's part of a login: GETs the authorize page with the query
  // (the text after "?") and answers the redirect's Location
  // ("calyra://gsauth/#status=0&access_token=...&refresh_token=...[&state=...]"), or
  // "" when the page did not redirect.
  std::string authorizeRedirect(const std::string& query) const;

  // One control call: the reply object, or a null value when the service
  // refused the call or did not answer. httpStatus, when given, receives the
  // HTTP status (0 for no answer).
  nlohmann::json control(const std::string& action, const nlohmann::json& arguments = nlohmann::json::object(),
                         int* httpStatus = nullptr) const;

  // An account that logs in with the password's MD5 (hex); rights null
  // sends no "user_permissions". The MD5 text, or "" on failure.
  std::string addAccount(const std::string& email, const std::string& password,
                         const std::optional<std::vector<std::string>>& rights = std::nullopt,
                         const std::string& companyName = "") const;
  std::optional<CloudTokens> issueTokens(const std::string& email) const;
  // Replaces the account's computers (and groups, when given, bumping
  // "lastGroupsUpdate"); pushes the new list to waiting long polls.
  bool setMachines(const std::string& email, const nlohmann::json& machines,
                   const std::optional<nlohmann::json>& groups = std::nullopt) const;
  // A long-poll answer such as {"msgtype": "chat", ...}.
  bool push(const std::string& email, const nlohmann::json& message) const;
  // Later requests of the sessions get -10005 (every session when email is
  // empty).
  bool expireSessions(const std::string& email = "") const;
  bool expireAccessTokens(const std::string& email = "") const;
  bool revokeRefreshTokens(const std::string& email = "") const;
  // Settings of the service: "min_version", "quiet_period", "unknown_status",
  // "token_url", "auth_url", "authorize_account", "page_size",
  // "clientconnect", "conninfo_timeout", "startpage_url".
  bool configure(const nlohmann::json& settings) const;
  // The next requests of a name fail as told ({"name", "count", "status",
  // "http_status", "body", "omit_keys", "content_type", "delay", "close",
  // "redirect", "redirect_status", "omit_cookie"}).
  bool addFault(const nlohmann::json& fault) const;
  bool clearFaults() const;

  // Every request so far: {"listener", "method", "raw_path", "route",
  // "query", "headers", "body_type", "body", "sessionid"}.
  nlohmann::json requestLog() const;
  // The routes of the logged requests, in order.
  std::vector<std::string> requestRoutes() const;
  bool clearLog() const;
  // What the client must never send (an Authorization header to the storage,
  // a Content-Type without a body, a body that is not a binary property
  // list); empty when it behaved.
  std::vector<std::string> violations() const;
  // The account's computers, groups, push-token updates, chats and grants.
  nlohmann::json accountState(const std::string& email) const;
  // The account's stored tree: {"entries": [{"path", "tag", "size",
  // "content_hash", "base64"}], "deleted": [...]}.
  nlohmann::json storageTree(const std::string& email) const;

 private:
  bool ok(const std::string& action, const nlohmann::json& arguments) const {
    return !control(action, arguments).is_null();
  }

  pid_t m_pid = -1;
  bool m_ready = false;
  std::string m_folder;
  std::string m_caPath;
  std::string m_basePath;
  int64_t m_https = 0;
  int64_t m_control = 0;
  int64_t m_plain = 0;
  int64_t m_wrongHost = 0;
  int64_t m_selfSigned = 0;
};

}  // namespace cloud_test
