// The store's quick check against its parser: whatever text the check calls
// canonical must parse as an object and be written back byte for byte, or a
// stored row would be loaded unlike what parsing it gives.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/canonical.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!pelkan::store::isCanonicalObject(text)) return 0;
  auto parsed = pelkan::store::normalise(text);
  if (!parsed || *parsed != text) std::abort();
  return 0;
}
