// Systems without memory advice: the body is written the same, a little slower.
#include "send/memory_advice.h"

namespace pelkan::send {

void adviseLargePages(char*, size_t) {}
void prefault(char*, size_t) {}

}  // namespace pelkan::send
