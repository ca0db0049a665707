// The resident memory of this process, for tests that watch it level off.
#pragma once

#include <cstdio>
#include <cstring>

namespace testkit {

// VmRSS of this process in bytes, 0 when it cannot be read.
inline long long residentBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0 && std::sscanf(line + 6, "%lld", &kib) == 1) break;
  std::fclose(f);
  return kib * 1024;
}

}  // namespace testkit
