// A passthrough file system over one folder that behaves like FAT or exFAT mounted through FUSE:
// it refuses hard links (EPERM) and the flags of renameat2 (EINVAL), and has nothing else odd.
// Given a delay, each write (of at most 64 KiB) waits that many milliseconds first, as on a slow
// stick or share. Given a failure file, while it holds an error number every write, and every file
// or folder made, fails with that error, as on a disk that filled up or turned read-only.
// Given an operation delay, every operation waits that many milliseconds first, as on a disk that
// answers slowly (a sleeping drive, a distant share).
// Usage: kestrune-nolinkfs BACKING MOUNTPOINT [WRITE_DELAY_MS [FAILURE_FILE [OPERATION_DELAY_MS]]]
// (stays in the foreground, one thread)
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static int g_backing = -1;
static long g_writeDelayMs = 0;
static const char* g_failureFile = NULL;
static long g_operationDelayMs = 0;

static void waitMs(long ms) {
    if (ms <= 0) return;
    const struct timespec delay = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&delay, NULL);
}

// Each operation's wait, first thing.
#define SLOW() waitMs(g_operationDelayMs)

// The error number the failure file holds; 0 when there is none.
static int injected(void) {
    if (!g_failureFile) return 0;
    FILE* file = fopen(g_failureFile, "r");
    if (!file) return 0;
    int error = 0;
    if (fscanf(file, "%d", &error) != 1) error = 0;
    fclose(file);
    return error;
}

// FUSE paths start with "/"; relative to the backing folder's descriptor.
static const char* rel(const char* path) { return path[1] ? path + 1 : "."; }

static void* fs_init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
    // Writes of a known size, so that a delay per write makes a known speed.
    if (g_writeDelayMs > 0) conn->max_write = 64 * 1024;
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    return NULL;
}

static int fs_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    SLOW();
    if (fi) return fstat((int)fi->fh, st) == 0 ? 0 : -errno;
    return fstatat(g_backing, rel(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int fs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                      enum fuse_readdir_flags flags) {
    SLOW();
    (void)offset, (void)fi, (void)flags;
    const int fd = openat(g_backing, rel(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return -errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return -errno;
    }
    struct dirent* entry;
    while ((entry = readdir(dir))) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = entry->d_ino;
        st.st_mode = (mode_t)entry->d_type << 12;
        if (fill(buf, entry->d_name, &st, 0, 0)) break;
    }
    closedir(dir);
    return 0;
}

static int fs_mkdir(const char* path, mode_t mode) {
    SLOW();
    if (injected()) return -injected();
    return mkdirat(g_backing, rel(path), mode) == 0 ? 0 : -errno;
}
static int fs_unlink(const char* path) {
    SLOW();
    return unlinkat(g_backing, rel(path), 0) == 0 ? 0 : -errno;
}
static int fs_rmdir(const char* path) {
    SLOW();
    return unlinkat(g_backing, rel(path), AT_REMOVEDIR) == 0 ? 0 : -errno;
}
static int fs_link(const char* from, const char* to) {
    SLOW();
    (void)from, (void)to;
    return -EPERM;
}

static int fs_rename(const char* from, const char* to, unsigned int flags) {
    SLOW();
    if (flags) return -EINVAL;
    return renameat(g_backing, rel(from), g_backing, rel(to)) == 0 ? 0 : -errno;
}

static int fs_chmod(const char* path, mode_t mode, struct fuse_file_info* fi) {
    SLOW();
    (void)fi;
    return fchmodat(g_backing, rel(path), mode, 0) == 0 ? 0 : -errno;
}

static int fs_chown(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi) {
    SLOW();
    (void)path, (void)uid, (void)gid, (void)fi;
    return 0;
}

static int fs_truncate(const char* path, off_t size, struct fuse_file_info* fi) {
    SLOW();
    if (fi) return ftruncate((int)fi->fh, size) == 0 ? 0 : -errno;
    const int fd = openat(g_backing, rel(path), O_WRONLY);
    if (fd < 0) return -errno;
    const int r = ftruncate(fd, size) == 0 ? 0 : -errno;
    close(fd);
    return r;
}

static int fs_utimens(const char* path, const struct timespec times[2], struct fuse_file_info* fi) {
    SLOW();
    if (fi) return futimens((int)fi->fh, times) == 0 ? 0 : -errno;
    return utimensat(g_backing, rel(path), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int fs_open(const char* path, struct fuse_file_info* fi) {
    SLOW();
    const int fd = openat(g_backing, rel(path), fi->flags & ~(O_DIRECT | O_NOFOLLOW));
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int fs_create(const char* path, mode_t mode, struct fuse_file_info* fi) {
    SLOW();
    if (injected()) return -injected();
    const int fd = openat(g_backing, rel(path), (fi->flags & ~O_DIRECT) | O_CREAT, mode);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int fs_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
    SLOW();
    (void)path;
    const ssize_t n = pread((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int fs_write(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
    SLOW();
    (void)path;
    waitMs(g_writeDelayMs);
    if (injected()) return -injected();
    const ssize_t n = pwrite((int)fi->fh, buf, size, offset);
    return n < 0 ? -errno : (int)n;
}

static int fs_statfs(const char* path, struct statvfs* st) {
    SLOW();
    (void)path;
    return fstatvfs(g_backing, st) == 0 ? 0 : -errno;
}

static int fs_release(const char* path, struct fuse_file_info* fi) {
    SLOW();
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int fs_fsync(const char* path, int datasync, struct fuse_file_info* fi) {
    SLOW();
    (void)path;
    return (datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh)) == 0 ? 0 : -errno;
}

static const struct fuse_operations operations = {
    .getattr = fs_getattr,
    .mkdir = fs_mkdir,
    .unlink = fs_unlink,
    .rmdir = fs_rmdir,
    .rename = fs_rename,
    .link = fs_link,
    .chmod = fs_chmod,
    .chown = fs_chown,
    .truncate = fs_truncate,
    .open = fs_open,
    .read = fs_read,
    .write = fs_write,
    .statfs = fs_statfs,
    .release = fs_release,
    .fsync = fs_fsync,
    .readdir = fs_readdir,
    .init = fs_init,
    .create = fs_create,
    .utimens = fs_utimens,
};

int main(int argc, char* argv[]) {
    if (argc < 3 || argc > 6) {
        fprintf(stderr, "usage: %s BACKING MOUNTPOINT [WRITE_DELAY_MS [FAILURE_FILE [OPERATION_DELAY_MS]]]\n", argv[0]);
        return 2;
    }
    if (argc >= 4) g_writeDelayMs = strtol(argv[3], NULL, 10);
    if (argc >= 5) g_failureFile = argv[4];
    if (argc == 6) g_operationDelayMs = strtol(argv[5], NULL, 10);
    g_backing = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (g_backing < 0) {
        perror(argv[1]);
        return 2;
    }
    umask(0);
    char* args[] = {argv[0], "-f", "-s", "-o", "fsname=nolinkfs,default_permissions", argv[2], NULL};
    return fuse_main(6, args, &operations, NULL);
}
