/*
 * Gives the send tests real peers on loopback, the certificates and compressed bodies they need,
 * and ways to start other programs. The plain server works on bare sockets, with one thread that
 * accepts and one for each connection it serves, so a test controls the exact bytes of an answer.
 * The TLS server leaves the protocol to httplib but takes the same kind of handler, turning its
 * raw reply back into status, headers and body. Both record a request under a lock before the
 * handler runs. Certificates are made once per process, in a folder removed at its end.
 */
#include "support.h"

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <fcntl.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "base/ascii.h"

// Passed to the spawned programs so that they inherit this process's environment.
extern char** environ;

namespace pelkan::send::test {
namespace {

using ascii::equalFold;

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed peer
// into an error instead of a SIGPIPE that would kill the test program, and the rest is then
// dropped quietly.
void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    s.remove_prefix(static_cast<size_t>(n));
  }
}

// The command goes through a shell, so its paths must need no quoting. Its output is thrown away,
// and a failure shows just the command.
void run(const std::string& cmd) {
  if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("command failed: " + cmd);
}

// windowBits also picks the wrapper: with MAX_WBITS at 15, 31 gives gzip, 15 gives zlib and -15
// gives bare deflate data.
std::string deflateWith(std::string_view data, int windowBits, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so one deflate call with Z_FINISH can take all the
  // input; the string is cut to the real length afterwards.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

// Gives the first match, whatever its case. The pointer leads into this Seen, so it must not
// outlive it.
const std::string* Seen::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equalFold(h.name, name)) return &h.value;
  return nullptr;
}

// Each comparison adds 0 or 1, which lets a test notice a header sent twice.
size_t Seen::count(std::string_view name) const {
  size_t n = 0;
  for (const auto& h : headers) n += equalFold(h.name, name);
  return n;
}

// Every line in headers must end with "\r\n", because Content-Length is appended straight after
// it. The length is that of the body, so "got hi" gives 6.
Reply reply(int status, std::string_view headers, std::string_view body) {
  Reply r;
  r.bytes = "HTTP/1.1 " + std::to_string(status) + " X\r\n" + std::string(headers) +
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  return r;
}

RawServer::RawServer(Handler h, Mode mode) : handler_(std::move(h)), mode_(mode) {
  // The socket listens and port_ is set before the thread starts, so a client can connect as soon
  // as the constructor returns.
  listen_ = listenLoopback(256, port_);
  if (listen_ < 0) throw std::runtime_error("listen on loopback");
  acceptor_ = std::thread([this] { accept(); });
}

// The acceptor is joined first, so that no worker can be added any more. The workers are then
// moved out and joined without the lock, because serve takes the same lock to record a request and
// would otherwise wait for ever.
RawServer::~RawServer() {
  stop_ = true;
  acceptor_.join();
  ::close(listen_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

std::string RawServer::url(std::string_view path, std::string_view host) const {
  return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

std::vector<Seen> RawServer::seen() const {
  std::lock_guard lock(mu_);
  return seen_;
}

void RawServer::accept() {
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    // Waits at most 20 ms at a time, so that a stop is noticed; a plain blocking accept would keep
    // the destructor waiting.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before the mode is looked at, so connections closed at once are included.
    ++connections_;
    if (mode_ == CloseAtOnce) {
      ::close(fd);
      continue;
    }
    std::lock_guard lock(mu_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void RawServer::serve(int fd) {
  // Lives as long as the connection: bytes that arrive beyond one request stay here as the start
  // of the next.
  std::string in;
  char buf[65536];
  // Reads until pred holds; false when the peer closed or the server stops.
  auto fill = [&](auto pred) {
    // The condition is tested before any read, so a request already in the buffer is served
    // without waiting for the peer.
    while (!pred()) {
      pollfd p{fd, POLLIN, 0};
      if (stop_) return false;
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        // A receive error counts here just like an orderly close; a stop of the server does not.
        ++closedByPeer_;
        return false;
      }
      in.append(buf, static_cast<size_t>(n));
      bytesIn_ += static_cast<size_t>(n);
    }
    return true;
  };
  for (;;) {
    if (mode_ == Silent) {
      fill([] { return false; });  // never answers; waits for the peer to go
      break;
    }
    if (mode_ == AnswerAnything) {
      // Whatever arrives (a TLS hello, say) gets a plain HTTP answer.
      if (!fill([&] { return !in.empty(); })) break;
      // The handler gets an empty Seen here, so it must not rely on any header being there.
      writeAll(fd, handler_(Seen{}).bytes);
      fill([] { return false; });
      break;
    }
    if (!fill([&] { return in.find("\r\n\r\n") != std::string::npos; })) break;
    size_t end = in.find("\r\n\r\n");
    Seen s;
    s.head = in.substr(0, end + 4);
    in.erase(0, end + 4);
    size_t lineEnd = s.head.find("\r\n");
    std::string line = s.head.substr(0, lineEnd);
    // The target lies between the first and the last space: in "POST /a HTTP/1.1" these are at 4
    // and 7, which gives the two characters from 5.
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    s.method = line.substr(0, sp1);
    s.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = lineEnd + 2;
    // The head ends with two line ends, and size() - 2 is where the second begins. With no headers
    // at all, pos starts there and the loop does not run.
    while (pos < s.head.size() - 2) {
      size_t e = s.head.find("\r\n", pos);
      std::string h = s.head.substr(pos, e - pos);
      size_t colon = h.find(':');
      std::string value = h.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      s.headers.push_back({h.substr(0, colon), value});
      pos = e + 2;
    }
    // A request without Content-Length is taken to have no body.
    size_t length = 0;
    if (const std::string* cl = s.header("Content-Length")) length = std::stoul(*cl);
    if (!fill([&] { return in.size() >= length; })) break;
    s.body = in.substr(0, length);
    in.erase(0, length);
    {
      // Recorded before the answer is sent, so a client that has its reply will find the request
      // in seen(). The lock is released before the handler runs, so a handler may call seen()
      // itself.
      std::lock_guard lock(mu_);
      seen_.push_back(s);
    }
    Reply r = handler_(s);
    if (r.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
    writeAll(fd, r.bytes);
    // The stream function writes to the socket after the fixed bytes, and the connection ends when
    // it returns, whatever close says.
    if (r.stream) {
      r.stream(fd);
      break;
    }
    if (r.close) break;
  }
  ::close(fd);
}

const Pki& Pki::get() {
  // A local static is built once even when several threads ask. If a command throws, nothing is
  // kept and the next call tries again.
  static const Pki pki = [] {
    Pki p;
    p.dir = tempDir("pki");
    std::string d = p.dir + "/";
    std::string name = loopbackHostName();
    std::string san = "subjectAltName=DNS:localhost,IP:127.0.0.1" + (name.empty() ? "" : ",DNS:" + name);
    std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509 " + ec + " -keyout " + d + "ca.key -out " + d + "ca.pem -days 2 -subj /CN=PelkanTestCA" +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
    run("openssl req " + ec + " -keyout " + d + "leaf.key -out " + d + "leaf.csr -subj /CN=localhost");
    // The names go through a file because openssl x509 takes the extensions for the signed
    // certificate from -extfile.
    std::FILE* f = std::fopen((d + "leaf.ext").c_str(), "w");
    std::fprintf(f, "%s\n", san.c_str());
    std::fclose(f);
    run("openssl x509 -req -in " + d + "leaf.csr -CA " + d + "ca.pem -CAkey " + d + "ca.key -CAcreateserial -out " + d +
        "leaf.pem -days 2 -extfile " + d + "leaf.ext");
    // Has the same names as the leaf but is signed by its own key, so trusting the test CA does
    // not cover it.
    run("openssl req -x509 " + ec + " -keyout " + d + "self.key -out " + d + "self.pem -days 2 -subj /CN=localhost" +
        " -addext " + san);
    p.caFile = d + "ca.pem";
    p.leafCert = d + "leaf.pem";
    p.leafKey = d + "leaf.key";
    p.selfCert = d + "self.pem";
    p.selfKey = d + "self.key";
    return p;
  }();
  return pki;
}

// The mutex guards seen, which httplib's threads fill while a test reads it.
struct TlsServer::Impl {
  httplib::SSLServer server;
  std::thread thread;
  std::mutex mu;
  std::vector<Seen> seen;
  Impl(const std::string& cert, const std::string& key) : server(cert.c_str(), key.c_str()) {}
};

TlsServer::TlsServer(const std::string& cert, const std::string& key, std::function<Reply(const Seen&)> handler)
    : impl_(std::make_unique<Impl>(cert, key)) {
  // The handler's Reply is parsed back into status, headers and body.
  auto serve = [this, handler](const httplib::Request& req, httplib::Response& res) {
    Seen s;
    s.method = req.method;
    s.target = req.target;
    // The order on the wire is not kept by httplib's map, and head stays empty, unlike with
    // RawServer.
    for (const auto& [k, v] : req.headers) s.headers.push_back({k, v});
    s.body = req.body;
    {
      std::lock_guard lock(impl_->mu);
      impl_->seen.push_back(s);
    }
    // Only the bytes of the Reply count here; its delay, stream and close have no effect. The
    // bytes must hold a full head with its blank line.
    Reply r = handler(s);
    size_t end = r.bytes.find("\r\n\r\n");
    std::string head = r.bytes.substr(0, end);
    // "HTTP/1.1 " is 9 characters long, so the three digits after it are the status.
    res.status = std::stoi(head.substr(9, 3));
    size_t pos = head.find("\r\n");
    // pos stands on the line end before a header. The last header has none after it, so e becomes
    // npos and ends the loop.
    while (pos != std::string::npos && pos < head.size()) {
      size_t e = head.find("\r\n", pos + 2);
      std::string h = head.substr(pos + 2, e == std::string::npos ? std::string::npos : e - pos - 2);
      size_t colon = h.find(':');
      // Skips the colon and one space, so a handler must write its headers as "Name: value".
      std::string name = h.substr(0, colon), value = h.substr(colon + 2);
      // httplib sets the length from the body itself, and a second one would repeat it.
      if (!equalFold(name, "Content-Length")) res.set_header(name, value);
      pos = e;
    }
    res.body = r.bytes.substr(end + 4);
  };
  impl_->server.Get(".*", serve);  // HEAD too
  impl_->server.Post(".*", serve);
  impl_->server.Put(".*", serve);
  impl_->server.set_keep_alive_timeout(1);  // stopping waits for idle keep-alive connections
  // Binding apart from listening makes the port known before the thread starts.
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  waitListening(port_);
}

TlsServer::~TlsServer() {
  // listen_after_bind returns after the stop, so joining first would hang.
  impl_->server.stop();
  impl_->thread.join();
}

std::string TlsServer::url(std::string_view path, std::string_view host) const {
  return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

std::vector<Seen> TlsServer::seen() const {
  std::lock_guard lock(impl_->mu);
  return impl_->seen;
}

Process::Process(std::vector<std::string> argv) {
  // The pointers lead into argv's own strings, which live until the call ends. argv must not be
  // empty, since args[0] names the program.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
}

Process::~Process() {
  // Needed after a failed start: kill with -1 would signal every process this user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // The wait has no time limit, so the program must end on SIGTERM; it also keeps a zombie from
  // staying behind.
  int status;
  ::waitpid(pid_, &status, 0);
}

int listenLoopback(int backlog, int& port) {
  // Close-on-exec keeps the programs started by tests from inheriting the socket and holding the
  // port open.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the system picks a free one and getsockname reads it back. port is set on
  // success only, and the caller then owns the descriptor.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

ProgramRun runSendProgram(const std::string& requestJson) {
  ProgramRun run;
  int in[2], out[2];
  if (::pipe(in) != 0) return run;
  if (::pipe(out) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return run;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // The child must close its copy of the write end, or its standard input would never reach the
  // end.
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  char* argv[] = {const_cast<char*>(PELKAN_SEND_PROGRAM), nullptr};
  pid_t pid;
  int spawned = posix_spawn(&pid, PELKAN_SEND_PROGRAM, &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  // The whole request is written before any output is read, so the program has to take its input
  // before it fills the output pipe.
  for (std::string_view left = requestJson; spawned == 0 && !left.empty();) {
    ssize_t n = ::write(in[1], left.data(), left.size());
    if (n <= 0) break;
    left.remove_prefix(static_cast<size_t>(n));
  }
  ::close(in[1]);
  char buf[1 << 16];
  // Ends when no copy of the write end is left, which is why the parent has closed its own above.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) run.output.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child. A program ended by a signal leaves exit at its
  // initial value.
  if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.exit = WEXITSTATUS(status);
  run.peakKiB = usage.ru_maxrss;
  return run;
}

// The port is free when this returns, but nothing holds it, so use it soon.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

bool waitListening(int port, int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    // Each try takes a new socket, as one whose connect failed cannot be reused portably. A try
    // that succeeds is a real connection the server sees.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

namespace {
// Every folder made by tempDir goes when the program ends.
struct TempDirs {
  std::mutex mu;
  std::vector<std::string> made;
  ~TempDirs() {
    // With an error code remove_all does not throw, which in a destructor would end the program.
    std::error_code ec;
    for (const auto& d : made) std::filesystem::remove_all(d, ec);
  }
};
TempDirs& tempDirs() {
  static TempDirs dirs;
  return dirs;
}
}  // namespace

std::string tempDir(std::string_view tag) {
  std::string tmpl =
      (std::filesystem::temp_directory_path() / ("pelkan-send-" + std::string(tag) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so tmpl then holds the real path.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  TempDirs& dirs = tempDirs();
  std::lock_guard lock(dirs.mu);
  dirs.made.push_back(tmpl);
  return tmpl;
}

std::string findProgram(std::string_view name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // These come last, so a program found on the user's own PATH wins.
  path += ":/usr/local/sbin:/usr/sbin:/sbin";  // daemons live in sbin, often off an ordinary user's PATH
  size_t from = 0;
  while (from <= path.size()) {
    size_t colon = path.find(':', from);
    std::string dir = path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    // An empty PATH entry means the current folder.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  // Not found: the bare name goes back, so starting it fails later under a name one can recognise.
  return std::string(name);
}

std::string loopbackHostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || !*name || std::string_view(name) == "localhost") return "";
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_INET;
  if (::getaddrinfo(name, nullptr, &hints, &res) != 0) return "";
  bool loop = res != nullptr;
  for (addrinfo* r = res; r; r = r->ai_next)
    loop = loop && (ntohl(reinterpret_cast<sockaddr_in*>(r->ai_addr)->sin_addr.s_addr) >> 24) == 127;
  ::freeaddrinfo(res);
  return loop ? name : "";
}

std::string gzip(std::string_view data, int level) { return deflateWith(data, 16 + MAX_WBITS, level); }
std::string zlibWrap(std::string_view data) { return deflateWith(data, MAX_WBITS); }
std::string rawDeflate(std::string_view data, int level) { return deflateWith(data, -MAX_WBITS, level); }

std::string brotli(std::string_view data) {
  // n goes in as the room available and comes back as the size written, to which the string is
  // then cut.
  size_t n = BrotliEncoderMaxCompressedSize(data.size()) + 1024;
  std::string out(n, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const uint8_t*>(data.data()), &n, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

std::string zstd(std::string_view data) {
  // The bound covers the worst case, so a single call has enough room.
  std::string out(ZSTD_compressBound(data.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
  return out;
}

}  // namespace pelkan::send::test
