/*
 * Plays a disk in memory and can break it in two ways. Each path leads to a shared node with the
 * file's bytes and locks, and the handles open on it work on that node, so they see each other's
 * writes at once. WriteAt also logs what it wrote until Sync, and AfterPowerCut replays part of
 * that log over the last synced bytes. StopAfterWrites instead arms a torn write, after which
 * writes, syncs and renames raise SimulatedCrash until it is called again.
 */
#include "platform/dbf/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dbf/Engine.h"

namespace dbf {

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Owned jointly by the path map and the open handles, so removing or replacing a name leaves the
// bytes alive for handles that already have them.
struct Node {
  std::string bytes;
  struct Lock {
    const void* owner;
    std::uint64_t offset, length;
    bool exclusive;
  };
  std::vector<Lock> locks;
  // What the disk holds: the bytes at the last sync, and every write since, in order.
  std::string durable;
  std::vector<std::pair<std::uint64_t, std::string>> unsynced;
};

constexpr std::uint64_t kDiskPage = 4096;

// The address tells nodes apart only while they are alive; a rename keeps it, since the node
// itself does not move.
std::string NodeIdentity(const Node* node) {
  return "memory:" + std::to_string(reinterpret_cast<std::uintptr_t>(node));
}

}  // namespace

// mu guards the map and the contents of the nodes. Handles share ownership of this state, so their
// destructors can still lock it after the file system object is gone; WriteAt, Truncate and Sync
// need that object itself.
struct MemoryFileSystem::State {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Node>> files;
};

class MemoryFile : public File {
 public:
  MemoryFile(MemoryFileSystem& fs, std::string path, std::shared_ptr<Node> node, bool writable)
      : fs_(fs),
        state_(fs.state_),
        path_(std::move(path)),
        node_(std::move(node)),
        writable_(writable) {}
  // Locks are matched by the handle's address, so they must go before another handle can be
  // created at the same one.
  ~MemoryFile() override {
    std::lock_guard<std::mutex> g(state_->mu);
    auto& l = node_->locks;
    l.erase(std::remove_if(l.begin(), l.end(), [&](auto& k) { return k.owner == this; }), l.end());
  }

  const std::string& path() const override { return path_; }
  std::string Identity() const override { return NodeIdentity(node_.get()); }

  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) override {
    std::lock_guard<std::mutex> g(state_->mu);
    const std::string& b = node_->bytes;
    if (offset >= b.size()) return 0;
    std::size_t got = std::min<std::uint64_t>(n, b.size() - offset);
    std::memcpy(buf, b.data() + offset, got);
    return got;
  }

  void WriteAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (!writable_) throw Error(path_ + ": cannot write: the file is open for reading");
    std::size_t len = n;
    bool crash = false;
    if (fs_.crashed_) throw SimulatedCrash();
    // With 5 writes done and stopAt_ at 7, two more succeed and the next is torn: of 7 bytes it
    // stores 3, and of a single byte none.
    if (fs_.stopAt_ >= 0 && fs_.writes_ >= fs_.stopAt_) {
      len = n / 2;  // a torn write
      crash = true;
      fs_.crashed_ = true;
    }
    {
      std::lock_guard<std::mutex> g(state_->mu);
      std::string& b = node_->bytes;
      if (offset + len > b.size()) b.resize(offset + len, '\0');
      std::memcpy(b.data() + offset, buf, len);
      // An empty write is not logged: at offset 5 it would still count as touching page 0.
      if (len)
        node_->unsynced.emplace_back(offset, std::string(static_cast<const char*>(buf), len));
    }
    if (crash) throw SimulatedCrash();
    ++fs_.writes_;
  }

  std::uint64_t Size() override {
    std::lock_guard<std::mutex> g(state_->mu);
    return node_->bytes.size();
  }

  void Truncate(std::uint64_t size) override {
    if (fs_.crashed_) throw SimulatedCrash();
    std::lock_guard<std::mutex> g(state_->mu);
    node_->bytes.resize(size);
  }

  void Sync() override {
    if (fs_.crashed_) throw SimulatedCrash();
    std::lock_guard<std::mutex> g(state_->mu);
    node_->durable = node_->bytes;
    node_->unsynced.clear();
  }

  // Never waits. Ranges are half-open, so 0 to 10 and 10 to 20 do not clash, and shared locks may
  // overlap. The handle's own locks are passed over, which lets it turn a shared lock into an
  // exclusive one.
  bool TryLock(std::uint64_t offset, std::uint64_t length, bool exclusive) override {
    std::lock_guard<std::mutex> g(state_->mu);
    auto& l = node_->locks;
    for (const auto& k : l) {
      if (k.owner == this) continue;
      bool overlap = k.offset < offset + length && offset < k.offset + k.length;
      if (overlap && (exclusive || k.exclusive)) return false;
    }
    // Like the real locks, a new lock replaces what this handle held on the range.
    RemoveOwn(offset, length);
    l.push_back({this, offset, length, exclusive});
    return true;
  }

  void Unlock(std::uint64_t offset, std::uint64_t length) override {
    std::lock_guard<std::mutex> g(state_->mu);
    RemoveOwn(offset, length);
  }

 private:
  // The caller must hold mu, which cannot be locked twice. Only a lock with the very same offset
  // and length goes: removing 0 to 5 leaves a lock on 0 to 10 in place.
  void RemoveOwn(std::uint64_t offset, std::uint64_t length) {
    auto& l = node_->locks;
    l.erase(std::remove_if(l.begin(), l.end(),
                           [&](auto& k) {
                             return k.owner == this && k.offset == offset && k.length == length;
                           }),
            l.end());
  }

  MemoryFileSystem& fs_;
  std::shared_ptr<MemoryFileSystem::State> state_;
  std::string path_;
  std::shared_ptr<Node> node_;
  bool writable_;
};

MemoryFileSystem::MemoryFileSystem() : state_(std::make_shared<State>()) {}
MemoryFileSystem::~MemoryFileSystem() = default;

std::unique_ptr<File> MemoryFileSystem::Open(const std::string& path, FileMode mode) {
  std::shared_ptr<Node> node;
  {
    std::lock_guard<std::mutex> g(state_->mu);
    auto it = state_->files.find(path);
    if (mode == FileMode::CreateNew) {
      if (it != state_->files.end()) throw Error(path + ": cannot create: the file exists");
      if (crashed_) throw SimulatedCrash();
      node = std::make_shared<Node>();
      state_->files[path] = node;
    } else {
      if (it == state_->files.end()) throw Error(path + ": cannot open: no such file");
      node = it->second;
    }
  }
  return std::make_unique<MemoryFile>(*this, path, node, mode != FileMode::Read);
}

bool MemoryFileSystem::Exists(const std::string& path) {
  std::lock_guard<std::mutex> g(state_->mu);
  return state_->files.count(path) != 0;
}

// Only the name is matched without regard to case; the directory must match exactly. From
// "db/a.dbf", the name "a.mdx" finds "db/A.MDX" but not "DB/a.mdx". The stored spelling is
// returned.
std::optional<std::string> MemoryFileSystem::FindSibling(const std::string& path,
                                                         const std::string& name) {
  std::string::size_type slash = path.rfind('/');
  std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string want = Lower(prefix + name);
  std::lock_guard<std::mutex> g(state_->mu);
  for (const auto& [p, n] : state_->files)
    if (Lower(p) == want && p.compare(0, prefix.size(), prefix) == 0) return p;
  return std::nullopt;
}

// Removing a path that is not there does nothing; the table relies on this when it clears a
// temporary name before creating it.
void MemoryFileSystem::Remove(const std::string& path) {
  if (crashed_) throw SimulatedCrash();
  std::lock_guard<std::mutex> g(state_->mu);
  state_->files.erase(path);
}

// A file already at the target is replaced, but handles open on it stay with the old node.
// IdentityOf then differs from their Identity.
void MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  if (crashed_) throw SimulatedCrash();
  std::lock_guard<std::mutex> g(state_->mu);
  auto it = state_->files.find(from);
  if (it == state_->files.end()) throw Error(from + ": cannot rename: no such file");
  state_->files[to] = it->second;
  state_->files.erase(it);
}

std::optional<std::string> MemoryFileSystem::IdentityOf(const std::string& path) {
  std::lock_guard<std::mutex> g(state_->mu);
  auto it = state_->files.find(path);
  if (it == state_->files.end()) return std::nullopt;
  return NodeIdentity(it->second.get());
}

// Installs a new node whose bytes count as synced; it neither counts as a write nor minds a crash.
void MemoryFileSystem::Put(const std::string& path, std::string bytes) {
  std::lock_guard<std::mutex> g(state_->mu);
  auto node = std::make_shared<Node>();
  node->bytes = std::move(bytes);
  node->durable = node->bytes;
  state_->files[path] = node;
}

std::vector<MemoryFileSystem::DirtyPage> MemoryFileSystem::DirtyPages() const {
  std::lock_guard<std::mutex> g(state_->mu);
  std::vector<DirtyPage> out;
  for (const auto& [path, node] : state_->files) {
    std::map<std::uint64_t, std::size_t> pages;
    for (const auto& [offset, bytes] : node->unsynced)
      for (std::uint64_t p = offset / kDiskPage; p * kDiskPage < offset + bytes.size(); ++p)
        ++pages[p];
    for (const auto& [page, writes] : pages) out.push_back({path, page, writes});
  }
  return out;
}

// reached runs with mu held, so it must not call back into this object; take DirtyPages
// beforehand. It is asked once per dirty page: if it answers 2 for a page with three writes, the
// first two are replayed and the third is dropped.
std::map<std::string, std::string> MemoryFileSystem::AfterPowerCut(
    const std::function<std::size_t(const DirtyPage&)>& reached) const {
  std::map<std::string, std::string> out;
  std::lock_guard<std::mutex> g(state_->mu);
  for (const auto& [path, node] : state_->files) {
    std::string disk = node->durable;
    std::map<std::uint64_t, std::size_t> seen, keep;
    for (const auto& [offset, bytes] : node->unsynced) {
      for (std::uint64_t p = offset / kDiskPage; p * kDiskPage < offset + bytes.size(); ++p) {
        if (!keep.count(p)) keep[p] = reached({path, p, 0});
        if (seen[p]++ >= keep[p]) continue;  // this write had not reached the page's copy
        // A write is cut at page borders: 10 bytes at offset 4090 give 6 to page 0 and 4 to page
        // 1, each kept or lost separately.
        std::uint64_t from = std::max(offset, p * kDiskPage);
        std::uint64_t to = std::min(offset + bytes.size(), (p + 1) * kDiskPage);
        if (disk.size() < to) disk.resize(to, '\0');
        std::memcpy(disk.data() + from, bytes.data() + (from - offset), to - from);
      }
    }
    out[path] = std::move(disk);
  }
  return out;
}

// A missing file and an empty one both give an empty string; Exists tells them apart.
std::string MemoryFileSystem::Get(const std::string& path) const {
  std::lock_guard<std::mutex> g(state_->mu);
  auto it = state_->files.find(path);
  return it == state_->files.end() ? std::string() : it->second->bytes;
}

std::map<std::string, std::string> MemoryFileSystem::Snapshot() const {
  std::lock_guard<std::mutex> g(state_->mu);
  std::map<std::string, std::string> out;
  for (const auto& [p, n] : state_->files) out[p] = n->bytes;
  return out;
}

// The count starts from the writes already done, so 0 tears the very next one. Any call also ends
// a crash, and handles opened before it work again.
void MemoryFileSystem::StopAfterWrites(long writes) {
  stopAt_ = writes < 0 ? -1 : writes_ + writes;
  crashed_ = false;
}

}  // namespace dbf
