/*
 * Carries out the engine's file work through POSIX calls: positioned reads and writes, byte-range
 * locks, read-only mappings and directory look-ups. FileSystem::Default hands out one shared
 * PosixFileSystem; its Open yields a PosixFile that owns its descriptor, and Map on that file
 * yields a PosixView that owns its mapping. Failures with no ordinary answer become dbf::Error
 * with the path and the system's reason, while a busy lock, a missing sibling or a file that
 * cannot be mapped comes back as a plain result.
 */
#include "platform/dbf/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dbf/Engine.h"

namespace dbf {

namespace {

// Reads errno, so it has to be called straight after the system call that failed, before anything
// else can overwrite it.
[[noreturn]] void Fail(const std::string& path, const char* what) {
  throw Error(path + ": " + what + ": " + std::strerror(errno));
}

class PosixView : public FileView {
 public:
  PosixView(void* base, std::size_t length) : base_(base), length_(length) {}
  // The mapping does not depend on the descriptor, so a view stays readable after the PosixFile
  // that made it is closed.
  ~PosixView() override { munmap(base_, length_); }
  const std::uint8_t* data() const override { return static_cast<const std::uint8_t*>(base_); }
  std::size_t size() const override { return length_; }
  void WillRead(std::size_t offset, std::size_t length) const override {
    constexpr int kPopulateRead = 22;  // MADV_POPULATE_READ, where the headers lack it
    std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // madvise wants a start on a page boundary, so the start is rounded down: with 4096-byte
    // pages, offset 5000 and length 100 give the range 4096 to 5100.
    std::size_t from = offset / page * page;
    if (from >= length_) return;
    std::size_t to = std::min(offset + length, length_);
    ::madvise(static_cast<char*>(base_) + from, to - from, kPopulateRead);
  }

 private:
  void* base_;
  std::size_t length_;
};

class PosixFile : public File {
 public:
  PosixFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }

  const std::string& path() const override { return path_; }

  std::string Identity() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return path_;
    // Device and inode are also equal for hard links to one file. IdentityOf must build the same
    // text, or a look-up by path would not match an open handle.
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }

  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t r =
          ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(path_, "cannot read");
      }
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return done;
  }

  void WriteAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done,
                           static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(path_, "cannot write");
      }
      done += static_cast<std::size_t>(r);
    }
  }

  std::uint64_t Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) Fail(path_, "cannot read the file size");
    return static_cast<std::uint64_t>(st.st_size);
  }

  void Truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail(path_, "cannot truncate");
  }

  void Sync() override {
    if (::fdatasync(fd_) != 0) Fail(path_, "cannot sync");
  }

  // Open-file-description locks: they belong to this handle, not to the process, so two
  // handles of one process exclude each other and closing one never drops the other's.
  bool TryLock(std::uint64_t offset, std::uint64_t length, bool exclusive) override {
    struct flock fl;
    // Open-file-description locks require l_pid to be 0, which this clearing sees to.
    std::memset(&fl, 0, sizeof fl);
    // A write lock needs a descriptor open for writing; on a FileMode::Read handle the exclusive
    // request raises an error instead of returning false.
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) return false;
      Fail(path_, "cannot lock");
    }
    return true;
  }

  void Unlock(std::uint64_t offset, std::uint64_t length) override {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      Fail(path_, "cannot unlock");
    }
  }

  std::unique_ptr<FileView> Map(std::size_t length) override {
    if (length == 0) return nullptr;
    // Touching mapped pages wholly past the end of the file raises SIGBUS, hence the demand that
    // length not exceed the file's size.
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return nullptr;  // the caller reads instead
    return std::make_unique<PosixView>(p, length);
  }

 private:
  std::string path_;
  int fd_;
};

std::string Lower(std::string s) {
  // Only ASCII letters change, so the result does not depend on the locale, and bytes from 0x80 up
  // stay as they are.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, FileMode mode) override {
    // O_CLOEXEC keeps the descriptor out of programs started later, which would otherwise hold the
    // open file, and its locks, past our close.
    int flags = O_CLOEXEC;
    switch (mode) {
      case FileMode::Read:
        flags |= O_RDONLY;
        break;
      case FileMode::ReadWrite:
        flags |= O_RDWR;
        break;
      case FileMode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Fail(path, mode == FileMode::CreateNew ? "cannot create" : "cannot open");
    struct stat st;
    // open also succeeds on things such as devices, or a directory opened for reading, so the kind
    // of file is checked on the descriptor itself.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw Error(path + ": not a regular file");
    }
    return std::make_unique<PosixFile>(path, fd);
  }

  bool Exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  std::optional<std::string> IdentityOf(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }

  std::optional<std::string> FindSibling(const std::string& path,
                                         const std::string& name) override {
    // For data/a.dbf the directory is data and the prefix data/; for a bare a.dbf they are . and
    // nothing. A file in the root leaves dir empty, hence the / passed to opendir.
    std::string::size_type slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The exact spelling first: it is the common case and needs no directory listing.
    if (Exists(prefix + name)) return prefix + name;
    DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return std::nullopt;
    std::string want = Lower(name);
    std::optional<std::string> found;
    while (struct dirent* e = ::readdir(d)) {
      if (Lower(e->d_name) == want) {
        found = prefix + e->d_name;
        break;
      }
    }
    ::closedir(d);
    return found;
  }

  void Remove(const std::string& path) override {
    // A file already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) Fail(path, "cannot remove");
  }

  void Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) Fail(from, "cannot rename");
  }
};

}  // namespace

FileSystem& FileSystem::Default() {
  // Built on first use and shared by all callers; it holds no state of its own.
  static PosixFileSystem fs;
  return fs;
}

}  // namespace dbf
