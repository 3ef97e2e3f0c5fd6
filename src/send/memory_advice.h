#pragma once
// Hints to the operating system about the memory a large body is written
// into. Only advice: where the system has no such hints they do nothing, and
// the body is the same either way.
#include <cstddef>

namespace pelkan::send {

// Lets the system back a large buffer with large pages: one fault maps what
// would take hundreds, and faults are most of what filling fresh memory
// costs. Only whole aligned large pages inside the buffer are marked, so a
// small buffer keeps small pages.
void adviseLargePages(char* buffer, size_t bytes);

// Maps the pages of fresh room in one call rather than one fault per page as
// a decoder first writes them. The contents stay as they are.
void prefault(char* room, size_t bytes);

}  // namespace pelkan::send
