// The credential-store key ring on Windows: one generic credential per item,
// named "<service>:<item>", persisted for the local machine.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <wincred.h>

#include <memory>

#include "vault/ring.h"

namespace pelkan::vault {
namespace {

// CredReadW returns memory owned by the system's credential API, so it has to go back through
// CredFree and not delete. The blob pointer inside the struct dies with it.
struct CredFreer {
  void operator()(CREDENTIALW* c) const { CredFree(c); }
};
using CredPtr = std::unique_ptr<CREDENTIALW, CredFreer>;

// Converts in two passes: the first call only measures, the second fills a string of that size.
// Since len is passed explicitly, no terminator is counted. A failed conversion gives an empty
// string, which systemError replaces with the bare code.
std::string toUtf8(const wchar_t* w, int len) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, len, out.data(), n, nullptr, nullptr);
  return out;
}

// The system's wording of an error code, as the operating system reports it.
Error systemError(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
  // argument, hence the cast of &text and the LocalFree below. IGNORE_INSERTS leaves placeholders
  // such as %1 alone, as no arguments are supplied for them.
  DWORD len =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (len > 0 && text) {
    message = toUtf8(text, static_cast<int>(len));
    // System messages end in a full stop and a line break; "Access is denied.\r\n" becomes "Access
    // is denied", which reads well inside a wrapped error.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.'))
      message.pop_back();
  }
  if (text) LocalFree(text);
  if (message.empty()) message = "system error " + std::to_string(code);
  return Error(std::move(message));
}

// Strict: text that is not UTF-8 is refused instead of being replaced.
Result<std::wstring> toWide(std::string_view s) {
  // MultiByteToWideChar fails on a length of zero, so without this return an empty string would be
  // reported as invalid UTF-8.
  if (s.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return fail("the key ring item name is not valid UTF-8");
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

class Keychain final : public Ring {
 public:
  explicit Keychain(std::string service) : service_(std::move(service)) {}

  Result<std::string> get(std::string_view name) override {
    std::wstring target = PELKAN_TRY(targetOf(name));
    CredPtr cred;
    PELKAN_TRYV(read(target, cred));
    if (!cred) return fail(Error::of(kNotFound));
    // The blob carries no terminator, so its size sets the length and NUL bytes inside the value
    // survive. The string copies the bytes before cred frees them.
    return std::string(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
  }

  // Both limits are checked before anything is written: a service name of 511 bytes passes and 512
  // is refused, while a value of 2560 bytes passes and 2561 is refused.
  Result<void> set(std::string_view name, std::string_view value) override {
    if (service_.size() >= kMaxServiceBytes) return fail("the keychain service name is too long");
    if (value.size() > kMaxValueBytes)
      return fail("the value is too long for the keychain (" + std::to_string(value.size()) + " bytes, at most " +
                  std::to_string(kMaxValueBytes) + ")");
    std::wstring target = PELKAN_TRY(targetOf(name));
    std::wstring user = PELKAN_TRY(toWide(name));
    // The struct only borrows its pointers, so target, user and value have to stay alive until
    // CredWriteW returns. Zero initialisation leaves the fields not set here null.
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.UserName = user.data();
    // The value's own UTF-8 bytes, no terminator.
    cred.CredentialBlobSize = static_cast<DWORD>(value.size());
    cred.CredentialBlob = value.empty() ? nullptr : reinterpret_cast<BYTE*>(const_cast<char*>(value.data()));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&cred, 0)) return fail(systemError(GetLastError()));
    return {};
  }

  Result<void> remove(std::string_view name) override {
    std::wstring target = PELKAN_TRY(targetOf(name));
    CredPtr cred;
    PELKAN_TRYV(read(target, cred));
    // Reading first lets an absent item end as success, and a store that cannot be read fails here
    // before any delete is tried.
    if (!cred) return {};
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
      DWORD code = GetLastError();
      if (code == ERROR_NOT_FOUND) return {};  // gone in the meantime
      return fail(systemError(code));
    }
    return {};
  }

 private:
  Result<std::wstring> targetOf(std::string_view name) const {
    // The target is handed over as a C string, so a NUL in the item name would cut it short and
    // address another credential. Service "app" and item "k" give "app:k".
    if (name.empty() || name.find('\0') != std::string_view::npos) return fail("invalid key ring item name");
    return toWide(service_ + ":" + std::string(name));
  }

  // An absent credential leaves out empty.
  static Result<void> read(const std::wstring& target, CredPtr& out) {
    CREDENTIALW* raw = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
      DWORD code = GetLastError();
      if (code == ERROR_NOT_FOUND) return {};
      return fail(Error::wrap("read the keychain", systemError(code)));
    }
    out.reset(raw);
    return {};
  }

  const std::string service_;
};

}  // namespace

std::shared_ptr<Ring> makeKeychain(std::string service) { return std::make_shared<Keychain>(std::move(service)); }

}  // namespace pelkan::vault
