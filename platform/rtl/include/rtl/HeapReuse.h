// How much freed memory the process keeps for its next allocations instead of giving it back at once.
#pragma once

#include <QString>
#include <cstddef>

// Blocks up to `largestKept` bytes are taken from the heap (larger ones are mapped, and unmapped when
// freed), and up to `keptFree` bytes freed at the top of a heap stay there for the next allocations; the
// threads share at most `heaps` heaps, so that at most that many keep freed bytes. A server that handles
// requests of a few MiB each otherwise gives their memory back after every request and pays page faults for
// it on the next. False with `error` when the allocator refuses a setting; true without doing anything under
// a sanitizer, whose allocator has no such settings.
bool KeepFreedHeapForReuse(std::size_t largestKept, std::size_t keptFree, std::size_t heaps, QString &error);
// Gives freed memory back to the system, of every heap the threads share (their tops included, down to what
// is in use). For a server gone idle: it starts a few short threads to reach the heaps of other threads.
// Does nothing under a sanitizer.
void GiveBackFreedHeap();
// For a thread about to end: gives back the pages of its stack below the frame that calls this (less a
// margin for the calls of its end). The system keeps the stacks of ended threads for new ones, each with
// every page its thread ever touched; a server whose connections each had a thread of their own would
// otherwise keep that much after a burst of them. Does nothing under a sanitizer.
void GiveBackUnusedStack();
