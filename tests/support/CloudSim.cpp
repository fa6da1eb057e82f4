#include "tests/support/CloudSim.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/PeerProcess.h"

#ifndef CALYRA_CLOUDSIM
#error "CALYRA_CLOUDSIM names cloudsim.py (set by tests/CMakeLists.txt)"
#endif

namespace cloud_test {

namespace {

// The first line the child writes to the pipe; empty when none comes within
// the time (making four certificates takes well under a second).
std::string readLine(int fd, int milliseconds) {
  std::string line;
  char byte;
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, milliseconds) != 1 || read(fd, &byte, 1) != 1) return {};
    if (byte == '\n') return line;
    line += byte;
  }
}

std::string makeFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cloudsim-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

CloudSim::CloudSim(const CloudSimOptions& options) {
  m_folder = makeFolder();
  if (m_folder.empty()) return;
  std::vector<std::string> command = {
      CALYRA_PYTHON, CALYRA_CLOUDSIM,  "--state-dir",    m_folder,
      "--base",      options.basePath, "--quiet-period", std::to_string(options.quietPeriod)};
  if (options.plainHTTP) command.push_back("--plain-http");
  if (options.wrongHost) command.push_back("--wrong-host");
  if (options.selfSigned) command.push_back("--self-signed");
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  m_pid = spawnProgram(command, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  const std::string line = m_pid > 0 ? readLine(out[0], 30000) : std::string();
  close(out[0]);
  const nlohmann::json ports = nlohmann::json::parse(line, nullptr, false);
  if (!ports.is_object()) return;
  m_https = ports.value("https", 0);
  m_control = ports.value("control", 0);
  m_plain = ports.value("http", 0);
  m_wrongHost = ports.value("wrong_host", 0);
  m_selfSigned = ports.value("self_signed", 0);
  m_caPath = ports.value("ca", "");
  m_basePath = ports.value("base", "");
  m_ready = m_https > 0 && m_control > 0 && waitUntilChildListens(&m_pid, m_https, 30) &&
            waitUntilChildListens(&m_pid, m_control, 30);
  for (const int64_t extra : {m_plain, m_wrongHost, m_selfSigned})
    if (extra > 0) m_ready = m_ready && waitUntilChildListens(&m_pid, extra, 30);
}

CloudSim::~CloudSim() { stop(); }

void CloudSim::stop() {
  stopChildProcess(&m_pid);
  m_ready = false;
  if (!m_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
  }
}

CloudSimTLSReply CloudSim::httpsExchange(int64_t port, const std::string& request) const {
  CloudSimTLSReply result;
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(context, m_caPath.c_str(), nullptr);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL* ssl = SSL_new(context);
  SSL_set1_host(ssl, "127.0.0.1");
  const int fd = connectToLoopback(port);
  SSL_set_fd(ssl, fd);
  result.handshake = fd >= 0 && SSL_connect(ssl) == 1;
  result.verifyResult = SSL_get_verify_result(ssl);
  if (result.handshake && SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
    char buffer[4096];
    for (int got; (got = SSL_read(ssl, buffer, sizeof buffer)) > 0;) result.reply.append(buffer, got);
  }
  SSL_free(ssl);
  SSL_CTX_free(context);
  if (fd >= 0) close(fd);
  return result;
}

std::string CloudSim::authorizeRedirect(const std::string& query) const {
  const std::string reply = httpsExchange(m_https, "GET " + m_basePath + "oauth/authorize?" + query +
                                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
                                .reply;
  const std::string field = "\r\nLocation: ";
  const size_t head = reply.find("\r\n\r\n");
  const size_t start = reply.find(field);
  if (reply.rfind("HTTP/1.1 302", 0) != 0 || start == std::string::npos || start > head) return {};
  const size_t value = start + field.size();
  return reply.substr(value, reply.find("\r\n", value) - value);
}

nlohmann::json CloudSim::control(const std::string& action, const nlohmann::json& arguments, int* httpStatus) const {
  const std::string body = arguments.dump();
  const std::string reply = exchangeOnLoopback(
      m_control, "POST /" + action + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                     "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
  int status = 0;
  if (reply.rfind("HTTP/1.", 0) == 0 && reply.size() > 12) status = std::atoi(reply.c_str() + 9);
  if (httpStatus) *httpStatus = status;
  const size_t bodyStart = reply.find("\r\n\r\n");
  if (status != 200 || bodyStart == std::string::npos) return nullptr;
  nlohmann::json value = nlohmann::json::parse(reply.substr(bodyStart + 4), nullptr, false);
  return value.is_object() ? value : nlohmann::json();
}

std::string CloudSim::addAccount(const std::string& email, const std::string& password,
                                 const std::optional<std::vector<std::string>>& rights,
                                 const std::string& companyName) const {
  nlohmann::json arguments = {{"email", email}, {"password", password}, {"company_name", companyName}};
  arguments["rights"] = rights ? nlohmann::json(*rights) : nlohmann::json();
  const nlohmann::json reply = control("account", arguments);
  return reply.is_object() ? reply.value("password_md5", "") : std::string();
}

std::optional<CloudTokens> CloudSim::issueTokens(const std::string& email) const {
  const nlohmann::json reply = control("tokens", {{"email", email}});
  if (!reply.is_object()) return std::nullopt;
  return CloudTokens{reply.value("access_token", ""), reply.value("refresh_token", "")};
}

bool CloudSim::setMachines(const std::string& email, const nlohmann::json& machines,
                           const std::optional<nlohmann::json>& groups) const {
  nlohmann::json arguments = {{"email", email}, {"machines", machines}};
  if (groups) arguments["groups"] = *groups;
  return ok("machines", arguments);
}

bool CloudSim::push(const std::string& email, const nlohmann::json& message) const {
  return ok("push", {{"email", email}, {"message", message}});
}

namespace {
nlohmann::json byAccount(const std::string& email) {
  return email.empty() ? nlohmann::json::object() : nlohmann::json{{"email", email}};
}
}  // namespace

bool CloudSim::expireSessions(const std::string& email) const { return ok("expire_sessions", byAccount(email)); }
bool CloudSim::expireAccessTokens(const std::string& email) const {
  return ok("expire_access_tokens", byAccount(email));
}
bool CloudSim::revokeRefreshTokens(const std::string& email) const {
  return ok("revoke_refresh_tokens", byAccount(email));
}
bool CloudSim::configure(const nlohmann::json& settings) const { return ok("configure", settings); }
bool CloudSim::addFault(const nlohmann::json& fault) const { return ok("fault", fault); }
bool CloudSim::clearFaults() const { return ok("clear_faults", nlohmann::json::object()); }

nlohmann::json CloudSim::requestLog() const {
  const nlohmann::json reply = control("log");
  return reply.is_object() ? reply.value("requests", nlohmann::json::array()) : nlohmann::json::array();
}

std::vector<std::string> CloudSim::requestRoutes() const {
  std::vector<std::string> routes;
  for (const nlohmann::json& entry : requestLog())
    routes.push_back(entry["route"].is_string() ? entry["route"].get<std::string>() : std::string());
  return routes;
}

bool CloudSim::clearLog() const { return ok("clear_log", nlohmann::json::object()); }

std::vector<std::string> CloudSim::violations() const {
  const nlohmann::json reply = control("violations");
  if (!reply.is_object()) return {"the service did not answer"};
  return reply.value("violations", std::vector<std::string>());
}

nlohmann::json CloudSim::accountState(const std::string& email) const { return control("state", {{"email", email}}); }
nlohmann::json CloudSim::storageTree(const std::string& email) const { return control("storage", {{"email", email}}); }

}  // namespace cloud_test
