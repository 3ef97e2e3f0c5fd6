#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "send/memory_advice.h"

namespace pelkan::send {
namespace {
constexpr uintptr_t kHugePage = 2u << 20;

// Gives the advice for the whole pages of size page inside [p, p + bytes).
// A refusal changes nothing but speed, so its result is not looked at.
void wholePages(char* p, size_t bytes, uintptr_t page, int advice) {
  uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, advice);
}
}  // namespace

void adviseLargePages([[maybe_unused]] char* buffer, [[maybe_unused]] size_t bytes) {
#ifdef MADV_HUGEPAGE
  wholePages(buffer, bytes, kHugePage, MADV_HUGEPAGE);
#endif
}

void prefault([[maybe_unused]] char* room, [[maybe_unused]] size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  wholePages(room, bytes, page, MADV_POPULATE_WRITE);
#endif
}

}  // namespace pelkan::send
