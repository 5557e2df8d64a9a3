// Builds the large trees the end-to-end tests and benchmarks scan, faster than a shell can, and
// takes trees of any depth down again without holding a descriptor per level.
//
//   fixtures wide DIR N M       N subdirectories, one of them "wide" with M of its own; sizes
//                               chosen so the legend order is known (see below)
//   fixtures deep DIR N BYTES   a chain DIR/d/d/... N levels deep, a file of BYTES at the bottom
//   fixtures links DIR OUTSIDE  hard links: in one directory, across directories, a 100 MiB
//                               file with three links, and one link in OUTSIDE
//   fixtures grid DIR A B       A x B directories DIR/sAA/tBBB, a 4 KiB file in each
//   fixtures churn DIR A B LIVE until killed: small trees made and removed over and over at
//                               LIVE places of a grid picked at random
//   fixtures tree DIR DIRS FILES SEED   a mixed tree of DIRS directories and FILES files
//   fixtures rm DIR             removes DIR and everything below it, at any depth
//
// Allocations are made with posix_fallocate, so they are real blocks and not holes.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

static void die(const char* what, const char* name) {
  fprintf(stderr, "fixtures: %s %s: %s\n", what, name, strerror(errno));
  exit(1);
}

static void mkdir_at(int fd, const char* name) {
  if (mkdirat(fd, name, 0755) != 0) die("mkdir", name);
}

static int open_dir_at(int fd, const char* name) {
  int d = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (d < 0) die("open", name);
  return d;
}

// A file of `bytes` allocated bytes (0: an empty file).
static void file_at(int fd, const char* name, long long bytes) {
  int f = openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (f < 0) die("create", name);
  if (bytes > 0) {
    int rc = posix_fallocate(f, 0, bytes);
    if (rc != 0) {
      errno = rc;
      die("fallocate", name);
    }
  }
  close(f);
}

// Plain subdirectories d000001... and one named "wide" holding M subdirectories w000000...
// Ten of the plain ones hold a file of k x 64 KiB (k = 1..10), ten of wide's hold k x 128 KiB,
// so wide is the largest child (7040 KiB of 10560 KiB) and the others follow with distinct
// sizes: the root's legend is wide, then 640 KiB down to 128 KiB; 64 KiB is not above a
// hundredth of the whole and joins the remainder. Wide's own legend holds all ten.
static int cmd_wide(const char* dir, long n, long m) {
  if (mkdir(dir, 0755) != 0 && errno != EEXIST) die("mkdir", dir);
  int root = open_dir_at(AT_FDCWD, dir);
  char name[32];
  long step = (n - 1) / 10 > 0 ? (n - 1) / 10 : 1;
  for (long i = 1; i < n; i++) {
    snprintf(name, sizeof name, "d%06ld", i);
    mkdir_at(root, name);
    if (i % step == 0 && i / step <= 10) {
      int d = open_dir_at(root, name);
      file_at(d, "f", (i / step) * 65536LL);
      close(d);
    }
  }
  mkdir_at(root, "wide");
  int wide = open_dir_at(root, "wide");
  long wstep = m / 10 > 0 ? m / 10 : 1;
  for (long i = 0; i < m; i++) {
    snprintf(name, sizeof name, "w%06ld", i);
    mkdir_at(wide, name);
    if (i % wstep == wstep - 1 && i / wstep < 10) {
      int d = open_dir_at(wide, name);
      file_at(d, "f", (i / wstep + 1) * 131072LL);
      close(d);
    }
  }
  close(wide);
  close(root);
  return 0;
}

// Each level is made relative to the one above, so the path never has to fit PATH_MAX.
static int cmd_deep(const char* dir, long n, long long bytes) {
  if (mkdir(dir, 0755) != 0 && errno != EEXIST) die("mkdir", dir);
  int fd = open_dir_at(AT_FDCWD, dir);
  for (long i = 0; i < n; i++) {
    mkdir_at(fd, "d");
    int next = open_dir_at(fd, "d");
    close(fd);
    fd = next;
  }
  file_at(fd, "f", bytes);
  close(fd);
  return 0;
}

static void link_at(int fromdir, const char* from, int todir, const char* to) {
  if (linkat(fromdir, from, todir, to, 0) != 0) die("link", to);
}

static int cmd_links(const char* dir, const char* outside) {
  if (mkdir(dir, 0755) != 0 && errno != EEXIST) die("mkdir", dir);
  int root = open_dir_at(AT_FDCWD, dir);
  int out = open_dir_at(AT_FDCWD, outside);
  // Three names of one file in one directory.
  file_at(root, "same.bin", 64 * 1024);
  link_at(root, "same.bin", root, "same-2.bin");
  link_at(root, "same.bin", root, "same-3.bin");
  // Two directories apart, and a dot-named one.
  mkdir_at(root, "one");
  mkdir_at(root, "two");
  mkdir_at(root, ".dot");
  int one = open_dir_at(root, "one"), two = open_dir_at(root, "two");
  int dot = open_dir_at(root, ".dot");
  file_at(one, "apart.bin", 256 * 1024);
  link_at(one, "apart.bin", two, "apart.bin");
  link_at(one, "apart.bin", dot, "apart.bin");
  // A big one with three links, in three nested levels.
  mkdir_at(two, "deeper");
  int deeper = open_dir_at(two, "deeper");
  file_at(root, "big.bin", 100LL * 1024 * 1024);
  link_at(root, "big.bin", one, "big-link");
  link_at(root, "big.bin", deeper, "big-link");
  // A file whose other name lies outside the drive still counts once inside it.
  file_at(deeper, "shared.bin", 128 * 1024);
  link_at(deeper, "shared.bin", out, "shared-outside.bin");
  // Plain files beside them, and a file of one link that is not a multiple of a block.
  file_at(two, "plain.bin", 32 * 1024);
  int f = openat(one, "short.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (f < 0 || write(f, "abc", 3) != 3) die("write", "short.txt");
  close(f);
  close(deeper);
  close(dot);
  close(two);
  close(one);
  close(out);
  close(root);
  return 0;
}

static int cmd_grid(const char* dir, long a, long b) {
  if (mkdir(dir, 0755) != 0 && errno != EEXIST) die("mkdir", dir);
  int root = open_dir_at(AT_FDCWD, dir);
  char name[32];
  for (long i = 0; i < a; i++) {
    snprintf(name, sizeof name, "s%02ld", i);
    mkdir_at(root, name);
    int s = open_dir_at(root, name);
    for (long j = 0; j < b; j++) {
      snprintf(name, sizeof name, "t%03ld", j);
      mkdir_at(s, name);
      int t = open_dir_at(s, name);
      file_at(t, "f", 4096);
      close(t);
    }
    close(s);
  }
  close(root);
  return 0;
}

static uint64_t rng_state = 88172645463325252ull;
static uint64_t rnd(void) {
  rng_state ^= rng_state << 13;
  rng_state ^= rng_state >> 7;
  rng_state ^= rng_state << 17;
  return rng_state;
}

static int remove_tree_at(int parent, const char* name);

// One churned tree: PATH with three subdirectories, a 4 KiB file in each of the four.
#define CHURN_SUBS 3
static void churn_make(const char* path) {
  if (mkdir(path, 0755) != 0) return;  // a removal that did not finish: try again next time
  int d = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  file_at(d, "f", 4096);
  for (int k = 0; k < CHURN_SUBS; k++) {
    char sub[8];
    snprintf(sub, sizeof sub, "c%d", k);
    if (mkdirat(d, sub, 0755) == 0) {
      int s = openat(d, sub, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (s >= 0) {
        file_at(s, "f", 4096);
        close(s);
      }
    }
  }
  close(d);
}

static volatile sig_atomic_t stop;
static void on_term(int sig) {
  (void)sig;
  stop = 1;
}

// LIVE places picked at random in the grid, each holding at most one churned tree, always
// under the same name: a scan enters each place once, so it can meet at most one tree a place,
// however the scan and the churn interleave.
static int cmd_churn(const char* dir, long a, long b, long live) {
  char(*paths)[4096] = calloc((size_t)live, sizeof *paths);
  if (!paths) return 1;
  for (long i = 0; i < live; i++)
    snprintf(paths[i], sizeof paths[i], "%s/s%02ld/t%03ld/churn", dir, (long)(rnd() % (uint64_t)a),
             (long)(rnd() % (uint64_t)b));
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_term;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  unsigned long n = 0;
  printf("churning\n");
  fflush(stdout);
  while (!stop) {
    char* slot = paths[n % (unsigned long)live];
    remove_tree_at(AT_FDCWD, slot);
    churn_make(slot);
    n++;
  }
  // Leave the grid as it was made.
  for (long i = 0; i < live; i++) remove_tree_at(AT_FDCWD, paths[i]);
  free(paths);
  fprintf(stderr, "fixtures: %lu trees churned\n", n);
  return 0;
}

// Directories first made, then files spread over them. Each new directory hangs under a
// directory picked among the last ones made or anywhere, so depths run from 1 to a few dozen.
static int cmd_tree(const char* dir, long dirs, long files, unsigned long seed) {
  rng_state ^= seed * 0x9E3779B97F4A7C15ull;
  if (mkdir(dir, 0755) != 0 && errno != EEXIST) die("mkdir", dir);
  char** paths = calloc((size_t)dirs + 1, sizeof *paths);
  if (!paths) return 1;
  paths[0] = strdup(dir);
  char buf[8192];
  for (long i = 1; i <= dirs; i++) {
    long parent;
    uint64_t r = rnd() % 4;
    if (r == 0)
      parent = (long)(rnd() % (uint64_t)i);  // anywhere
    else if (r == 1)
      parent = 0;  // the top: a wide first level
    else
      parent = i - 1 - (long)(rnd() % (uint64_t)(i < 8 ? i : 8));  // recent: deeper
    snprintf(buf, sizeof buf, "%s/n%ld", paths[parent], i);
    if (mkdir(buf, 0755) != 0) die("mkdir", buf);
    paths[i] = strdup(buf);
  }
  for (long i = 0; i < files; i++) {
    long d = (long)(rnd() % (uint64_t)(dirs + 1));
    snprintf(buf, sizeof buf, "%s/f%ld", paths[d], i);
    uint64_t r = rnd() % 16;
    // Most files empty (a stat each, the scan's real cost), one in sixteen 4 to 32 KiB.
    long long bytes = r == 0 ? (long long)(1 + rnd() % 8) * 4096 : 0;
    file_at(AT_FDCWD, buf, bytes);
  }
  for (long i = 0; i <= dirs; i++) free(paths[i]);
  free(paths);
  return 0;
}

// Removal by descriptor, one level open at a time: each level is listed once (its files
// removed, its subdirectories' names kept), then taken down one subdirectory after another,
// going up through "..". Works at any depth and width and never follows a link.
struct level {
  char** names;
  size_t count, next;
};

static void free_level(struct level* l) {
  while (l->next < l->count) free(l->names[l->next++]);
  free(l->names);
}

// Lists fd: files go at once, subdirectory names are kept in *l.
static int list_level(int fd, struct level* l) {
  memset(l, 0, sizeof *l);
  int lister = dup(fd);
  DIR* d = lister >= 0 ? fdopendir(lister) : NULL;
  if (!d) {
    if (lister >= 0) close(lister);
    return -1;
  }
  size_t cap = 0;
  int rc = 0;
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    int isdir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      isdir = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!isdir) {
      if (unlinkat(fd, e->d_name, 0) != 0 && errno != ENOENT) rc = -1;
      continue;
    }
    if (l->count == cap) {
      cap = cap ? 2 * cap : 4;
      char** grown = realloc(l->names, cap * sizeof *grown);
      if (!grown) {
        rc = -1;
        break;
      }
      l->names = grown;
    }
    l->names[l->count++] = strdup(e->d_name);
  }
  closedir(d);
  return rc;
}

static int remove_tree_at(int parent, const char* name) {
  struct stat top;
  if (fstatat(parent, name, &top, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -1;
  if (!S_ISDIR(top.st_mode)) return unlinkat(parent, name, 0);
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t depth = 0, cap = 64;
  struct level* stack = malloc(cap * sizeof *stack);
  if (!stack || list_level(fd, &stack[0]) != 0) {
    if (stack) free_level(&stack[0]);
    free(stack);
    close(fd);
    return -1;
  }
  int rc = 0;
  for (;;) {
    struct level* l = &stack[depth];
    if (l->next < l->count) {
      char* sub = l->names[l->next];
      int next = openat(fd, sub, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        // Gone meanwhile: nothing to do for it.
        if (errno != ENOENT) rc = -1;
        free(sub);
        l->next++;
        if (rc != 0) break;
        continue;
      }
      if (depth + 1 == cap) {
        struct level* grown = realloc(stack, 2 * cap * sizeof *grown);
        if (!grown) {
          close(next);
          rc = -1;
          break;
        }
        stack = grown;
        cap *= 2;
      }
      close(fd);
      fd = next;
      if (list_level(fd, &stack[++depth]) != 0) {
        rc = -1;
        break;
      }
      continue;
    }
    free_level(l);
    if (depth == 0) break;
    int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) {
      rc = -1;
      break;
    }
    close(fd);
    fd = up;
    struct level* above = &stack[--depth];
    char* done = above->names[above->next++];
    if (unlinkat(fd, done, AT_REMOVEDIR) != 0 && errno != ENOENT) rc = -1;
    free(done);
    if (rc != 0) break;
  }
  close(fd);
  if (rc != 0) {
    for (;;) {
      free_level(&stack[depth]);
      if (depth == 0) break;
      depth--;
    }
  }
  free(stack);
  if (rc == 0 && unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) rc = -1;
  return rc;
}

int main(int argc, char** argv) {
  const char* cmd = argc > 1 ? argv[1] : "";
  if (!strcmp(cmd, "wide") && argc == 5) return cmd_wide(argv[2], atol(argv[3]), atol(argv[4]));
  if (!strcmp(cmd, "deep") && argc == 5) return cmd_deep(argv[2], atol(argv[3]), atoll(argv[4]));
  if (!strcmp(cmd, "links") && argc == 4) return cmd_links(argv[2], argv[3]);
  if (!strcmp(cmd, "grid") && argc == 5) return cmd_grid(argv[2], atol(argv[3]), atol(argv[4]));
  if (!strcmp(cmd, "churn") && argc == 6)
    return cmd_churn(argv[2], atol(argv[3]), atol(argv[4]), atol(argv[5]));
  if (!strcmp(cmd, "tree") && argc == 6)
    return cmd_tree(argv[2], atol(argv[3]), atol(argv[4]), strtoul(argv[5], NULL, 10));
  if (!strcmp(cmd, "rm") && argc == 3) {
    if (remove_tree_at(AT_FDCWD, argv[2]) != 0) die("remove", argv[2]);
    return 0;
  }
  fprintf(stderr,
          "usage: fixtures wide DIR N M | deep DIR N BYTES | links DIR OUTSIDE | grid DIR A B |\n"
          "       churn DIR A B LIVE | tree DIR DIRS FILES SEED | rm DIR\n");
  return 2;
}
