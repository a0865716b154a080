// A few threads that read picture files for the windows, however many files come at once: a
// selection of twenty photos is read two or three at a time instead of on twenty threads that
// would take the processors from the user-interface thread. The readers run at a lower
// priority than the windows, so the windows answer while they work.
#pragma once

#include <functional>

namespace PictureReaders {

// The name the reading threads carry.
constexpr const char* kThreadName = "picture-reader";

// How many readers run at most: half the processors this process may use, one to four.
int Count();
// Queues work for the next free reader (readers start when first needed); callable from any
// thread. Work queued after Stop() is dropped.
void Queue(std::function<void()> work);
// The program's end: work not yet started is dropped and the readers are waited for.
void Stop();

}  // namespace PictureReaders
