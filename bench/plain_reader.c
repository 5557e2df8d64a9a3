// The plainest parallel reader of a tree, the yardstick for the scanner: N threads, one queue of
// directories, getdents64 into 1 MiB and one statx per entry. Prints allocated bytes as du -sx.
//
//   plain_reader [-t N] DIR      (default 15 threads)
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

struct dirent64_ {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

// A directory waiting: its parent's descriptor is gone by then, so the path is kept whole.
struct job {
  struct job* next;
  char path[];
};

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
static struct job* queue;
static int busy;  // threads holding a directory: the walk ends when none is and the queue is empty
static dev_t root_dev;
static uint64_t total;

// Inodes with more than one link, counted once (open addressing; grows at half full).
static struct {
  uint64_t* keys;
  size_t cap, used;
} links;
static pthread_mutex_t links_lock = PTHREAD_MUTEX_INITIALIZER;

static int FirstSight(uint64_t dev, uint64_t ino) {
  uint64_t key = (dev * 0x9e3779b97f4a7c15ull) ^ ino ^ (ino >> 29);
  if (key == 0) key = 1;
  pthread_mutex_lock(&links_lock);
  if (2 * (links.used + 1) > links.cap) {
    size_t cap = links.cap ? 2 * links.cap : 1024;
    uint64_t* keys = calloc(cap, sizeof *keys);
    for (size_t i = 0; i < links.cap; i++)
      if (links.keys[i]) {
        size_t j = links.keys[i] & (cap - 1);
        while (keys[j]) j = (j + 1) & (cap - 1);
        keys[j] = links.keys[i];
      }
    free(links.keys);
    links.keys = keys;
    links.cap = cap;
  }
  size_t j = key & (links.cap - 1);
  while (links.keys[j] && links.keys[j] != key) j = (j + 1) & (links.cap - 1);
  int first = !links.keys[j];
  if (first) links.keys[j] = key, links.used++;
  pthread_mutex_unlock(&links_lock);
  return first;
}

static void Push(const char* parent, const char* name) {
  size_t a = strlen(parent), b = name ? strlen(name) : 0;
  struct job* j = malloc(sizeof *j + a + b + 2);
  memcpy(j->path, parent, a);
  if (name) {
    j->path[a] = '/';
    memcpy(j->path + a + 1, name, b + 1);
  } else {
    j->path[a] = 0;
  }
  pthread_mutex_lock(&lock);
  j->next = queue;
  queue = j;
  pthread_cond_signal(&wake);
  pthread_mutex_unlock(&lock);
}

static uint64_t Bytes(const struct statx* s) {
  if (s->stx_nlink > 1 && !S_ISDIR(s->stx_mode) &&
      !FirstSight(s->stx_dev_major * 4096ull + s->stx_dev_minor, s->stx_ino))
    return 0;
  return s->stx_blocks * 512;
}

static uint64_t ReadOne(const char* path, char* buf) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint64_t sum = 0;
  long n;
  while ((n = syscall(SYS_getdents64, fd, buf, 1 << 20)) > 0) {
    for (long at = 0; at < n;) {
      struct dirent64_* d = (struct dirent64_*)(buf + at);
      at += d->reclen;
      if (d->name[0] == '.' && (!d->name[1] || (d->name[1] == '.' && !d->name[2]))) continue;
      struct statx s;
      if (statx(fd, d->name, AT_SYMLINK_NOFOLLOW,
                STATX_BLOCKS | STATX_MODE | STATX_NLINK | STATX_INO, &s))
        continue;
      if (makedev(s.stx_dev_major, s.stx_dev_minor) != root_dev) continue;
      sum += Bytes(&s);
      if (S_ISDIR(s.stx_mode)) Push(path, d->name);
    }
  }
  close(fd);
  return sum;
}

static void* Worker(void* arg) {
  (void)arg;
  char* buf = malloc(1 << 20);
  uint64_t sum = 0;
  pthread_mutex_lock(&lock);
  for (;;) {
    while (!queue && busy) pthread_cond_wait(&wake, &lock);
    if (!queue) break;
    struct job* j = queue;
    queue = j->next;
    busy++;
    pthread_mutex_unlock(&lock);
    sum += ReadOne(j->path, buf);
    free(j);
    pthread_mutex_lock(&lock);
    if (--busy == 0 && !queue) pthread_cond_broadcast(&wake);
  }
  total += sum;
  pthread_mutex_unlock(&lock);
  free(buf);
  return NULL;
}

int main(int argc, char** argv) {
  int threads = 15, opt;
  while ((opt = getopt(argc, argv, "t:")) != -1) {
    if (opt != 't' || (threads = atoi(optarg)) < 1) {
      fprintf(stderr, "usage: plain_reader [-t N] DIR\n");
      return 2;
    }
  }
  if (optind + 1 != argc) {
    fprintf(stderr, "usage: plain_reader [-t N] DIR\n");
    return 2;
  }
  struct statx s;
  if (statx(AT_FDCWD, argv[optind], AT_SYMLINK_NOFOLLOW, STATX_BLOCKS | STATX_MODE, &s) ||
      !S_ISDIR(s.stx_mode)) {
    perror(argv[optind]);
    return 1;
  }
  root_dev = makedev(s.stx_dev_major, s.stx_dev_minor);
  total = s.stx_blocks * 512;
  Push(argv[optind], NULL);
  pthread_t* t = malloc(threads * sizeof *t);
  for (int i = 0; i < threads; i++) pthread_create(&t[i], NULL, Worker, NULL);
  for (int i = 0; i < threads; i++) pthread_join(t[i], NULL);
  printf("%llu\n", (unsigned long long)total);
  free(t);
  return 0;
}
