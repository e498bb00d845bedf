/* The floor of the store benchmarks: opening, reading and closing every file under a folder once, through one
 * buffer kept between files. The paths are gathered first and not timed.
 *
 *   read_every_file FOLDER [RUNS]   prints {"files":N,"bytes":B,"medianMs":T} */
#define _XOPEN_SOURCE 700
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static char** paths;
static size_t count, room;
static long long total_bytes;

static int gather(const char* path, const struct stat* st, int type, struct FTW* ftw) {
  (void)ftw;
  if (type != FTW_F || !S_ISREG(st->st_mode)) return 0;
  if (count == room) {
    room = room ? room * 2 : 1024;
    paths = realloc(paths, room * sizeof *paths);
    if (!paths) exit(1);
  }
  paths[count++] = strdup(path);
  total_bytes += st->st_size;
  return 0;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: read_every_file FOLDER [RUNS]\n");
    return 2;
  }
  int runs = argc > 2 ? atoi(argv[2]) : 5;
  if (runs < 1) runs = 1;
  if (nftw(argv[1], gather, 64, FTW_PHYS) != 0) return 1;
  static char buffer[1 << 20];
  double* times = calloc((size_t)runs, sizeof *times);
  for (int r = 0; r < runs; ++r) {
    double start = now_ms();
    for (size_t i = 0; i < count; ++i) {
      int fd = open(paths[i], O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
      close(fd);
    }
    times[r] = now_ms() - start;
  }
  qsort(times, (size_t)runs, sizeof *times, by_value);
  printf("{\"files\":%zu,\"bytes\":%lld,\"medianMs\":%.3f}\n", count, total_bytes, times[runs / 2]);
  return 0;
}
