// Files on POSIX: the standard handles and their file types, raw reads and
// writes, open, create, close, delete, full path, seek and tell, and what
// the run's own files need: a create that never goes through a link, the
// removal of what stands under a name, a replace by rename, and the writes
// to the disk that make the rename safe against a power cut.
//
// The program's files are never shared: every open and create takes an
// exclusive advisory lock (flock, not waiting), so a second run in the same
// folder, or a second handle in this run, cannot open or create a file that
// is in use. flock belongs to the open file description, so the lock goes
// with the descriptor and ends when it is closed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os.h"
#include "platform/posix/error.h"
#include "platform/posix/handle.h"

// ---- standard handles -------------------------------------------------------

Handle os_std_handle(OsStdHandle which) {
  int fd = static_cast<int>(which);
  // Like a console process without that handle: no file at all.
  if (fcntl(fd, F_GETFD) == -1) return kNoHandle;
  return posix_handle(fd);
}

int os_file_type(Handle h) {
  struct stat st;
  if (fstat(posix_fd(h), &st) != 0) return kOsFileUnknown;
  if (S_ISCHR(st.st_mode)) return kOsFileChar;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return kOsFilePipe;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return kOsFileDisk;
  return kOsFileUnknown;
}

// ---- raw I/O ---------------------------------------------------------------

namespace {
thread_local bool write_broken_pipe = false;
}

size_t os_write(Handle h, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  write_broken_pipe = false;
  while (done < n) {
    ssize_t k = write(posix_fd(h), p + done, n - done);
    if (k < 0) {
      if (errno == EINTR) continue;
      write_broken_pipe = errno == EPIPE;
      posix_error_keep();
      break;
    }
    if (k == 0) {  // nothing taken and no reason given
      posix_error_keep(EIO);
      break;
    }
    done += static_cast<size_t>(k);
  }
  return done;
}

bool os_write_broken_pipe() { return write_broken_pipe; }

// One read, retried after an interruption: a pipe or a terminal may deliver
// fewer bytes than asked for; a regular file delivers them all up to its end.
size_t os_read(Handle h, void* data, size_t n) {
  if (n == 0) return 0;
  for (;;) {
    ssize_t k = read(posix_fd(h), data, n);
    if (k >= 0) return static_cast<size_t>(k);
    if (errno != EINTR) {
      posix_error_keep();
      return 0;
    }
  }
}

// ---- files -----------------------------------------------------------------

namespace {

// Takes the lock and refuses folders; on failure keeps the reason and
// closes fd. 0 or 1.
int lock_or_close(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    posix_error_keep();
  } else if (S_ISDIR(st.st_mode)) {
    posix_error_keep(EISDIR);
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      posix_error_keep_in_use();
    } else {
      posix_error_keep();
    }
  } else {
    return 0;
  }
  close(fd);
  return 1;
}

// A failed open keeps its reason.
int open_retrying(const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) posix_error_keep();
  return fd;
}

}  // namespace

int os_open(const char* name, int access, Handle* out) {
  *out = kInvalidHandle;
  int flags = access == 1 ? O_WRONLY : access == 2 ? O_RDWR : O_RDONLY;
  int fd = open_retrying(name, flags, 0);
  if (fd < 0 || lock_or_close(fd) != 0) return 1;
  *out = posix_handle(fd);
  return 0;
}

int os_create_new(const char* name, Handle* out) {
  *out = kInvalidHandle;
  // O_EXCL with O_CREAT never follows a link: a link under the name, like
  // any other file there, makes the create fail with EEXIST.
  int fd = open_retrying(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (fd < 0 || lock_or_close(fd) != 0) return 1;
  *out = posix_handle(fd);
  return 0;
}

int os_clear(const char* name) {
  struct stat st;
  if (lstat(name, &st) != 0) {
    if (errno == ENOENT) return 0;
    posix_error_keep();
    return 1;
  }
  if (S_ISDIR(st.st_mode)) {
    posix_error_keep(EISDIR);
    return 1;
  }
  // A regular file is removed only while this process holds its lock: one
  // that another run holds stays as it is. Anything else (a link, which is
  // removed itself and never followed; a pipe or a device node) is only a
  // name here and is never opened.
  int fd = -1;
  if (S_ISREG(st.st_mode)) {
    fd = open_retrying(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) return 1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        posix_error_keep_in_use();
      } else {
        posix_error_keep();
      }
      close(fd);
      return 1;
    }
  }
  // Gone meanwhile is as good as removed.
  const bool removed = unlink(name) == 0 || errno == ENOENT;
  if (!removed) posix_error_keep();
  if (fd >= 0) close(fd);
  return removed ? 0 : 1;
}

int os_create(const char* name, Handle* out) {
  *out = kInvalidHandle;
  if (os_clear(name) != 0) return 1;
  return os_create_new(name, out);
}

int os_open_own(const char* name, Handle* out) {
  *out = kInvalidHandle;
  // O_NONBLOCK: a pipe under the name must not hold the open up; a regular
  // file reads as without it.
  int fd = open_retrying(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) return 1;
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    // A pipe or a device under the name is no file of the run.
    posix_error_keep(known ? EINVAL : errno);
    close(fd);
    return 1;
  }
  if (lock_or_close(fd) != 0) return 1;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *out = posix_handle(fd);
  return 0;
}

int os_name_kind(const char* name) {
  struct stat st;
  if (lstat(name, &st) != 0) return kOsNameNone;
  if (S_ISLNK(st.st_mode)) return kOsNameLink;
  if (S_ISDIR(st.st_mode)) return kOsNameFolder;
  return S_ISREG(st.st_mode) ? kOsNameFile : kOsNameOther;
}

int os_sync(Handle h) {
  int r;
  do {
    r = fsync(posix_fd(h));
  } while (r != 0 && errno == EINTR);
  if (r == 0) return 0;
  posix_error_keep();
  return 1;
}

int os_truncate(Handle h, int64_t size) {
  if (ftruncate(posix_fd(h), static_cast<off_t>(size)) == 0) return 0;
  posix_error_keep();
  return 1;
}

namespace {

// Writes the folder entries of the folder that holds path to the disk, so
// that a rename in it survives a power cut. Stack buffers only.
void folder_sync(const char* path) {
  char folder[4096];
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) {
    folder[0] = '.';
    folder[1] = 0;
  } else {
    size_t n = static_cast<size_t>(slash - path);
    if (n == 0) n = 1;  // the root folder
    if (n >= sizeof folder) return;
    memcpy(folder, path, n);
    folder[n] = 0;
  }
  int fd = open_retrying(folder, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return;
  while (fsync(fd) != 0 && errno == EINTR) {
  }
  close(fd);
}

}  // namespace

int os_replace(const char* from, const char* to) {
  if (rename(from, to) != 0) {
    posix_error_keep();
    return 1;
  }
  folder_sync(to);
  return 0;
}

int os_close(Handle h) {
  int fd = posix_fd(h);
  // After EINTR the descriptor is gone on Linux; retrying could close a
  // descriptor that another thread has opened meanwhile.
  if (close(fd) == 0 || errno == EINTR) return 0;
  posix_error_keep();
  return 1;
}

int os_delete(const char* name) {
  if (unlink(name) == 0) return 0;
  posix_error_keep();
  return 1;
}

namespace {

// Appends the components of path to the path in buf (len bytes so far,
// always starting with '/'), dropping empty and "." components. ".." stays
// as it is: the file system resolves it, so a path through a symbolic link
// names the file that the shell would open ("link/.." is the folder above
// the link's target, not the folder that holds the link). Returns the new
// length, or -1 when buf (cap bytes) is too small.
long join_components(char* buf, long len, long cap, const char* path) {
  const char* p = path;
  while (*p) {
    while (*p == '/') ++p;
    const char* start = p;
    while (*p && *p != '/') ++p;
    long n = p - start;
    if (n == 0 || (n == 1 && start[0] == '.')) continue;
    long need = (len > 1 ? 1 : 0) + n;
    if (len + need + 1 > cap) return -1;
    if (len > 1) buf[len++] = '/';
    memcpy(buf + len, start, static_cast<size_t>(n));
    len += n;
  }
  buf[len] = 0;
  return len;
}

}  // namespace

size_t os_full_path(const char* name, char* dst, size_t cap) {
  if (cap > 0) dst[0] = 0;
  if (name == nullptr || name[0] == 0) return 0;
  // Large enough for any folder name the system gives and a long name; a
  // path that does not fit here is far beyond any caller's capacity.
  char work[8192];
  work[0] = '/';
  work[1] = 0;
  long len = 1;
  if (name[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      posix_error_keep();
      return 0;
    }
    len = join_components(work, len, sizeof work, cwd);
  }
  if (len >= 0) len = join_components(work, len, sizeof work, name);
  if (len < 0) return sizeof work;  // needs more than the work buffer
  size_t n = static_cast<size_t>(len);
  if (n + 1 > cap) return n;
  memcpy(dst, work, n + 1);
  return n;
}

int64_t os_seek(Handle h, int64_t pos) {
  int fd = posix_fd(h);
  off_t r = pos == -1 ? lseek(fd, 0, SEEK_END) : lseek(fd, static_cast<off_t>(pos), SEEK_SET);
  if (r < 0) {
    posix_error_keep();
    return -1;
  }
  return static_cast<int64_t>(r);
}

int64_t os_tell(Handle h) {
  int fd = posix_fd(h);
  off_t r = lseek(fd, 0, SEEK_CUR);
  if (r < 0) {
    posix_error_keep();
    return -1;
  }
  return static_cast<int64_t>(r);
}

bool os_same_file(Handle h, const char* name) {
  struct stat open_file;
  struct stat named;
  if (fstat(posix_fd(h), &open_file) != 0 || !S_ISREG(open_file.st_mode)) return false;
  if (stat(name, &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}
