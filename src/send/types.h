#pragma once
// The records a send exchanges with its caller.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace pelkan::send {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

struct Request {
  std::string method;
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;  // none or "" means no body
  bool hasSecrets = false;
};

struct Phase {
  std::string name;
  double ms = 0;
};

struct Response {
  int status = 0;
  std::vector<Header> headers;
  std::string body;
  std::string encoding;  // "utf-8" or "base64"
  double durationMs = 0;
  long long sizeBytes = 0;
  std::vector<Phase> phases;
  std::string redirectBlocked;  // omitted from JSON when empty
};

// Elapsed time cut to whole microseconds, in milliseconds.
inline double millis(std::chrono::nanoseconds d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) / 1000.0;
}

// The request record from its JSON object.
Result<Request> parseRequest(const json::Value& v);
// The response record as one JSON object.
std::string toJson(const Response& r);

}  // namespace pelkan::send
