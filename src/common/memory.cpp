// The memory probe (memory.h): the system's available memory, the limits of
// the process's control groups and resource limits, the machine's memory.
#include "common/memory.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// At most `size` - 1 bytes of a small system file, or false when it cannot be
// read.
bool read_small_file(const char *root, const char *path, char *text, size_t size) {
  char name[PATH_MAX];
  if (snprintf(name, sizeof name, "%s%s", root, path) >= static_cast<int>(sizeof name))
    return false;
  FILE *const file = fopen(name, "r");
  if (file == nullptr) return false;
  const size_t read = fread(text, 1, size - 1, file);
  const bool failed = ferror(file) != 0;
  fclose(file);
  text[read] = '\0';
  return !failed;
}

// The number after "key" at the start of a line of a "Key:   value kB" file,
// in bytes; negative when absent.
double field_bytes(const char *text, const char *key) {
  const size_t length = strlen(key);
  for (const char *line = text; line != nullptr && *line != '\0';) {
    if (strncmp(line, key, length) == 0) {
      char *end = nullptr;
      const double kilobytes = strtod(line + length, &end);
      if (end != line + length) return kilobytes * 1024;
    }
    line = strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  return -1;
}

// The first whole number of a file, or negative when there is none (a cgroup
// v2 limit of "max", say).
double file_number(const char *root, const char *path) {
  char text[64];
  if (!read_small_file(root, path, text, sizeof text)) return -1;
  char *end = nullptr;
  const double value = strtod(text, &end);
  return end == text ? -1 : value;
}

// cgroup v1 writes "no limit" as the largest long rounded down to a page.
const double NO_CGROUP_LIMIT = 0x1p62;

// The least room left under `limit_file` minus `usage_file` in the control
// group `group` below `mount` and in each group above it up to the mount's
// root (a namespaced container sees its own group as the root).
double cgroup_headroom(const char *root, const char *mount, const char *group,
                       const char *limit_file, const char *usage_file) {
  double headroom = INFINITY;
  char dir[PATH_MAX];
  if (snprintf(dir, sizeof dir, "%s%s", mount, group) >= static_cast<int>(sizeof dir))
    return headroom;
  const size_t mount_length = strlen(mount);
  for (;;) {
    size_t length = strlen(dir);
    while (length > mount_length && dir[length - 1] == '/') dir[--length] = '\0';
    char path[PATH_MAX + 32];
    snprintf(path, sizeof path, "%s/%s", dir, limit_file);
    const double limit = file_number(root, path);
    if (limit >= 0 && limit < NO_CGROUP_LIMIT) {
      snprintf(path, sizeof path, "%s/%s", dir, usage_file);
      const double usage = file_number(root, path);
      const double room = usage >= 0 && usage < limit ? limit - usage : usage >= 0 ? 0 : limit;
      if (room < headroom) headroom = room;
    }
    if (length <= mount_length) break;
    char *const slash = strrchr(dir + mount_length, '/');
    if (slash == nullptr) break;
    *slash = '\0';
  }
  return headroom;
}

// The groups of /proc/self/cgroup: "0::PATH" for cgroup v2, and
// "ID:CONTROLLERS:PATH" with "memory" among the controllers for v1.
double control_group_headroom(const char *root) {
  char text[4096];
  if (!read_small_file(root, "/proc/self/cgroup", text, sizeof text)) return INFINITY;
  double headroom = INFINITY;
  for (char *line = strtok(text, "\n"); line != nullptr; line = strtok(nullptr, "\n")) {
    char *const first = strchr(line, ':');
    char *const second = first == nullptr ? nullptr : strchr(first + 1, ':');
    if (second == nullptr) continue;
    *second = '\0';
    const char *const controllers = first + 1;
    const char *const group = second + 1;
    double room = INFINITY;
    if (*controllers == '\0') {
      room = cgroup_headroom(root, "/sys/fs/cgroup", group, "memory.max", "memory.current");
      const double unified =
          cgroup_headroom(root, "/sys/fs/cgroup/unified", group, "memory.max", "memory.current");
      if (unified < room) room = unified;
    } else {
      char list[256];
      snprintf(list, sizeof list, ",%s,", controllers);
      if (strstr(list, ",memory,") != nullptr)
        room = cgroup_headroom(root, "/sys/fs/cgroup/memory", group, "memory.limit_in_bytes",
                               "memory.usage_in_bytes");
    }
    if (room < headroom) headroom = room;
  }
  return headroom;
}

// Room under a resource limit given what the process already uses of it.
double rlimit_headroom(int resource, double used) {
  rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INFINITY;
  const double cap = static_cast<double>(limit.rlim_cur);
  if (used < 0) return cap;
  return used < cap ? cap - used : 0;
}

}  // namespace

double memory_headroom(const char *root) {
  double headroom = INFINITY;
  const auto take = [&headroom](double room) {
    if (room >= 0 && room < headroom) headroom = room;
  };
  char text[8192];
  if (read_small_file(root, "/proc/meminfo", text, sizeof text))
    take(field_bytes(text, "MemAvailable:"));
  take(control_group_headroom(root));
  double mapped = -1, data = -1;
  if (read_small_file(root, "/proc/self/status", text, sizeof text)) {
    mapped = field_bytes(text, "VmSize:");
    data = field_bytes(text, "VmData:");
  }
  take(rlimit_headroom(RLIMIT_AS, mapped));
  take(rlimit_headroom(RLIMIT_DATA, data));
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) take(static_cast<double>(pages) * static_cast<double>(page_size));
#endif
  return headroom;
}

int memory_within_reach(double bytes) { return bytes <= memory_headroom(""); }
