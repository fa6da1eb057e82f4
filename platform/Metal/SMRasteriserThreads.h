#pragma once
// The raster threads: a small pool of workers, started on first use, that
// runs one job on several threads at once and waits for all of them.

#include <functional>

// Runs job(0) … job(threads − 1), each on its own thread (job 0 on the
// caller's), and returns when every one has returned. One call at a time runs
// its jobs; a second caller waits for the first to finish. threads ≤ 1 runs
// job(0) on the caller's thread alone.
void smRunOnRasterThreads(int threads, const std::function<void(int)>& job);
