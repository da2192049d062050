// The C library's heaps under a limit on the address space (ulimit -v).
#pragma once

// Where the process's address space is limited, makes every thread take its
// small allocations from one heap. The GNU C library otherwise gives each
// new thread a heap of its own and reserves 64 MiB of address space for each
// (eight threads: 512 MiB that hold almost nothing), so that under a limit a
// job could fail where it passes under a smaller one, whose heaps could not
// be reserved at all. Called before the first thread starts; does nothing
// without a limit or on other C libraries.
void ShareHeapsUnderAddressLimit();
