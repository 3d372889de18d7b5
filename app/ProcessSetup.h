#pragma once
// What the window program sets up for its process before anything else runs.

// Has glibc map each block of 1 MB and more by itself, so that what a worker thread frees
// goes back to the system at once: each thread's arena would otherwise keep up to 64 MB
// that no trim returns, and a long session's memory would grow with every load and count.
void ReturnLargeBlocksToTheSystem();
