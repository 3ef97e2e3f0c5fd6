// The Windows credential-store ring, cross-built with mingw-w64 and run under
// Wine: the shared ring table, then what other programs see in the store.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <wincred.h>

#include <cstdio>
#include <string>

#include "ring_cases.h"

using namespace pelkan;
using namespace pelkan::vault;

namespace {

// Runs the shared cases on two credential-store rings, then the service-name limits, then compares
// the ring's view of the store with that of CredReadW and CredWriteW. Each failure goes through
// report(), which prints it and adds to this one counter; later cases still run, and main turns
// the counter into the exit code. Names start with the process id, which keeps them apart from
// those of other running processes.
int failures = 0;

void report(const std::string& what) {
  ++failures;
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
}

void check(bool ok, const std::string& what) {
  if (!ok) report(what);
}

// The first call, with no output buffer, only asks for the length; the second fills the string.
// The source size is passed explicitly, so no terminator is counted in n.
std::wstring wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The credential as any other program reads it.
void checkStoredForm(const std::string& prefix) {
  const std::string service = prefix + "Pelkan";
  auto ring = makeKeychain(service);
  // In UTF-16 this text takes 8 units, or 16 bytes, so a blob stored in that form would fail the
  // size check below.
  const std::string value =
      "gr\xc3\xbc\xc3\x9f"
      "e \xf0\x9f\x94\x91";  // 12 UTF-8 bytes
  check(ring->set("secrets-key", value).has_value(), "stored form: set failed");
  CREDENTIALW* cred = nullptr;
  std::wstring target = wide(service + ":secrets-key");
  // Nothing below may touch cred when the read fails, hence the early return.
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
    report("stored form: no credential named <service>:secrets-key (error " + std::to_string(GetLastError()) + ")");
    return;
  }
  check(cred->Type == 1, "stored form: type is " + std::to_string(cred->Type) + ", want 1 (generic)");
  check(cred->Persist == 2,
        "stored form: persistence is " + std::to_string(cred->Persist) + ", want 2 (local machine)");
  check(cred->UserName && std::wstring(cred->UserName) == L"secrets-key",
        "stored form: user name is not the item name");
  // The blob has no terminator, so the string is built from its stated size, and only once that
  // size matches.
  check(cred->CredentialBlobSize == value.size() &&
            std::string(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize) == value,
        "stored form: blob is not the value's UTF-8 bytes (size " + std::to_string(cred->CredentialBlobSize) + ")");
  CredFree(cred);

  // A credential written by another program is read back as its blob.
  std::wstring otherTarget = wide(service + ":session");
  // The user name stays null here, so reading the item back must not depend on one.
  CREDENTIALW mine{};
  mine.Type = CRED_TYPE_GENERIC;
  mine.TargetName = otherTarget.data();
  std::string blob = "{\"token\":\"t\"}";
  mine.CredentialBlobSize = static_cast<DWORD>(blob.size());
  // The structure only points into blob and otherTarget, so both have to live until CredWriteW
  // returns.
  mine.CredentialBlob = reinterpret_cast<BYTE*>(blob.data());
  mine.Persist = CRED_PERSIST_LOCAL_MACHINE;
  check(CredWriteW(&mine, 0) != 0, "stored form: writing a credential directly failed");
  auto got = ring->get("session");
  check(got && *got == blob, "stored form: a credential written directly was not read back");

  check(ring->remove("secrets-key").has_value() && ring->remove("session").has_value(), "stored form: remove failed");
  CREDENTIALW* gone = nullptr;
  // GetLastError is read straight after the failed CredReadW, before another call can change it;
  // any error but not-found also fails the check.
  check(!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &gone) && GetLastError() == ERROR_NOT_FOUND,
        "stored form: credential still present after remove");
}

}  // namespace

int main() {
  const std::string prefix = "t" + std::to_string(GetCurrentProcessId()) + "-";
  auto ring = makeKeychain(prefix + "PelkanTestA");
  auto another = makeKeychain(prefix + "PelkanTestB");
  ringcases::runRingCases(*ring, *another, {.limited = true}, prefix, report);
  // Wine keeps each credential under a registry key named by its target, and
  // registry key names end at 255 characters; Windows itself takes 32767.
  ringcases::runServiceLimitCases([](std::string s) { return makeKeychain(std::move(s)); }, prefix, report, 200);
  // Uses a service name of its own, so items from the cases above cannot be mistaken for its own.
  checkStoredForm(prefix);
  if (failures) {
    std::fprintf(stderr, "%d failure(s)\n", failures);
    return 1;
  }
  std::printf("windows keychain: all cases passed\n");
  return 0;
}
