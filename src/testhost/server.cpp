#include "testhost/server.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "base/json.h"

namespace pelkan::testhost {

namespace {

constexpr size_t kEarlyLimit = 256;

void securityHeaders(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
}

// The server library compresses plain bodies whenever the browser accepts
// it (brotli at its slowest setting: seconds per megabyte). The real shell
// sends bodies as they are, so a body of known length goes out unchanged.
void setBody(httplib::Response& res, std::string body, const char* type) {
  if (body.empty()) {
    res.set_content(std::string(), type);
    return;
  }
  auto data = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(data->size(), type, [data](size_t offset, size_t length, httplib::DataSink& sink) {
    return sink.write(data->data() + offset, length);
  });
}

}  // namespace

std::string randomToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

Server::Server(std::shared_ptr<App> app, shell::AssetHandler assets, std::string token)
    : app_(std::move(app)),
      assets_(std::move(assets)),
      token_(std::move(token)),
      http_(std::make_unique<httplib::Server>()) {
  // Every call holds a worker thread for as long as it runs (sends wait on
  // the network), so the pool is large enough for concurrent sends plus the
  // cancel that ends one of them.
  http_->new_task_queue = [] { return new httplib::ThreadPool(48); };
  http_->set_payload_max_length(256u << 20);
  // Idle connections end soon, so stopping does not wait for them.
  http_->set_keep_alive_timeout(1);

  http_->Post(R"(/native/([A-Za-z]+))", [this](const httplib::Request& req, httplib::Response& res) {
    securityHeaders(res);
    if (!authorised(req.get_header_value("X-Pelkan-Token"))) {
      res.status = 403;
      res.set_content(R"({"message":"forbidden"})", "application/json");
      return;
    }
    const std::string method = req.matches[1];
    const std::string id = req.get_header_value("X-Pelkan-Call");
    auto stop = beginCall(id);
    auto result = app_->invoke(method, req.body, stop->get_token());
    endCall(id);
    if (result) {
      res.status = 200;
      setBody(res, std::move(*result), "application/json");
    } else {
      res.status = 500;
      setBody(res, json::errorObject(result.error()), "application/json");
    }
  });

  http_->Post(R"(/cancel/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    securityHeaders(res);
    if (!authorised(req.get_header_value("X-Pelkan-Token"))) {
      res.status = 403;
      return;
    }
    cancelCall(req.matches[1]);
    res.status = 204;
  });

  auto serveAsset = [this](const httplib::Request& req, httplib::Response& res) {
    shell::AssetResponse a = assets_(shell::AssetRequest{req.path});
    res.status = a.status;
    for (auto& [name, value] : a.headers) res.set_header(name, value);
    res.set_header("Cache-Control", "no-store");
    std::string_view body = a.owned.empty() ? a.body : std::string_view(a.owned);
    std::string type = a.contentType.empty() ? "application/octet-stream" : a.contentType;
    setBody(res, std::string(body), type.c_str());
  };
  http_->Get(R"(/.*)", serveAsset);
}

Server::~Server() = default;

bool Server::authorised(const std::string& given) const {
  // Constant time, so the token cannot be guessed byte by byte.
  return !token_.empty() && given.size() == token_.size() &&
         CRYPTO_memcmp(given.data(), token_.data(), token_.size()) == 0;
}

std::shared_ptr<std::stop_source> Server::beginCall(const std::string& id) {
  auto stop = std::make_shared<std::stop_source>();
  if (id.empty()) return stop;
  std::lock_guard lock(mu_);
  if (early_.erase(id) > 0) stop->request_stop();
  calls_[id] = stop;
  return stop;
}

void Server::endCall(const std::string& id) {
  if (id.empty()) return;
  std::lock_guard lock(mu_);
  calls_.erase(id);
}

void Server::cancelCall(const std::string& id) {
  std::lock_guard lock(mu_);
  if (auto it = calls_.find(id); it != calls_.end()) {
    it->second->request_stop();
    return;
  }
  // The cancel overtook its call: remember it for a while.
  if (early_.size() >= kEarlyLimit) early_.clear();
  early_.insert(id);
}

Result<int> Server::bind(int port) {
  int bound = port == 0 ? http_->bind_to_any_port("127.0.0.1") : (http_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return fail("bind 127.0.0.1:" + std::to_string(port));
  return bound;
}

void Server::run() { http_->listen_after_bind(); }

void Server::stop() {
  {
    // Running calls (sends) end as cancelled rather than holding up the exit.
    std::lock_guard lock(mu_);
    for (auto& [id, stop] : calls_) stop->request_stop();
  }
  http_->stop();
}

}  // namespace pelkan::testhost
