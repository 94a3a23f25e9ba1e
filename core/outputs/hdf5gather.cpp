#include "core/outputs/hdf5gather.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace varnel {
namespace {

// Bytes gathered before they are written: about a hundred chunks.
constexpr std::size_t kWindow = std::size_t{1} << 18;
// Separate runs of bytes in the window before it is written: HDF5 fills a small block of its
// own beside the chunks that it appends, so that there are mostly two.
constexpr std::size_t kRuns = 64;

// What the file is: sec2's, with the window of bytes not yet written.
struct State {
  int fd = -1;
  haddr_t eoa = 0, eof = 0;  // eof counts the bytes gathered, as if written
  dev_t device = 0;
  ino_t inode = 0;
  haddr_t base = 0;                                       // where the window begins in the file
  std::vector<unsigned char> window;                      // kWindow bytes
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // written, sorted, apart: [from, to)
};

// HDF5 holds the first member; the state lies beside it.
struct GatherFile {
  H5FD_t pub;
  State* state;
};

State& Of(const H5FD_t* file) {
  return *reinterpret_cast<const GatherFile*>(file)->state;
}

bool WriteAll(int fd, haddr_t addr, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, bytes, size, static_cast<off_t>(addr));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    addr += static_cast<haddr_t>(n);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the runs gathered, in place.
bool Flush(State& s) {
  bool ok = true;
  for (const auto& [from, to] : s.runs)
    ok = ok && WriteAll(s.fd, s.base + from, s.window.data() + from, to - from);
  s.runs.clear();
  return ok;
}

// Marks [from, to) of the window written, merging the runs it meets or touches.
void AddRun(State& s, std::size_t from, std::size_t to) {
  auto& runs = s.runs;
  auto first = std::ranges::lower_bound(runs, from, {}, [](const auto& r) { return r.second; });
  auto last = first;
  while (last != runs.end() && last->first <= to) {
    from = std::min(from, last->first);
    to = std::max(to, last->second);
    ++last;
  }
  first = runs.erase(first, last);
  runs.insert(first, {from, to});
}

H5FD_t* Open(const char* name, unsigned flags, hid_t, haddr_t) {
  int o = (flags & H5F_ACC_RDWR) ? O_RDWR : O_RDONLY;
  if (flags & H5F_ACC_TRUNC) o |= O_TRUNC;
  if (flags & H5F_ACC_CREAT) o |= O_CREAT;
  if (flags & H5F_ACC_EXCL) o |= O_EXCL;
  const int fd = open(name, o | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return nullptr;
  }
  auto* file = new GatherFile{};
  file->state = new State;
  State& s = *file->state;
  s.fd = fd;
  s.eof = static_cast<haddr_t>(st.st_size);
  s.device = st.st_dev;
  s.inode = st.st_ino;
  return &file->pub;
}

herr_t Close(H5FD_t* file) {
  State* s = &Of(file);
  const bool ok = Flush(*s) && close(s->fd) == 0;
  delete s;
  delete reinterpret_cast<GatherFile*>(file);
  return ok ? 0 : -1;
}

int Compare(const H5FD_t* a, const H5FD_t* b) {
  const State &x = Of(a), &y = Of(b);
  if (x.device != y.device) return x.device < y.device ? -1 : 1;
  if (x.inode != y.inode) return x.inode < y.inode ? -1 : 1;
  return 0;
}

// As sec2 says of itself, so that HDF5 places every block where sec2 would.
herr_t Query(const H5FD_t*, unsigned long* flags) {
  if (flags) {
    *flags = H5FD_FEAT_AGGREGATE_METADATA | H5FD_FEAT_ACCUMULATE_METADATA | H5FD_FEAT_DATA_SIEVE |
             H5FD_FEAT_AGGREGATE_SMALLDATA | H5FD_FEAT_POSIX_COMPAT_HANDLE |
             H5FD_FEAT_SUPPORTS_SWMR_IO | H5FD_FEAT_DEFAULT_VFD_COMPATIBLE;
  }
  return 0;
}

haddr_t GetEoa(const H5FD_t* file, H5FD_mem_t) {
  return Of(file).eoa;
}
herr_t SetEoa(H5FD_t* file, H5FD_mem_t, haddr_t addr) {
  Of(file).eoa = addr;
  return 0;
}
haddr_t GetEof(const H5FD_t* file, H5FD_mem_t) {
  return Of(file).eof;
}

herr_t Handle(H5FD_t* file, hid_t, void** handle) {
  if (!handle) return -1;
  *handle = &Of(file).fd;
  return 0;
}

// Reads are rare (HDF5 keeps what it wrote): the window is written first.
herr_t Read(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t addr, size_t size, void* buffer) {
  State& s = Of(file);
  if (!Flush(s)) return -1;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t n = pread(s.fd, bytes, size, static_cast<off_t>(addr));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) {  // past the end of the file: what sec2 reads there
      std::memset(bytes, 0, size);
      break;
    }
    addr += static_cast<haddr_t>(n);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

herr_t Write(H5FD_t* file, H5FD_mem_t, hid_t, haddr_t addr, size_t size, const void* buffer) {
  State& s = Of(file);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  s.eof = std::max(s.eof, addr + size);
  if (size > kWindow / 4) return Flush(s) && WriteAll(s.fd, addr, bytes, size) ? 0 : -1;
  if (addr < s.base || addr + size > s.base + kWindow || s.runs.size() >= kRuns) {
    if (!Flush(s)) return -1;
  }
  if (s.window.empty()) s.window.resize(kWindow);
  if (s.runs.empty()) s.base = addr;
  const auto from = static_cast<std::size_t>(addr - s.base);
  std::memcpy(s.window.data() + from, bytes, size);
  AddRun(s, from, from + size);
  return 0;
}

herr_t FlushFile(H5FD_t* file, hid_t, hbool_t) {
  return Flush(Of(file)) ? 0 : -1;
}

// As sec2: the file ends where HDF5's addresses end.
herr_t Truncate(H5FD_t* file, hid_t, hbool_t) {
  State& s = Of(file);
  if (!Flush(s)) return -1;
  if (s.eoa != s.eof) {
    if (ftruncate(s.fd, static_cast<off_t>(s.eoa)) != 0) return -1;
    s.eof = s.eoa;
  }
  return 0;
}

const H5FD_class_t kGather = {
    "varnel_gather",
    (haddr_t{1} << 63) - 1,
    H5F_CLOSE_WEAK,
    nullptr,  // terminate
    nullptr,  // sb_size
    nullptr,  // sb_encode
    nullptr,  // sb_decode
    0,        // fapl_size
    nullptr,  // fapl_get
    nullptr,  // fapl_copy
    nullptr,  // fapl_free
    0,        // dxpl_size
    nullptr,  // dxpl_copy
    nullptr,  // dxpl_free
    Open,
    Close,
    Compare,
    Query,
    nullptr,  // get_type_map
    nullptr,  // alloc
    nullptr,  // free
    GetEoa,
    SetEoa,
    GetEof,
    Handle,
    Read,
    Write,
    FlushFile,
    Truncate,
    nullptr,  // lock
    nullptr,  // unlock
    H5FD_FLMAP_DICHOTOMY,
};

}  // namespace

hid_t GatheringFileAccess() {
  static const hid_t driver = H5FDregister(&kGather);
  if (driver < 0) return -1;
  const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
  if (access < 0) return -1;
  if (H5Pset_driver(access, driver, nullptr) < 0) {
    H5Pclose(access);
    return -1;
  }
  return access;
}

}  // namespace varnel
