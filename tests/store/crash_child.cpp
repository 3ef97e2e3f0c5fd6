// Saves crashWorkspace(k) for k = last saved + 1, + 2, … until killed, and
// reports each k on standard output once its transaction has committed
// (first the k it found, once loaded).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "crash_workload.h"
#include "store/canonical.h"
#include "vault/ring.h"
#include "vault/vault.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto vault = std::make_shared<pelkan::vault::Vault>(pelkan::vault::makeFolder(argv[1]));
  auto store = pelkan::store::Store::open(argv[1], vault);
  if (!store) {
    std::fprintf(stderr, "open: %s\n", store.error().message().c_str());
    return 1;
  }
  auto ws = (*store)->load(false);
  if (!ws) {
    std::fprintf(stderr, "load: %s\n", ws.error().message().c_str());
    return 1;
  }
  long k = 0;
  if (ws->meta != "null") k = std::stol(ws->meta.substr(ws->meta.find(':') + 1));
  // The state found is committed too; saying so tells the parent we are ready.
  std::string ready = std::to_string(k) + "\n";
  if (::write(1, ready.data(), ready.size()) < 0) return 1;
  for (long i = 0; i < 1000000; ++i) {
    ++k;
    if (auto r = (*store)->save(storetest::crashWorkspace(k)); !r) {
      std::fprintf(stderr, "save %ld: %s\n", k, r.error().message().c_str());
      return 1;
    }
    std::string line = std::to_string(k) + "\n";
    if (::write(1, line.data(), line.size()) < 0) return 1;
  }
  return 0;
}
