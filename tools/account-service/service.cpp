/*
 * Keeps accounts, sessions, pending e-mail codes and bot tokens under mu_ and offers them as a
 * JSON API and as browser pages. Sign-up and password reset take one path: startCode logs a code
 * and returns a challenge id, then verifyCode trades id, code and new password for an account and
 * a session. Both front ends call these two, and the pages read message and id back out of the
 * JSON Outcome. find, signedIn, bearer and purge take no lock, so callers must hold mu_. install()
 * hands the server handlers that capture the Service, which must outlive them.
 */
#include "service.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <ctime>

#include "base/ascii.h"
#include "base/json.h"

namespace pelkan::accountservice {
namespace {

constexpr int kMaxWrongCodes = 5;
constexpr auto kBotTokenLifetime = std::chrono::minutes(5);
constexpr size_t kMaxBotTokens = 10000;
// Hashing runs with mu_ held in login, addUser and verifyCode, so a higher count also delays other
// requests.
constexpr int kPbkdf2Rounds = 20000;

std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  // Without random bytes the tokens and salts would be predictable, so the process ends instead.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) std::abort();
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string sixDigits() {
  // Rejection sampling keeps every code equally likely.
  for (;;) {
    uint32_t v;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) std::abort();
    // 4294000000 is the largest multiple of 1000000 that fits in 32 bits. The 967296 values from
    // there up would make the codes below 967296 slightly likelier, so they are drawn again.
    if (v >= 4294000000u) continue;
    std::string s = std::to_string(v % 1000000);
    // Pads on the left: 7000042 leaves 42, which becomes "000042".
    return std::string(6 - s.size(), '0') + s;
  }
}

// Returns 32 raw bytes, not text. The salt is used as the hex characters randomHex made, so it
// must be stored and passed in that same form.
std::string pbkdf2(std::string_view password, std::string_view salt) {
  unsigned char out[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), kPbkdf2Rounds,
                    EVP_sha256(), sizeof out, out);
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// CRYPTO_memcmp takes the same time wherever the first difference lies. It reads a.size() bytes of
// both, so unequal lengths must be ruled out first.
bool sameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Accounts, pending codes and sessions are all keyed or matched by this form, so an address that
// skips it could miss its own account.
std::string normalised(std::string_view email) { return ascii::lowered(ascii::trim(email)); }

// Requires exactly one "@" with something on each side, and no ASCII white space or control
// characters. The cast keeps bytes from 0x80 up, as in UTF-8, from turning negative and being
// refused where char is signed.
bool usableEmail(std::string_view e) {
  size_t at = e.find('@');
  return e.size() <= 254 && at != std::string_view::npos && at > 0 && at + 1 < e.size() &&
         e.find('@', at + 1) == std::string_view::npos &&
         std::none_of(e.begin(), e.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
}

std::string rfc3339(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The pages depend on this shape: messageOf reads the message member, and the /login/verify
// handler searches for the quoted code.
std::string problem(std::string_view code, std::string_view message) {
  return "{\"code\":" + json::quote(code) + ",\"message\":" + json::quote(message) + "}";
}

std::string userJson(std::string_view id, std::string_view name, std::string_view email) {
  return "{\"id\":" + json::quote(id) + ",\"name\":" + json::quote(name) + ",\"email\":" + json::quote(email) + "}";
}

std::string htmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The string members of a JSON request body; empty when it is not an object.
std::map<std::string, std::string, std::less<>> members(const std::string& body, bool& ok) {
  std::map<std::string, std::string, std::less<>> out;
  auto doc = json::parse(body);
  ok = doc && doc->IsObject();
  if (!ok) return out;
  // Members that are not strings are skipped, so a code sent as the number 123456 counts as
  // missing. For a repeated name emplace keeps the first value.
  for (auto it = doc->MemberBegin(); it != doc->MemberEnd(); ++it)
    if (it->value.IsString()) out.emplace(json::view(it->name), json::view(it->value));
  return out;
}

std::string bearerOf(const httplib::Request& req) {
  std::string h = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "Bearer ";
  if (h.size() <= prefix.size() || h.compare(0, prefix.size(), prefix) != 0) return {};
  return h.substr(prefix.size());
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hex digits after it stays as it is, so "100%" survives. "%41" gives 4 * 16 + 1
// = 65, the letter A.
std::string formDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits before decoding, so a "%26" or "%3D" in a password becomes "&" or "=" only after the
// fields are apart. For "a=1&b" the first round stores a as "1", the second b as empty. A repeated
// name keeps its first value.
std::map<std::string, std::string> formFields(std::string_view body) {
  std::map<std::string, std::string> out;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    size_t eq = pair.find('=');
    out.emplace(formDecode(pair.substr(0, eq)), eq == std::string_view::npos ? "" : formDecode(pair.substr(eq + 1)));
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
  }
  return out;
}

// ---- pages of the web application ------------------------------------------

void page(httplib::Response& res, int status, std::string_view title, std::string_view inner) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  // Forbids scripts and outside content; the inline style block and forms posting to this server
  // are the exceptions, so a page that needs more must widen this.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; base-uri 'none'; "
                 "frame-ancestors 'none'");
  // The title is escaped here, but inner is inserted as markup, so whoever builds it must escape
  // the values in it.
  std::string html = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                     " · Pelkan</title><meta name=\"viewport\" content=\"width=device-width\"><style>"
                     "body{font:16px system-ui,sans-serif;max-width:26rem;margin:4rem auto;padding:0 1rem}"
                     "label{display:block;margin:.75rem 0 .25rem}input{width:100%;padding:.4rem;box-sizing:border-box}"
                     "button{margin-top:1rem;padding:.5rem 1rem}.error{color:#b00020}</style></head><body><h1>" +
                     htmlEscape(title) + "</h1>" + std::string(inner) + "</body></html>";
  res.set_content(html, "text/html; charset=utf-8");
}

// The wording of one browser flow, as views of string literals. tab also travels through the forms
// as a hidden field, and flowOf turns it back into a Flow.
struct Flow {
  std::string_view tab, title, passwordLabel, submit, done;
};
constexpr Flow kSignUp{"signup", "Create a free account", "Choose a password", "Create account",
                       "Your account is ready. Go back to Pelkan and log in with your new password."};
constexpr Flow kForgot{"forgot", "Forgot your password?", "New password", "Save password",
                       "Your password was changed. Go back to Pelkan and log in with it."};

std::string errorLine(std::string_view message) {
  return message.empty() ? "" : "<p class=\"error\" role=\"alert\">" + htmlEscape(message) + "</p>";
}

std::string emailForm(const Flow& f, std::string_view email, std::string_view error) {
  return "<p>We'll email you a 6-digit code.</p>" + errorLine(error) +
         "<form method=\"post\" action=\"/login/code\"><input type=\"hidden\" name=\"tab\" value=\"" +
         std::string(f.tab) +
         "\"><label for=\"email\">Email</label><input id=\"email\" name=\"email\" type=\"email\" "
         "autocomplete=\"email\" required value=\"" +
         htmlEscape(email) + "\"><button type=\"submit\">Continue</button></form>";
}

// The challenge and e-mail go along as hidden fields so the form can be shown again after a
// mistake. verifyCode takes the account's e-mail from the challenge, so an edited field reaches no
// other account.
std::string codeForm(const Flow& f, std::string_view challenge, std::string_view email, std::string_view error) {
  return "<p>We sent a code to " + htmlEscape(email) + ". It expires in 10 minutes.</p>" + errorLine(error) +
         "<form method=\"post\" action=\"/login/verify\"><input type=\"hidden\" name=\"tab\" value=\"" +
         std::string(f.tab) + "\"><input type=\"hidden\" name=\"challenge\" value=\"" + htmlEscape(challenge) +
         "\"><input type=\"hidden\" name=\"email\" value=\"" + htmlEscape(email) +
         "\"><label for=\"code\">6-digit code</label><input id=\"code\" name=\"code\" inputmode=\"numeric\" "
         "autocomplete=\"one-time-code\" pattern=\"[0-9]{6}\" maxlength=\"6\" required><label for=\"password\">" +
         std::string(f.passwordLabel) +
         "</label><input id=\"password\" name=\"password\" type=\"password\" "
         "autocomplete=\"new-password\" minlength=\"10\" required><button type=\"submit\">" +
         std::string(f.submit) + "</button></form>";
}

const Flow& flowOf(std::string_view tab) { return tab == "forgot" ? kForgot : kSignUp; }

std::string messageOf(const std::string& problemJson) {
  auto doc = json::parse(problemJson);
  if (!doc) return "Something went wrong.";
  const json::Value* m = json::member(*doc, "message");
  return m && m->IsString() ? std::string(json::view(*m)) : "Something went wrong.";
}

// The script runs only if nonce equals the one in the response's Content-Security-Policy header.
// "answer" fetches a token and posts it to the parent; "fail" posts the message without a token,
// as a failed fetch does; "withhold" posts nothing. The parent can ask for another run, which it
// needs because startCode uses up each token it accepts.
std::string botCheckPage(Options::BotCheck mode, std::string_view nonce) {
  std::string_view modeWord = mode == Options::BotCheck::Answer ? "answer"
                              : mode == Options::BotCheck::Fail ? "fail"
                                                                : "withhold";
  // The frame's parent is the desktop program; its origin is not known here,
  // so messages go to "*". A token proves a finished check and nothing more.
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Security check</title></head>"
         "<body><p>Checking that you are human…</p><script nonce=\"" +
         std::string(nonce) +
         "\">(function(){"
         "var mode=\"" +
         std::string(modeWord) +
         "\";"
         "function tell(token){window.parent.postMessage(token?{type:\"pelkan-bot-check\",token:token}:"
         "{type:\"pelkan-bot-check\"},\"*\");}"
         "function check(){if(mode===\"withhold\")return;if(mode===\"fail\"){tell(\"\");return;}"
         "fetch(\"/bot-check/token\",{method:\"POST\"}).then(function(r){return r.ok?r.json():{};})"
         ".then(function(j){tell(j&&typeof j.token===\"string\"?j.token:\"\");},function(){tell(\"\");});}"
         "window.addEventListener(\"message\",function(e){if(e.source===window.parent&&e.data&&"
         "e.data.type===\"pelkan-bot-check-again\")check();});"
         "check();})();</script></body></html>";
}

}  // namespace

Service::Service(Options options, Log log) : options_(options), log_(std::move(log)) {}

// For an e-mail that already has an account, the id and name stay and only the password changes.
bool Service::addUser(std::string_view email, std::string_view password) {
  std::string key = normalised(email);
  if (!usableEmail(key)) return false;
  std::lock_guard lock(mu_);
  Account& a = accounts_[key];
  if (a.id.empty()) {
    a.id = "usr_" + std::to_string(nextId_++);
    a.email = key;
    a.name = key.substr(0, key.find('@'));
  }
  a.salt = randomHex(16);
  a.hash = pbkdf2(password, a.salt);
  return true;
}

Service::Account* Service::find(std::string_view email) {
  auto it = accounts_.find(normalised(email));
  return it == accounts_.end() ? nullptr : &it->second;
}

std::string Service::signedIn(const Account& a) {
  std::string token = randomHex(32);
  // The session's end is kept on Clock, which bearer and purge compare with; the system clock
  // supplies the date sent to the client.
  auto wall = std::chrono::system_clock::now() + options_.sessionLifetime;
  sessions_[token] = Session{a.email, Clock::now() + options_.sessionLifetime, wall};
  return "{\"token\":" + json::quote(token) + ",\"user\":" + userJson(a.id, a.name, a.email) +
         ",\"session\":{\"expiresAt\":" + json::quote(rfc3339(wall)) + "}}";
}

// Expired sessions are dropped on lookup, so this does not depend on purge having run. The
// returned pointer leads into accounts_ and is for use under the same lock.
const Service::Account* Service::bearer(std::string_view token) {
  auto it = sessions_.find(token);
  if (it == sessions_.end()) return nullptr;
  if (it->second.ends <= Clock::now()) {
    sessions_.erase(it);
    return nullptr;
  }
  auto a = accounts_.find(it->second.email);
  return a == accounts_.end() ? nullptr : &a->second;
}

void Service::purge() {
  auto now = Clock::now();
  std::erase_if(botTokens_, [&](const auto& kv) { return kv.second <= now; });
  std::erase_if(pending_, [&](const auto& kv) { return kv.second.ends <= now; });
  std::erase_if(sessions_, [&](const auto& kv) { return kv.second.ends <= now; });
}

std::string Service::issueBotToken() {
  std::lock_guard lock(mu_);
  purge();
  // Makes room at the limit. The keys are random, so the entry that goes is not necessarily the
  // oldest.
  if (botTokens_.size() >= kMaxBotTokens) botTokens_.erase(botTokens_.begin());
  std::string token = "bot_" + randomHex(24);
  botTokens_[token] = Clock::now() + kBotTokenLifetime;
  return token;
}

Service::Outcome Service::login(std::string_view email, std::string_view password) {
  std::lock_guard lock(mu_);
  const Account* a = find(email);
  // Hash even for an unknown e-mail, so both refusals take the same time.
  std::string hash = pbkdf2(password, a ? a->salt : "0000000000000000");
  if (!a || !sameSecret(hash, a->hash))
    return {401, problem("invalid_credentials", "That email and password do not match an account.")};
  return {200, signedIn(*a)};
}

Service::Outcome Service::startCode(std::string_view emailIn, std::string_view botToken, bool checkBot) {
  std::string email = normalised(emailIn);
  if (!usableEmail(email)) return {400, problem("invalid_email", "Enter a valid email address.")};
  std::lock_guard lock(mu_);
  // Needed for more than tidiness: the token lookup below does not check the expiry, so expired
  // bot tokens must be gone by then.
  purge();
  auto now = Clock::now();
  // A challenge closed by wrong codes does not count, so its owner may ask again at once. With
  // resendAfter at 30 seconds, a request after 20 is refused and one after 30 gets past. Refusing
  // here, before the token lookup, also leaves the bot token unspent.
  for (const auto& [id, p] : pending_)
    if (p.email == email && p.wrong < kMaxWrongCodes && now - p.started < options_.resendAfter)
      return {429, problem("too_soon", "Wait a moment before asking for another code.")};
  if (checkBot) {
    auto it = botTokens_.find(botToken);
    if (botToken.empty() || it == botTokens_.end())
      return {400, problem("bot_check_failed", "The security check did not pass. Try again.")};
    botTokens_.erase(it);  // one use each
  }
  // A new code replaces any earlier one for the same e-mail.
  std::erase_if(pending_, [&](const auto& kv) { return kv.second.email == email; });
  std::string id = "chl_" + randomHex(16);
  Pending p{email, sixDigits(), now, now + options_.codeLifetime, 0};
  // log_ is called with mu_ held, so it must not call back into the service. It also has to come
  // before the move, which may empty p.code.
  log_("code for " + email + ": " + p.code);
  pending_.emplace(id, std::move(p));
  return {200, "{\"challengeId\":" + json::quote(id) +
                   ",\"resendAfterS\":" + std::to_string(options_.resendAfter.count()) + "}"};
}

Service::Outcome Service::verifyCode(std::string_view challengeId, std::string_view code, std::string_view password) {
  std::lock_guard lock(mu_);
  auto it = pending_.find(challengeId);
  // Unknown, replaced and expired challenges get one answer, since a replaced one has been erased.
  if (it == pending_.end() || it->second.ends <= Clock::now()) {
    if (it != pending_.end()) pending_.erase(it);
    return {400, problem("expired_code", "This code has expired. Ask for a new one.")};
  }
  Pending& p = it->second;
  if (p.wrong >= kMaxWrongCodes) return {400, problem("too_many_attempts", "Too many wrong codes. Ask for a new one.")};
  if (!sameSecret(code, p.code)) {
    // The first four wrong codes answer invalid_code; the fifth brings wrong to 5 and closes the
    // challenge, which then refuses even the right code.
    if (++p.wrong >= kMaxWrongCodes)
      return {400, problem("too_many_attempts", "Too many wrong codes. Ask for a new one.")};
    return {400, problem("invalid_code", "That code is not right. Check the email and try again.")};
  }
  // Checked after the code, so only its holder gets this answer, and before the erase, so a short
  // password costs neither the code nor an attempt. The size is in bytes.
  if (password.size() < 10) return {400, problem("weak_password", "Use at least 10 characters for the password.")};

  // Copied because the erase destroys p.
  std::string email = p.email;
  pending_.erase(it);
  Account& a = accounts_[email];
  if (a.id.empty()) {
    a.id = "usr_" + std::to_string(nextId_++);
    a.email = email;
    a.name = email.substr(0, email.find('@'));
  } else {
    // A new password ends every earlier session.
    std::erase_if(sessions_, [&](const auto& kv) { return kv.second.email == email; });
  }
  a.salt = randomHex(16);
  a.hash = pbkdf2(password, a.salt);
  // Must come after the sessions are erased above, or the new session would end with the old ones.
  return {200, signedIn(a)};
}

Service::Outcome Service::session(std::string_view token) {
  std::lock_guard lock(mu_);
  const Account* a = bearer(token);
  if (!a) return {401, problem("unauthenticated", "Your session has ended. Log in again.")};
  return {200, "{\"user\":" + userJson(a->id, a->name, a->email) + "}"};
}

Service::Outcome Service::refresh(std::string_view token) {
  std::lock_guard lock(mu_);
  const Account* a = bearer(token);
  if (!a) return {401, problem("unauthenticated", "Your session has ended. Log in again.")};
  // a points at the account, not the session, so it stays valid when the old entry goes. bearer
  // found the token under this same lock, so the find below cannot miss.
  std::string answer = signedIn(*a);
  sessions_.erase(sessions_.find(token));
  return {200, answer};
}

Service::Outcome Service::logout(std::string_view token) {
  std::lock_guard lock(mu_);
  sessions_.erase(std::string(token));
  return {204, ""};
}

void Service::install(httplib::Server& server) {
  // A request with neither Content-Length nor Transfer-Encoding has no body.
  // The server library would read one until the client closes, and answer an
  // empty 400 when its read times out; telling it the length is zero lets
  // the route answer as for any empty body.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
      const_cast<httplib::Request&>(req).headers.emplace("Content-Length", "0");
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Shares its name with the json namespace; json::quote and json::parse below still work because
  // a name before "::" is not looked up as a variable.
  auto json = [](httplib::Response& res, const Outcome& o) {
    res.status = o.status;
    res.set_header("Cache-Control", "no-store");
    if (!o.body.empty()) res.set_content(o.body, "application/json");
  };
  // The returned handler copies f and json, because it runs after install has returned and its
  // locals are gone.
  auto withBody = [json](const std::function<Outcome(const std::map<std::string, std::string, std::less<>>&)>& f) {
    return [json, f](const httplib::Request& req, httplib::Response& res) {
      bool ok = false;
      auto m = members(req.body, ok);
      if (!ok) return json(res, {400, problem("bad_request", "The request body must be a JSON object.")});
      json(res, f(m));
    };
  };
  // A missing member reads as an empty string. Looking up by string_view needs the map's
  // std::less<>.
  auto get = [](const auto& m, std::string_view k) {
    auto it = m.find(k);
    return it == m.end() ? std::string() : it->second;
  };

  server.Post("/api/v1/auth/login",
              withBody([this, get](const auto& m) { return login(get(m, "email"), get(m, "password")); }));
  server.Post("/api/v1/auth/email/start", withBody([this, get](const auto& m) {
                return startCode(get(m, "email"), get(m, "turnstileToken"), true);
              }));
  server.Post("/api/v1/auth/email/verify", withBody([this, get](const auto& m) {
                return verifyCode(get(m, "challengeId"), get(m, "code"), get(m, "password"));
              }));
  server.Get("/api/v1/auth/session",
             [this, json](const httplib::Request& req, httplib::Response& res) { json(res, session(bearerOf(req))); });
  server.Post("/api/v1/auth/refresh",
              [this, json](const httplib::Request& req, httplib::Response& res) { json(res, refresh(bearerOf(req))); });
  server.Post("/api/v1/auth/logout",
              [this, json](const httplib::Request& req, httplib::Response& res) { json(res, logout(bearerOf(req))); });

  // The web application: the browser pages and the bot check.
  server.Get("/login", [](const httplib::Request& req, httplib::Response& res) {
    std::string tab = req.get_param_value("tab");
    if (tab == "signup" || tab == "forgot") {
      const Flow& f = flowOf(tab);
      return page(res, 200, f.title, emailForm(f, "", ""));
    }
    page(res, 200, "Log in",
         "<p>Log in from the Pelkan app with your email and password.</p>"
         "<p><a href=\"/login?from=desktop&amp;tab=signup\">Create a free account</a> · "
         "<a href=\"/login?from=desktop&amp;tab=forgot\">Forgot password?</a></p>");
  });
  server.Post("/login/code", [this](const httplib::Request& req, httplib::Response& res) {
    auto form = formFields(req.body);
    const Flow& f = flowOf(form["tab"]);
    // The page is the web application itself, so no separate bot check.
    Outcome o = startCode(form["email"], "", false);
    if (o.status != 200) return page(res, o.status, f.title, emailForm(f, form["email"], messageOf(o.body)));
    auto doc = json::parse(o.body);
    // No check is needed: startCode puts challengeId in the body it returns with 200.
    std::string id(json::view((*doc)["challengeId"]));
    page(res, 200, "Check your email", codeForm(f, id, normalised(form["email"]), ""));
  });
  server.Post("/login/verify", [this](const httplib::Request& req, httplib::Response& res) {
    auto form = formFields(req.body);
    const Flow& f = flowOf(form["tab"]);
    Outcome o = verifyCode(form["challenge"], form["code"], form["password"]);
    if (o.status == 200) {
      // The browser is not signed in; the program logs in with the new password.
      return page(res, 200, f.title, "<p>" + htmlEscape(f.done) + "</p>");
    }
    std::string message = messageOf(o.body);
    // After these two the challenge still works, so the code form returns with it. The other
    // refusals need a new code and lead back to the e-mail form.
    if (o.body.find("\"invalid_code\"") != std::string::npos || o.body.find("\"weak_password\"") != std::string::npos)
      return page(res, o.status, "Check your email", codeForm(f, form["challenge"], form["email"], message));
    page(res, o.status, f.title, emailForm(f, form["email"], message));
  });

  // Framed by the program, so nothing here forbids framing.
  server.Get("/bot-check", [this](const httplib::Request&, httplib::Response& res) {
    // Header and script must carry the same nonce, fresh for each response, or the browser will
    // not run the script.
    std::string nonce = randomHex(16);
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'nonce-" + nonce + "'; connect-src 'self'; base-uri 'none'");
    res.set_content(botCheckPage(options_.botCheck, nonce), "text/html; charset=utf-8");
  });
  server.Post("/bot-check/token", [this, json](const httplib::Request&, httplib::Response& res) {
    // Checked here as well as in the page's script, so the other two modes give out no token even
    // to a direct request.
    if (options_.botCheck != Options::BotCheck::Answer)
      return json(res, {403, problem("bot_check_failed", "The security check did not pass. Try again.")});
    json(res, {200, "{\"token\":" + json::quote(issueBotToken()) + "}"});
  });
}

}  // namespace pelkan::accountservice
