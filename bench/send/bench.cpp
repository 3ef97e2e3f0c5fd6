// Benchmarks of the send path. Each prints "name: ours/anchor = ratio" with
// the anchor measured in the same run, on loopback only.
#include <brotli/encode.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include "host/app.h"
#include "host/send_methods.h"
#include "send/client.h"
#include "send/decode.h"
#include "support.h"

// Times the send client against a reference and prints the quotient for each part that main picks
// by name. bombs runs first and measures memory in a spawned program. nativeVsEasy then starts
// this same executable again for each of its runs and reads one number from its output. The
// sequential and concurrent parts share a server that main makes afterwards, while the decoding
// part works from files and memory. In the timed loops a failed send or decode of ours aborts the
// process, so a quick failure can't pass for a quick result.
extern char** environ;

using namespace pelkan;
using namespace pelkan::send;
using namespace pelkan::send::test;
using Clock = std::chrono::steady_clock;

namespace {

// Measures elapsed time, not processor time, so waiting for the server, other threads or a child
// process counts. The steady clock keeps changes to the system time out of the result.
double seconds(const std::function<void()>& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// libcurl takes any count other than the one it offered as a write error and fails the transfer,
// so the full size has to be returned.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// Both figures must share a unit, because the quotient is plain division: 110 against 100 prints
// 1.100. The goal is only printed, so a missed one doesn't change the exit status.
void ratio(const char* name, double ours, double anchor, const char* unit, const char* goal) {
  std::printf("%s: ours/anchor = %.3f  (ours %.4g %s, anchor %.4g %s; goal %s)\n", name, ours / anchor, ours, unit,
              anchor, unit, goal);
  // std::abort need not flush stdio buffers, so each result is pushed out before a later part can
  // end the process.
  std::fflush(stdout);
}

// One side of the kept-alive comparison, alone in this process: microseconds
// per send through the native method's JSON, or per raw easy transfer on a
// reused connection.
double keptAliveSide(RawServer& server, bool ours) {
  constexpr int n = 2000;
  const std::string url = server.url("/small");
  if (ours) {
    App app("/nonexistent", Config{});
    app.client = std::make_shared<Client>("Pelkan/0.1.0");
    installSendMethods(app);
    // The arguments form a JSON array with the request as its one element. The URL is pasted in
    // without escaping, so it must not contain quotes or backslashes.
    const std::string args = R"([{"method":"GET","url":")" + url + R"(","headers":[],"body":null,"hasSecrets":false}])";
    ignore(app.invoke("Send", args, {}), "warm-up: the connection is open");
    // Seconds for the whole loop become microseconds per send: 0.2 s over 2000 sends gives 100.
    return seconds([&] {
             for (int i = 0; i < n; ++i)
               if (!app.invoke("Send", args, {})) std::abort();
           }) /
           n * 1e6;
  }
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
  // This untimed transfer opens the connection. The handle keeps it in its own cache, which is why
  // the loop must reuse this handle and not make new ones.
  curl_easy_perform(e);
  double us = seconds([&] {
                for (int i = 0; i < n; ++i)
                  if (curl_easy_perform(e) != CURLE_OK) std::abort();
              }) /
              n * 1e6;
  curl_easy_cleanup(e);
  return us;
}

// Send through the native method's JSON vs raw easy transfers on a reused
// connection. Each side runs in a fresh process of its own, in the order
// ours, anchor, anchor, ours, ... and the medians are compared: on a shared
// or virtual machine how fast a thread wakes depends on what ran just before
// on the same processors, so runs in one process would lend each side the
// other's history.
void nativeVsEasy() {
  // Six runs give each side three, ours at 0, 3 and 4 and the anchor at 1, 2 and 5, so neither
  // side always goes first. Another count may split unevenly.
  constexpr int runs = 6;
  char self[4096];
  // readlink doesn't terminate the string, so one byte of the buffer is held back for the zero
  // added below.
  ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return;
  self[len] = '\0';
  std::vector<double> ours, anchor;
  for (int r = 0; r < runs; ++r) {
    bool oursFirst = r % 4 == 0 || r % 4 == 3;
    // The quotes keep a path with spaces in one piece for the shell that popen starts. The two
    // words after it lead main into its single-side branch.
    std::string cmd = "'" + std::string(self) + "' native-side " + (oursFirst ? "ours" : "anchor");
    std::FILE* p = ::popen(cmd.c_str(), "r");
    double us = 0;
    // Waits until the child prints its number or closes its output. A child that aborts prints
    // none, which ends the comparison without a ratio.
    bool read = p && std::fscanf(p, "%lf", &us) == 1;
    if (p) ::pclose(p);
    if (!read) {
      std::printf("native Send vs raw libcurl easy: a side did not run\n");
      return;
    }
    (oursFirst ? ours : anchor).push_back(us);
  }
  // Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle
  // two, so 1, 2, 4, 9 gives 3. The vector must not be empty, since the index would then fall
  // outside it.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  ratio("native Send (JSON in and out) vs raw libcurl easy, kept alive", median(ours), median(anchor), "us/send",
        "<= 1.15");
}

// 1000 sequential GETs: the client vs Node's built-in fetch.
void sequentialVsNode(RawServer& server) {
  constexpr int n = 1000;
  const std::string url = server.url("/small");
  Client client("Pelkan/0.1.0");
  // The clock includes the client's first send and whatever that sets up, while the script below
  // makes one fetch before it starts its own clock.
  double ours = seconds([&] {
    for (int i = 0; i < n; ++i)
      if (!client.send(Request{"GET", url, {}, std::nullopt, false})) std::abort();
  });
  std::string dir = tempDir("bench-node");
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before node opens it. The .mjs ending makes it a module, which allows await at the top level.
  // Timing inside the script leaves out node's own start.
  std::ofstream(dir + "/fetch.mjs") << "const url = process.argv[2];\n"
                                    << "await (await fetch(url)).text();\n"
                                    << "const t0 = performance.now();\n"
                                    << "for (let i = 0; i < " << n << "; i++) await (await fetch(url)).text();\n"
                                    << "console.log((performance.now() - t0) / 1000);\n";
  std::string cmd = "node " + dir + "/fetch.mjs " + url;
  std::FILE* p = ::popen(cmd.c_str(), "r");
  double anchor = 0;
  // popen succeeds even when node is missing, because it starts a shell. The missing number is
  // what shows the failure.
  if (!p || std::fscanf(p, "%lf", &anchor) != 1) {
    std::printf("sequential GETs vs node fetch: node did not run\n");
    if (p) ::pclose(p);
    return;
  }
  ::pclose(p);
  ratio("1000 sequential GETs vs Node fetch (time)", ours, anchor, "s", "<= 0.5, that is 2x faster");
}

// 200 sends at once: the client from 200 threads vs one raw multi handle.
void concurrentVsMulti(RawServer& server) {
  // 1000 sends in all, so 0.05 s would be 20,000 per second. The printed ratio divides the
  // anchor's time by ours, which makes higher better here.
  constexpr int n = 200, rounds = 5;
  const std::string url = server.url("/small");
  Client client("Pelkan/0.1.0");
  // The callers' threads exist before the clock starts, as the shell's workers do.
  std::mutex mu;
  // Serves both directions: workers wait for a new round and the timing thread waits for the last
  // worker. A single wake-up could reach the wrong waiter, hence notify_all on both sides.
  std::condition_variable cv;
  // Starting at -1 holds the workers at round 0 until the timing thread lets them go.
  int round = -1, done = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&] {
      for (int r = 0; r < rounds; ++r) {
        {
          std::unique_lock lock(mu);
          cv.wait(lock, [&] { return round >= r; });
        }
        // Runs without the mutex. Holding it here would make the sends go one after another.
        if (!client.send(Request{"GET", url, {}, std::nullopt, false})) std::abort();
        std::lock_guard lock(mu);
        if (++done == n) cv.notify_all();
      }
    });
  double ours = seconds([&] {
    for (int r = 0; r < rounds; ++r) {
      std::unique_lock lock(mu);
      // Resetting the count is sound because the previous round ended only when all n workers had
      // added to it. The reset and the new round happen under one lock, so no worker can count
      // itself in between.
      done = 0;
      round = r;
      cv.notify_all();
      cv.wait(lock, [&] { return done == n; });
    }
  });
  for (auto& t : threads) t.join();
  CURLM* m = curl_multi_init();
  curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, 50L);  // the same pool limit as the client's
  double anchor = seconds([&] {
    for (int r = 0; r < rounds; ++r) {
      // The easy handles are new in each round, but the connections belong to the multi handle's
      // cache and can carry over to the next.
      std::vector<CURL*> easies;
      for (int i = 0; i < n; ++i) {
        CURL* e = curl_easy_init();
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
        curl_multi_add_handle(m, e);
        easies.push_back(e);
      }
      int running = 1;
      // curl_multi_perform doesn't block and reports how many transfers are unfinished. The poll
      // sleeps until a socket is ready or 100 ms pass, which avoids a busy loop.
      while (running) {
        curl_multi_perform(m, &running);
        if (running) curl_multi_poll(m, nullptr, 0, 100, nullptr);
      }
      for (CURL* e : easies) {
        // An easy handle has to leave the multi handle before it is cleaned up.
        curl_multi_remove_handle(m, e);
        curl_easy_cleanup(e);
      }
    }
  });
  curl_multi_cleanup(m);
  // Throughput ratio: anchor time over ours.
  std::printf(
      "200 concurrent sends vs raw curl multi: throughput ours/anchor = %.3f  (ours %.0f/s, anchor %.0f/s; goal >= "
      "0.9)\n",
      anchor / ours, n * rounds / ours, n * rounds / anchor);
  std::fflush(stdout);
}

// 50 MiB decoded through our decoders vs the command-line tools.
void decoders() {
  std::string dir = tempDir("bench-decode");
  std::string text;
  text.reserve(kBodyLimit);
  // The numbers vary from record to record, so the text isn't one repeated line. The products are
  // taken as long long because they outgrow int: 300,000 * 7919 is 2,375,700,000.
  for (int i = 0; text.size() < kBodyLimit; ++i)
    text += "{\"id\":" + std::to_string(i) + ",\"name\":\"user " +
            std::to_string(static_cast<long long>(i) * 7919 % 100003) +
            "\",\"tags\":[\"a\",\"b\"],\"score\":" + std::to_string(static_cast<long long>(i) * 31 % 977) + "}\n";
  // The loop overshoots by part of a record. Cutting to exactly kBodyLimit gives the size that
  // each decode is checked against.
  text.resize(kBodyLimit);
  std::ofstream(dir + "/body", std::ios::binary) << text;
  struct Tool {
    const char* token;
    const char* compress;
    const char* decompress;
  };
  const Tool tools[] = {{"gzip", "gzip -6 -c", "gzip -dc"},
                        {"br", "brotli -q 5 -c", "brotli -dc"},
                        {"zstd", "zstd -3 -q -c", "zstd -dc -q"}};
  for (const Tool& t : tools) {
    std::string packed = dir + "/body." + t.token;
    // A tool that is missing or fails gives a nonzero status, and its encoding is skipped without
    // a result.
    if (std::system((std::string(t.compress) + " " + dir + "/body > " + packed).c_str()) != 0) continue;
    std::ifstream in(packed, std::ios::binary);
    std::string wire((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Starts far above any real time, so the first repetition replaces it. The fastest of three is
    // kept, which drops runs slowed by other work.
    double anchor = 1e9, ours = 1e9;
    for (int rep = 0; rep < 3; ++rep) {
      // Includes starting a shell and the tool and reading the packed file, whereas our side
      // begins with the bytes already in memory.
      anchor = std::min(anchor, seconds([&] {
                          (void)!std::system((std::string(t.decompress) + " " + packed + " > /dev/null").c_str());
                        }));
      ours = std::min(ours, seconds([&] {
                        auto r = readBody({t.token}, wire);
                        if (!r || r->size() != kBodyLimit) std::abort();
                      }));
    }
    std::printf("decode 50 MiB %s vs `%s`: speed ours/anchor = %.3f  (ours %.0f MB/s, anchor %.0f MB/s; goal >= 0.9)\n",
                t.token, t.decompress, anchor / ours, kBodyLimit / ours / 1e6, kBodyLimit / anchor / 1e6);
    std::fflush(stdout);
  }
}

// Compressed zeros made as they are sent: the body would expand to 10 GiB.
void streamBomb(int fd, const std::string& token) {
  // 10 GiB in 1 MiB pieces makes 10,240 rounds. The total is a multiple of the piece, so the last
  // round starts at exactly kTotal - kChunk and closes the compressed stream.
  constexpr size_t kTotal = 10ull << 30, kChunk = 1 << 20;
  static const std::string zeros(kChunk, '\0');
  std::string out(2 * kChunk, '\0');
  // send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL turns a closed
  // peer into an error return instead of a SIGPIPE that would end this process. Zero bytes count
  // as success, which matters while a compressor is still buffering.
  auto sendAll = [&](const char* p, size_t n) {
    while (n) {
      ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  };
  if (token == "gzip") {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    bool ok = true;
    for (size_t done = 0; ok && done < kTotal; done += kChunk) {
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      z.avail_in = kChunk;
      // A completely filled output buffer may mean more is pending, so deflate is called again
      // until it leaves room. By then it has taken the whole input piece.
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, done + kChunk >= kTotal ? Z_FINISH : Z_NO_FLUSH);
        ok = sendAll(out.data(), out.size() - z.avail_out);
      } while (ok && z.avail_out == 0);
    }
    deflateEnd(&z);
  } else if (token == "br") {
    BrotliEncoderState* s = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(s, BROTLI_PARAM_QUALITY, 5);
    bool ok = true;
    for (size_t done = 0; ok && done < kTotal; done += kChunk) {
      size_t availIn = kChunk;
      auto* nextIn = reinterpret_cast<const uint8_t*>(zeros.data());
      auto op = done + kChunk >= kTotal ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
      // The encoder moves nextIn and lowers availIn itself, so only the output is reset on each
      // pass. Input used up isn't enough to stop, as finished output may still be held inside.
      do {
        size_t availOut = out.size();
        auto* nextOut = reinterpret_cast<uint8_t*>(out.data());
        BrotliEncoderCompressStream(s, op, &availIn, &nextIn, &availOut, &nextOut, nullptr);
        ok = sendAll(out.data(), out.size() - availOut);
      } while (ok && (availIn > 0 || BrotliEncoderHasMoreOutput(s)));
    }
    BrotliEncoderDestroyInstance(s);
  } else {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    bool ok = true;
    for (size_t done = 0; ok && done < kTotal; done += kChunk) {
      ZSTD_inBuffer ib{zeros.data(), kChunk, 0};
      auto op = done + kChunk >= kTotal ? ZSTD_e_end : ZSTD_e_continue;
      size_t left;
      // While continuing, it is enough that the input is used up. When ending, the return value is
      // what remains to be flushed, and only 0 means the frame is complete.
      do {
        ZSTD_outBuffer ob{out.data(), out.size(), 0};
        left = ZSTD_compressStream2(c, &ob, &ib, op);
        ok = sendAll(out.data(), ob.pos);
      } while (ok && (ib.pos < ib.size || (op == ZSTD_e_end && left != 0)));
    }
    ZSTD_freeCCtx(c);
  }
}

// Runs pelkan-send on one request; its answer and peak resident memory (KiB).
std::pair<std::string, long> runSend(const std::string& url) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return {"", 0};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // The child must not keep the parent's ends. With its own copy of the writing end open, its
  // standard input would never reach end of file.
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  char* argv[] = {const_cast<char*>(PELKAN_SEND_PROGRAM), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, PELKAN_SEND_PROGRAM, &fa, nullptr, argv, environ) != 0) return {"", 0};
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  std::string request = R"({"method":"GET","url":")" + url + R"(","headers":[],"body":null,"hasSecrets":false})";
  (void)!::write(in[1], request.data(), request.size());
  ::close(in[1]);
  std::string answer;
  char buf[1 << 16];
  // Reads to the end even after enough is kept, so the child can't block on a full pipe. Growth
  // stops at 300 bytes or more: 299 held plus a piece of 300 gives at most 599.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    if (answer.size() < 300) answer.append(buf, static_cast<size_t>(std::min<ssize_t>(n, 300)));
  ::close(out[0]);
  int status;
  // wait4 reports this one child. RUSAGE_CHILDREN would give the largest of all children waited
  // for so far, so one big run would hide the later ones.
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return {answer, usage.ru_maxrss};
}

// Peak memory is read from the child's own accounting, which keeps the high
// mark of the process it was spawned from: run this before anything big is
// allocated here, and stream even the plain anchor body.
void bombs() {
  // Layered answers, made once the bombs ran: five gzip layers over 40 MiB
  // (the most that are undone), and ten thousand over a few bytes (refused).
  std::string five, many = "x", manyHeader;
  // The handler holds references to the layered bodies, so it sees them once they are filled in
  // below. They are declared before the server and so outlive it.
  RawServer server([&](const Seen& s) {
    Reply r;
    if (s.target == "/layers5") return reply(200, "Content-Encoding: gzip, gzip, gzip, gzip, gzip\r\n", five);
    if (s.target == "/layers10000") return reply(200, manyHeader + "\r\n", many);
    if (s.target == "/plain") {
      // One byte under the limit, to get the largest plain body that stays below it.
      r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodyLimit - 1) + "\r\n\r\n";
      r.stream = [](int fd) {
        const std::string chunk(1 << 20, 'p');
        for (size_t left = kBodyLimit - 1; left > 0;) {
          ssize_t w = ::send(fd, chunk.data(), std::min(left, chunk.size()), MSG_NOSIGNAL);
          if (w <= 0) return;
          left -= static_cast<size_t>(w);
        }
      };
      return r;
    }
    // The path without its slash is both the header value and the choice of compressor, so "/br"
    // sends "br".
    std::string token = s.target.substr(1);
    // No length is given, so the closing of the connection marks the end of the body.
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Encoding: " + token + "\r\nConnection: close\r\n\r\n";
    // The token is captured by value because the stream function is called after this handler has
    // returned.
    r.stream = [token](int fd) { streamBomb(fd, token); };
    return r;
  });
  auto [plainAnswer, plainRss] = runSend(server.url("/plain"));
  // All later ratios divide by this run's memory, so they would mean nothing if it had failed.
  if (plainAnswer.find("\"status\":200") == std::string::npos) {
    std::printf("bomb: the plain 50 MiB anchor failed: %s\n", plainAnswer.c_str());
    return;
  }
  for (const char* token : {"gzip", "br", "zstd"}) {
    std::pair<std::string, long> result;
    double took = seconds([&] { result = runSend(server.url(std::string("/") + token)); });
    bool stopped = result.first.find("\"code\":\"response_too_large\"") != std::string::npos;
    std::printf(
        "bomb %s (10 GiB when decoded): peak RSS ours/anchor = %.3f  (ours %.1f MB in %.2f s, %s; anchor: a plain "
        "50 MiB body, %.1f MB; goal <= 200 MB)\n",
        token, static_cast<double>(result.second) / plainRss, result.second / 1024.0, took,
        stopped ? "stopped with response_too_large" : ("NOT STOPPED: " + result.first).c_str(), plainRss / 1024.0);
    std::fflush(stdout);
  }
  five = gzip(std::string(40u << 20, 'l'));
  // Four more rounds on top of the first make five layers, matching the five names in the header.
  for (int i = 1; i < 5; ++i) five = gzip(five);
  for (int i = 0; i < 10000; ++i) {
    many = gzip(many, 0);
    // A new header field starts at every thousandth name, giving ten fields of 1000 names. Each
    // stays near 6 KB, 22 characters plus 999 times 6, where a single one would be about 60 KB.
    manyHeader += i % 1000 ? ", gzip" : (i ? "\r\nContent-Encoding: gzip" : "Content-Encoding: gzip");
  }
  // The report prints each path from its eighth character on, which leaves "5" and "10000", so the
  // "/layers" prefix must keep its length.
  for (const char* path : {"/layers5", "/layers10000"}) {
    std::pair<std::string, long> result;
    double took = seconds([&] { result = runSend(server.url(path)); });
    std::printf(
        "%s gzip layers: peak RSS ours/anchor = %.3f  (ours %.1f MB in %.2f s, answer %.60s; anchor: a plain 50 MiB "
        "body, %.1f MB)\n",
        path + 7, static_cast<double>(result.second) / plainRss, result.second / 1024.0, took, result.first.c_str(),
        plainRss / 1024.0);
    std::fflush(stdout);
  }
}

}  // namespace

// With arguments, only the named parts run: native sequential concurrent decode bomb.
int main(int argc, char** argv) {
  // Done before any thread exists, since libcurl's global set-up may not be thread-safe.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // With no arguments every part is wanted. An unknown name matches nothing and is passed over
  // without a message.
  auto wanted = [&](std::string_view part) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (part == argv[i]) return true;
    return false;
  };
  // The child side of nativeVsEasy. It returns before the other parts and prints only the number,
  // because the parent parses the start of this output.
  if (argc == 3 && std::string_view(argv[1]) == "native-side") {
    RawServer server(
        [](const Seen&) { return reply(200, "Content-Type: application/json\r\n", R"({"ok":true,"n":1})"); });
    std::printf("%.3f\n", keptAliveSide(server, std::string_view(argv[2]) == "ours"));
    return 0;
  }
  if (wanted("bomb")) bombs();
  if (wanted("native")) nativeVsEasy();
  RawServer server(
      [](const Seen&) { return reply(200, "Content-Type: application/json\r\n", R"({"ok":true,"n":1})"); });
  if (wanted("sequential")) sequentialVsNode(server);
  if (wanted("concurrent")) concurrentVsMulti(server);
  if (wanted("decode")) decoders();
  return 0;
}
