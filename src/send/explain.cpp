/*
 * Turns a failed send into an error code and one sentence for the user. Small predicates each
 * recognise one cause from the failure's kind, curl code, socket error and text. They are asked in
 * a fixed order and the first match decides, so a failure that fits two causes gets the earlier
 * sentence. What none of them recognises is reported with the transport's own text, and the
 * finished message is made valid UTF-8 last.
 */
#include "send/explain.h"

#include <curl/curl.h>

#include <cerrno>
#include <string_view>

#include "base/ascii.h"
#include "base/codes.h"
#include "base/utf8.h"
#include "send/build.h"

namespace pelkan::send {
namespace {

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
// Only s is lowered, so part must already be lower case: "unexpected eof" finds "Unexpected EOF",
// but "EOF" would find nothing.
bool containsFold(std::string_view s, std::string_view part) { return contains(ascii::lowered(s), part); }

// A curl timeout before the send's deadline, such as the connect limit, stays a Transport failure,
// so both forms are checked.
bool timedOut(const Failure& f) {
  if (f.kind == Failure::Deadline) return true;
  return f.kind == Failure::Transport && f.curlCode == CURLE_OPERATION_TIMEDOUT;
}

bool lookupFailed(const Failure& f) {
  return f.kind == Failure::Transport &&
         (f.curlCode == CURLE_COULDNT_RESOLVE_HOST || f.curlCode == CURLE_COULDNT_RESOLVE_PROXY);
}

// The curl code alone also covers unreachable hosts, hence the socket error beside it; the word in
// the text counts under any curl code.
bool refused(const Failure& f) {
  if (f.kind != Failure::Transport) return false;
  return (f.curlCode == CURLE_COULDNT_CONNECT && f.osErrno == ECONNREFUSED) || contains(f.text, "refused");
}

bool untrusted(const Failure& f) {
  return f.kind == Failure::Transport && f.curlCode == CURLE_PEER_FAILED_VERIFICATION;
}

bool notTls(const Failure& f) {
  if (f.kind != Failure::Transport) return false;
  // OpenSSL's words when the first record is not TLS at all.
  return (f.curlCode == CURLE_SSL_CONNECT_ERROR &&
          (contains(f.text, "wrong version number") || contains(f.text, "packet length too long") ||
           contains(f.text, "http request"))) ||
         contains(f.text, "HTTP response to HTTPS client");
}

// The text is tested before the kind, so a Read failure ending in "EOF" counts too.
bool closedEarly(const Failure& f) {
  if (endsWith(f.text, "EOF")) return true;
  if (f.kind != Failure::Transport) return false;
  switch (f.curlCode) {
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return true;
    // These codes have many causes, so they need a socket error or wording that shows the
    // connection was dropped.
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
      return f.osErrno == ECONNRESET || f.osErrno == EPIPE || containsFold(f.text, "unexpected eof") ||
             containsFold(f.text, "connection reset") || contains(f.text, "SSL_ERROR_SYSCALL");
    default: return false;
  }
}

}  // namespace

namespace {

Error sentence(const Failure& f, const std::string& url) {
  auto a = authority(url);
  std::string host = a ? a->hostPort : url;
  if (f.kind == Failure::Cancelled) return Error(codes::kCancelled, "The request was cancelled.");
  if (f.kind == Failure::TooManyRedirects) return Error("too_many_redirects", "The server redirected too many times.");
  if (f.kind == Failure::Unsendable) return Error(codes::kUpstream, "The request failed: " + f.text);
  if (timedOut(f)) return Error(codes::kTimeout, "The request timed out.");
  // Names lookupHost rather than host, because through a proxy the name looked up is the proxy's.
  if (lookupFailed(f))
    return Error(codes::kUpstream,
                 "Could not find the host " + f.lookupHost + ". Check the address and your connection.");
  if (refused(f))
    return Error(codes::kUpstream, "Could not connect to " + host + ". Check that the server is running.");
  if (untrusted(f))
    return Error(codes::kUpstream, "The security certificate for " + host + " is not trusted by this computer.");
  if (notTls(f)) return Error(codes::kUpstream, host + " does not use HTTPS. Try http:// instead.");
  if (closedEarly(f)) return Error(codes::kUpstream, host + " closed the connection before it answered.");
  return Error(codes::kUpstream, "The request failed: " + f.text);
}

}  // namespace

// What the server sent (a Location, a host name) reaches the sentence as it
// came; bytes that are not UTF-8 become U+FFFD, as in headers.
Error explain(const Failure& f, const std::string& url) {
  Error e = sentence(f, url);
  if (utf8::valid(e.message())) return e;
  return Error(e.code(), utf8::repaired(e.message()));
}

}  // namespace pelkan::send
