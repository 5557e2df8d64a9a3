// Where the inode tables of the file system holding PATH lie, asked of the kernel (GETFSMAP, as
// root), for bench/floor when the block device itself cannot be read. Prints
//
//   block-size B
//   inodes N                     (the file system's inode count)
//   inode-table BYTE LENGTH      (one line per table, in the order of their place on the disk)
//
//   fsmap_inodes PATH
#include <fcntl.h>
#include <linux/fsmap.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

// ext4 reports its inode tables under the owner code XFS gave them.
#define OWN_INODE_TABLE FMR_OWNER('X', 5)

enum { kRecords = 1024 };

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fsmap_inodes PATH\n");
    return 2;
  }
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct statvfs fs;
  if (fd < 0 || fstatvfs(fd, &fs)) {
    perror(argv[1]);
    return 1;
  }
  printf("block-size %lu\ninodes %llu\n", fs.f_frsize, (unsigned long long)fs.f_files);
  struct fsmap_head* head = calloc(1, fsmap_sizeof(kRecords));
  head->fmh_count = kRecords;
  head->fmh_keys[1].fmr_device = UINT32_MAX;
  head->fmh_keys[1].fmr_flags = UINT32_MAX;
  head->fmh_keys[1].fmr_physical = UINT64_MAX;
  head->fmh_keys[1].fmr_owner = UINT64_MAX;
  head->fmh_keys[1].fmr_offset = UINT64_MAX;
  int tables = 0;
  for (;;) {
    if (ioctl(fd, FS_IOC_GETFSMAP, head)) {
      perror("GETFSMAP");
      return 1;
    }
    if (head->fmh_entries == 0) break;
    for (unsigned i = 0; i < head->fmh_entries; i++) {
      const struct fsmap* r = &head->fmh_recs[i];
      if (r->fmr_owner == OWN_INODE_TABLE) {
        printf("inode-table %llu %llu\n", (unsigned long long)r->fmr_physical,
               (unsigned long long)r->fmr_length);
        tables++;
      }
    }
    if (head->fmh_recs[head->fmh_entries - 1].fmr_flags & FMR_OF_LAST) break;
    fsmap_advance(head);
  }
  free(head);
  close(fd);
  if (!tables) {
    fprintf(stderr, "fsmap_inodes: %s: no inode tables in the map\n", argv[1]);
    return 1;
  }
  return 0;
}
