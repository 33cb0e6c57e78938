// Files and raw I/O on Windows: CreateFileA with share mode 0 (a file in use
// by another handle or process fails to open or create), ReadFile,
// WriteFile, SetFilePointerEx, CloseHandle, DeleteFileA, GetFullPathNameA;
// for the run's own files CREATE_NEW without following reparse points,
// MoveFileExA to put a file in place and FlushFileBuffers;
// the standard handles (GetStdHandle, a missing one replaced by "NUL") and
// their types (GetFileType).
//
// A Handle is the system's HANDLE as an integer: null is "no file" and
// INVALID_HANDLE_VALUE is kInvalidHandle, as the interface wants.
#include <windows.h>

#include <cstring>

#include "platform/os.h"
#include "platform/stored_text.h"
#include "platform/win32/backend.h"

namespace {

HANDLE sys(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle ours(HANDLE h) { return reinterpret_cast<Handle>(h); }

// The largest count one ReadFile or WriteFile call takes here.
constexpr size_t kChunkMax = 1u << 30;

}  // namespace

// ---- standard handles ---------------------------------------------------------

namespace {

bool std_missing[3];

// A standard handle that the process was started without (GetStdHandle
// gives null or the invalid value) is replaced by a handle on "NUL", once,
// before anything else asks for the standard handles: reads find the end at
// once, writes go nowhere, and no handle of the run is ever taken for one.
bool replace_missing_std_handles() {
  const DWORD ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    HANDLE h = GetStdHandle(ids[i]);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    std_missing[i] = true;
    HANDLE nul = CreateFileA(text_unmask(TXT("NUL")), i == 0 ? GENERIC_READ : GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    if (nul != INVALID_HANDLE_VALUE) SetStdHandle(ids[i], nul);
  }
  return true;
}

}  // namespace

Handle os_std_handle(OsStdHandle which) {
  static const bool replaced = replace_missing_std_handles();
  (void)replaced;
  DWORD id = which == kOsStdIn ? STD_INPUT_HANDLE
             : which == kOsStdOut ? STD_OUTPUT_HANDLE
                                  : STD_ERROR_HANDLE;
  HANDLE h = GetStdHandle(id);
  // Only when even "NUL" could not be opened: no file at all.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return kNoHandle;
  return ours(h);
}

bool win32_std_handle_missing(OsStdHandle which) {
  os_std_handle(which);
  return std_missing[which];
}

// The system's file types are the interface's: unknown 0, disk 1, char 2,
// pipe 3.
int os_file_type(Handle h) {
  if (h == kNoHandle || h == kInvalidHandle) return kOsFileUnknown;
  switch (GetFileType(sys(h))) {
    case FILE_TYPE_DISK: return kOsFileDisk;
    case FILE_TYPE_CHAR: return kOsFileChar;
    case FILE_TYPE_PIPE: return kOsFilePipe;
    default: return kOsFileUnknown;
  }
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
    size_t want = n - done < kChunkMax ? n - done : kChunkMax;
    DWORD k = 0;
    if (!WriteFile(sys(h), p + done, static_cast<DWORD>(want), &k, nullptr) || k == 0) {
      const DWORD error = GetLastError();
      write_broken_pipe = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA;
      break;
    }
    done += k;
  }
  return done;
}

bool os_write_broken_pipe() { return write_broken_pipe;
}

// One ReadFile: a pipe or the console may deliver fewer bytes than asked
// for; a disk file delivers them all up to its end. A pipe whose writer has
// gone reads as the end of the file.
size_t os_read(Handle h, void* data, size_t n) {
  if (n == 0) return 0;
  DWORD want = static_cast<DWORD>(n < kChunkMax ? n : kChunkMax);
  DWORD k = 0;
  if (!ReadFile(sys(h), data, want, &k, nullptr)) return 0;
  return k;
}

// ---- files -----------------------------------------------------------------

int os_open(const char* name, int access, Handle* out) {
  *out = kInvalidHandle;
  DWORD mode = access == 1 ? GENERIC_WRITE
               : access == 2 ? GENERIC_READ | GENERIC_WRITE
                             : GENERIC_READ;
  // Share mode 0: no other handle may use the file while this one is open.
  // A folder cannot be opened this way (it needs backup semantics).
  HANDLE h = CreateFileA(name, mode, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  *out = ours(h);
  return 0;
}

namespace {

// True when the name is a link or another reparse point: it is never
// followed.
bool is_reparse_point(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

// CREATE_NEW fails on any name that exists, a link included; the reparse
// flag keeps the system from following one even so.
int os_create_new(const char* name, Handle* out) {
  *out = kInvalidHandle;
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  *out = ours(h);
  return 0;
}

// A file that another handle holds (share mode 0) cannot be deleted: the
// sharing violation is the reason. A link is removed itself: DeleteFileA and
// RemoveDirectoryA act on the link, not on what it points to.
int os_clear(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Nothing there (a missing folder fails the create that follows).
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : 1;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (is_reparse_point(attributes)) return RemoveDirectoryA(name) ? 0 : 1;
    SetLastError(ERROR_ACCESS_DENIED);  // as CreateFileA says of a folder
    return 1;
  }
  if (DeleteFileA(name)) return 0;
  return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : 1;
}

int os_create(const char* name, Handle* out) {
  *out = kInvalidHandle;
  if (os_clear(name) != 0) return 1;
  return os_create_new(name, out);
}

int os_open_own(const char* name, Handle* out) {
  *out = kInvalidHandle;
  const DWORD attributes = GetFileAttributesA(name);
  if (is_reparse_point(attributes) || (attributes != INVALID_FILE_ATTRIBUTES &&
                                       (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return 1;
  }
  HANDLE h = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return 1;
  }
  *out = ours(h);
  return 0;
}

int os_name_kind(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return kOsNameNone;
  if (is_reparse_point(attributes)) return kOsNameLink;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kOsNameFolder : kOsNameFile;
}

// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
int os_replace(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : 1;
}

int os_sync(Handle h) { return FlushFileBuffers(sys(h)) ? 0 : 1; }

int os_truncate(Handle h, int64_t size) {
  LARGE_INTEGER zero, at, to;
  zero.QuadPart = 0;
  to.QuadPart = size;
  if (!SetFilePointerEx(sys(h), zero, &at, FILE_CURRENT)) return 1;
  const bool cut = SetFilePointerEx(sys(h), to, nullptr, FILE_BEGIN) && SetEndOfFile(sys(h));
  const DWORD error = GetLastError();
  SetFilePointerEx(sys(h), at, nullptr, FILE_BEGIN);
  if (cut) return 0;
  SetLastError(error);
  return 1;
}

int os_close(Handle h) { return CloseHandle(sys(h)) ? 0 : 1; }

int os_delete(const char* name) { return DeleteFileA(name) ? 0 : 1; }

// GetFullPathNameA folds "." and ".." and needs no existing file. It returns
// the length without the NUL when the path fits, else the size it needs
// with the NUL.
size_t os_full_path(const char* name, char* dst, size_t cap) {
  if (cap > 0) dst[0] = 0;
  if (name == nullptr || name[0] == 0) return 0;
  char work[8192];
  DWORD r = GetFullPathNameA(name, sizeof work, work, nullptr);
  if (r == 0) return 0;
  if (r >= sizeof work) return r - 1;  // its length, beyond the work buffer
  size_t n = r;
  if (n + 1 > cap) return n;
  memcpy(dst, work, n + 1);
  return n;
}

int64_t os_seek(Handle h, int64_t pos) {
  LARGE_INTEGER to;
  LARGE_INTEGER now;
  to.QuadPart = pos == -1 ? 0 : pos;
  if (pos < -1) return -1;
  if (!SetFilePointerEx(sys(h), to, &now, pos == -1 ? FILE_END : FILE_BEGIN)) return -1;
  return now.QuadPart;
}

int64_t os_tell(Handle h) {
  LARGE_INTEGER zero;
  LARGE_INTEGER now;
  zero.QuadPart = 0;
  if (!SetFilePointerEx(sys(h), zero, &now, FILE_CURRENT)) return -1;
  return now.QuadPart;
}

// The volume and the file index identify a file; the name is opened for no
// access at all, which the share mode of the run's own handle allows.
bool os_same_file(Handle h, const char* name) {
  BY_HANDLE_FILE_INFORMATION open_file;
  if (GetFileType(sys(h)) != FILE_TYPE_DISK || !GetFileInformationByHandle(sys(h), &open_file)) {
    return false;
  }
  HANDLE other = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION named;
  const bool same = GetFileInformationByHandle(other, &named) &&
                    open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                    open_file.nFileIndexHigh == named.nFileIndexHigh &&
                    open_file.nFileIndexLow == named.nFileIndexLow;
  CloseHandle(other);
  return same;
}
