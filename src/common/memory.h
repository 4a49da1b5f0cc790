// The memory this process can still take, so that a run refuses work whose
// memory it could not have before it allocates anything.
#ifndef TARNWICK_COMMON_MEMORY_H
#define TARNWICK_COMMON_MEMORY_H

#ifdef __cplusplus
extern "C" {
#endif

// Whether a run's pools, `bytes` in all, fit in the memory this process can
// still take. A kernel that overcommits grants far larger requests and then
// ends the whole R process once the pools are touched (the out-of-memory
// killer, or a container's limit), so larger runs are refused before anything
// is allocated, like a failed allocation.
int memory_within_reach(double bytes);

// The bytes this process can still take: the least of the system's available
// memory (MemAvailable), the room left under the memory limits of its control
// groups (cgroup v2 memory.max, v1 memory.limit_in_bytes, each level up to the
// root), under RLIMIT_AS and RLIMIT_DATA given what the process maps already,
// and the machine's physical memory. Infinity when none of them is known. The
// files are read below `root` ("" for the real ones), so that tests can lay
// out their own.
double memory_headroom(const char *root);

#ifdef __cplusplus
}
#endif

#endif
