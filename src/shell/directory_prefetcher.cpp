#include "shell/directory_prefetcher.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace tallyscope::shell {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDirectoryFlags =
    O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

// A read this long is looked at: did it wait on the medium, or on the
// processor?
constexpr auto kLongRead = std::chrono::milliseconds(2);
// The scan waited this long for a read that waited on the medium: more
// workers.
constexpr auto kLongWait = std::chrono::milliseconds(1);
constexpr auto kBetweenGrowths = std::chrono::milliseconds(10);
// The scan has not waited for this long: fewer workers.
constexpr auto kShrinkAfter = std::chrono::milliseconds(500);
// The stat pass of a folder is shared out from this many items: on a slow
// medium in small chunks (each item is a round trip), on a fast one only for
// very large folders, in large chunks.
constexpr size_t kSplitSlowFrom = 64;
constexpr size_t kSlowChunk = 16;
constexpr size_t kSplitFastFrom = 8192;
constexpr size_t kFastChunk = 2048;

using Key = std::vector<uint32_t>;
enum class State { Pending, Reading, Done };

// Voluntary context switches of the calling thread: it blocked (on the
// medium, for a worker between two looks at the work queue).
long VoluntarySwitches() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return usage.ru_nvcsw;
}

}  // namespace

// An open directory whose children are still to be opened.
struct Directory {
  Directory(int fd, std::atomic<int>& held) : fd(fd), held(held) { ++held; }
  ~Directory() {
    ::close(fd);
    --held;
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  int fd;
  std::atomic<int>& held;
};

struct Task {
  Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (fd >= 0) {
      ::close(fd);
      --*handedOpen;
    }
  }
  Key key;
  // The directory listed, for the scan to take over: its own open would be
  // one more round trip on a slow medium, one more path lookup on any.
  int fd = -1;
  bool fdAsIs = false;  // opened on a slow medium: taken over unchecked
  std::atomic<int>* handedOpen = nullptr;
  State state = State::Pending;
  int error = 0;
  FileIdentity identity;  // of the directory listed
  Listing listing;
  std::shared_ptr<const Directory> parent;  // nullptr: opened by its path
  std::string name;                         // in the parent
};

// One folder's stat pass, shared out in chunks. The reader waits for every
// helper before it lets the listing go.
struct StatJob {
  int fd;
  Listing* listing;
  PendingStats* pending;
  size_t count;
  size_t chunk;
  std::atomic<size_t> next{0};
  int helpers = 0;  // under the mutex
};

struct DirectoryPrefetcher::Shared {
  Shared(std::function<bool(uint64_t)> enters, std::vector<FileIdentity> leftOut, Options options)
      : enters(std::move(enters)), leftOut(std::move(leftOut)), options(std::move(options)) {}
  ~Shared() {
    tasks.clear();
    if (rootFd >= 0) ::close(rootFd);
  }

  // Fixed before the first worker starts.
  std::function<bool(uint64_t)> enters;
  std::vector<FileIdentity> leftOut;
  Options options;
  int rootFd = -1;
  size_t lowWater = 0;  // workers wake again below this many items ahead

  std::atomic<bool> stopping{false};
  std::atomic<int> heldDirectories{0};
  std::atomic<int> handedOpen{0};  // directories kept in tasks for the scan
  int maxHanded = kMaxHeldDirectories;
  std::atomic<size_t> itemsAhead{0};

  std::mutex mutex;
  std::condition_variable workToDo;     // workers wait here
  std::condition_variable taskDone;     // the scan waits here for a folder being read
  std::condition_variable statDone;     // a reader waits here for its helpers
  std::condition_variable workerEnded;  // the destructor waits here
  std::condition_variable budgetRoom;   // readers past the limit wait here
  int readersPaused = 0;
  std::atomic<size_t> peakItemsAhead{0};
  bool scanWaiting = false;
  bool budgetFull = false;  // a worker stopped for the limit of items ahead
  int workersWaiting = 0;
  int running = 0;
  std::atomic<int> target{0};  // changed under the mutex
  int peak = 0;
  unsigned scanReads = 0;  // the scan's thread only
  std::vector<char> ended;  // by worker number
  // The last long read waited on the medium: the medium is slow.
  std::atomic<bool> slowMedium{false};  // changed under the mutex
  Clock::time_point lastGrowth{};
  Clock::time_point lastWait{};
  std::unordered_map<std::string, Task> tasks;  // by path
  std::map<Key, std::string> order;             // every task, by key
  std::map<Key, std::string> pending;           // tasks not yet begun
  std::list<std::shared_ptr<StatJob>> statJobs;
  // On a slow medium, the archives of the folders read, opened for the scan.
  ArchivesAhead archives{0};
  std::vector<Listing> spareListings;
  size_t spareBytes = 0;  // what they hold

  bool HasFolderWork() const { return !pending.empty() && itemsAhead.load() < options.maxItemsAhead; }
  // An archive to open comes before the first folder to read: the scan
  // needs them in key order.
  bool ArchiveFirst() const {
    Key first;
    return archives.FirstQueued(first) && (pending.empty() || first < pending.begin()->first);
  }
  void Work(int number);
  // Reads the task's folder (lock not held) and queues its sub-directories.
  // `reads`: the reading thread's count of reads (it looks at how long some
  // of them took).
  void Read(std::unique_lock<std::mutex>& lock, const std::string& path, Task& task,
            unsigned* reads);
  void StatAll(std::unique_lock<std::mutex>& lock, int fd, Listing& listing, PendingStats& pending);
  // The directory a worker listed, for the scan: `fd` itself when the
  // worker keeps no use for it, a copy when its children are still to be
  // opened through it; -1 past the limit of directories handed over.
  int HandOver(int fd, int error, bool keptForChildren);
  // Listings go round, from the workers to the scan and back (under the
  // mutex): their memory is taken once, not per folder by one thread and
  // given back by another.
  Listing TakeSpareListing();
  void KeepSpareListing(Listing& listing);
  void Help(std::unique_lock<std::mutex>& lock, const std::shared_ptr<StatJob>& job);
  void DropBefore(const Key& key);
  // Past the limit of items ahead, a reader waits between two buffers of
  // names until the scan has taken some, unless its folder is the scan's
  // next.
  void WaitForRoom(const Key& key);
};

void DirectoryPrefetcher::Shared::WaitForRoom(const Key& key) {
  std::unique_lock<std::mutex> lock(mutex);
  ++readersPaused;
  budgetRoom.wait(lock, [&] {
    return stopping.load() || itemsAhead.load() < options.maxItemsAhead || order.empty() ||
           !(order.begin()->first < key);
  });
  --readersPaused;
}

void DirectoryPrefetcher::Shared::Work(int number) {
  std::unique_lock<std::mutex> lock(mutex);
  unsigned reads = 0;
  while (!stopping.load() && running <= target) {
    if (!statJobs.empty()) {
      Help(lock, statJobs.front());
      continue;
    }
    const bool archiveWork = archives.HasWork();
    if (HasFolderWork() && !(archiveWork && ArchiveFirst())) {
      const auto first = pending.begin();
      const std::string path = first->second;
      pending.erase(first);
      Read(lock, path, tasks.at(path), &reads);
      continue;
    }
    if (archiveWork) {
      lock.unlock();
      archives.OpenNext(stopping);
      lock.lock();
      // Told to stop meanwhile: the wake-up may have come and gone.
      continue;
    }
    if (!pending.empty()) budgetFull = true;
    ++workersWaiting;
    workToDo.wait(lock);
    --workersWaiting;
  }
  --running;
  ended[size_t(number)] = 1;
  workerEnded.notify_all();
}

void DirectoryPrefetcher::Shared::Help(std::unique_lock<std::mutex>& lock,
                                       const std::shared_ptr<StatJob>& taken) {
  const std::shared_ptr<StatJob> job = taken;
  ++job->helpers;
  if (job->next.load() >= job->count) statJobs.remove(job);
  lock.unlock();
  for (size_t begin; (begin = job->next.fetch_add(job->chunk)) < job->count;) {
    StatRange(job->fd, *job->listing, *job->pending, leftOut, begin,
              std::min(begin + job->chunk, job->count), &stopping);
  }
  lock.lock();
  statJobs.remove(job);
  if (--job->helpers == 0) statDone.notify_all();
}

void DirectoryPrefetcher::Shared::StatAll(std::unique_lock<std::mutex>& lock, int fd,
                                          Listing& listing, PendingStats& stats) {
  const size_t count = listing.Count();
  const bool slow = slowMedium;  // a glance; no harm if it just changed
  const bool split = count >= (slow ? kSplitSlowFrom : kSplitFastFrom) && target > 1;
  if (!split) {
    StatRange(fd, listing, stats, leftOut, 0, count, &stopping);
    return;
  }
  auto job = std::make_shared<StatJob>();
  job->fd = fd;
  job->listing = &listing;
  job->pending = &stats;
  job->count = count;
  job->chunk = slow ? kSlowChunk : std::max(kFastChunk, count / 16);
  lock.lock();
  statJobs.push_back(job);
  const size_t chunks = (count + job->chunk - 1) / job->chunk;
  if (workersWaiting > 0) {
    if (size_t(workersWaiting) + 1 < chunks) {
      workToDo.notify_all();
    } else {
      for (size_t i = 1; i < chunks; ++i) workToDo.notify_one();
    }
  }
  Help(lock, job);
  statDone.wait(lock, [&] { return job->helpers == 0; });
  lock.unlock();
}

void DirectoryPrefetcher::Shared::Read(std::unique_lock<std::mutex>& lock, const std::string& path,
                                       Task& task, unsigned* reads) {
  task.state = State::Reading;
  const Key key = task.key;
  const std::shared_ptr<const Directory> parent = std::move(task.parent);
  const std::string name = std::move(task.name);
  Listing listing = TakeSpareListing();
  lock.unlock();
  // Every read is looked at on a slow medium, one in eight elsewhere (a
  // system call each).
  const bool sample = slowMedium || (*reads)++ % 8 == 0;
  const Clock::time_point began = sample ? Clock::now() : Clock::time_point{};
  const long switchesBefore = sample ? VoluntarySwitches() : -1;
  if (options.beforeOpening) options.beforeOpening(path);
  // Relative to the parent and without following a link, as the scan opens
  // it: a folder that became a link since its parent was listed fails here.
  int fd = -1;
  if (parent != nullptr) {
    fd = ::openat(parent->fd, name.c_str(), kDirectoryFlags);
  } else if (!key.empty()) {
    fd = OpenPathWithoutLinks(path);
  } else if (rootFd >= 0) {
    fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  } else {
    errno = ENOENT;
  }
  int error = fd < 0 ? errno : 0;
  FileIdentity identity;
  size_t counted = 0;
  if (fd >= 0) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      error = errno;
    } else {
      identity = {uint64_t(info.st_dev), uint64_t(info.st_ino)};
      // Kept from folder to folder: its vectors need not grow again.
      thread_local PendingStats stats;
      // Counted as they arrive: the limit holds while many folders are read.
      error = ReadNamesAt(fd, listing, stats, options.inodeOrder, &stopping, [&](size_t added) {
        const size_t now = itemsAhead += added;
        counted += added;
        for (size_t peak = peakItemsAhead.load();
             now > peak && !peakItemsAhead.compare_exchange_weak(peak, now);) {
        }
        if (now >= options.maxItemsAhead) WaitForRoom(key);
      });
      if (error == 0) {
        StatAll(lock, fd, listing, stats);
        FinishStats(listing, stats);
        if (stopping.load()) error = ECANCELED;
      }
    }
  }
  listing.Sort();
  size_t archivesQueued = 0;
  if (fd >= 0 && error == 0 && slowMedium && options.openArchives) {
    archivesQueued = archives.Queue(key, path, fd, listing);
  }
  if (sample && Clock::now() - began >= kLongRead) {
    // Blocked again and again: the read waited on the medium. A worker merely
    // preempted on a busy machine does not block.
    const bool blocked = VoluntarySwitches() - switchesBefore >= 2;
    std::lock_guard<std::mutex> guard(mutex);
    slowMedium = blocked;
  }
  std::vector<std::pair<Key, std::string>> children;
  std::vector<std::string> childNames;
  if (error == 0 && key.size() < kMaxDepth) {
    for (size_t i = 0; i < listing.Count(); ++i) {
      if (listing.Kind(i) != ItemKind::Directory || listing.IsLink(i)) continue;
      if (!enters(listing.Device(i))) continue;
      std::string childPath = JoinPath(path, listing.Name(i));
      if (childPath.size() > kMaxPathBytes) continue;
      Key childKey = key;
      childKey.push_back(uint32_t(i));
      children.emplace_back(std::move(childKey), std::move(childPath));
      childNames.emplace_back(listing.Name(i));
    }
  }
  // The children are opened through this directory, held open until the
  // last of them is; past the limit they are opened by their paths.
  const bool forChildren =
      fd >= 0 && !children.empty() && heldDirectories.load() < kMaxHeldDirectories;
  const bool asIs = slowMedium;
  const int handed = HandOver(fd, error, forChildren);
  std::shared_ptr<const Directory> directory;
  if (forChildren) {
    directory = std::make_shared<const Directory>(fd, heldDirectories);
  } else if (fd >= 0 && handed != fd) {
    ::close(fd);
  }
  lock.lock();
  // The task may have been dropped meanwhile; it is found again by path.
  const auto found = tasks.find(path);
  if (found == tasks.end() || found->second.key != key) {
    itemsAhead -= counted;
    if (handed >= 0) {
      ::close(handed);
      --handedOpen;
    }
    return;
  }
  Task& done = found->second;
  done.fd = handed;
  done.fdAsIs = asIs;
  done.handedOpen = &handedOpen;
  done.state = State::Done;
  done.error = error;
  done.identity = identity;
  // What was counted while reading, less what was left out.
  itemsAhead += listing.Count();
  itemsAhead -= counted;
  done.listing = std::move(listing);
  for (size_t c = 0; c < children.size(); ++c) {
    auto& [childKey, childPath] = children[c];
    const auto [slot, added] = tasks.try_emplace(childPath);
    if (!added) continue;
    slot->second.key = childKey;
    slot->second.parent = directory;
    slot->second.name = std::move(childNames[c]);
    order.emplace(childKey, childPath);
    pending.emplace(std::move(childKey), std::move(childPath));
  }
  // Wake only who can go on: the scan if it waits, a worker if there is work.
  if (scanWaiting) taskDone.notify_all();
  // One worker per archive, not all of them for a few.
  for (size_t i = 0; i < std::min(archivesQueued, size_t(workersWaiting)); ++i) workToDo.notify_one();
  if (workersWaiting > 0 && !children.empty() && HasFolderWork()) {
    if (children.size() > 1) {
      workToDo.notify_all();
    } else {
      workToDo.notify_one();
    }
  }
}

Listing DirectoryPrefetcher::Shared::TakeSpareListing() {
  if (spareListings.empty()) return Listing();
  Listing listing = std::move(spareListings.back());
  spareListings.pop_back();
  spareBytes -= std::min(spareBytes, listing.HeldBytes());
  return listing;
}

void DirectoryPrefetcher::Shared::KeepSpareListing(Listing& listing) {
  // Workers read in bursts (from the low-water mark to the limit of items
  // ahead) while the scan hands listings back one by one: enough are kept
  // for a burst, within a few megabytes, and the room of a huge folder goes
  // back.
  constexpr size_t kSpareBytes = 4 << 20;
  constexpr size_t kLargestSpare = 16 * 1024;
  const size_t held = listing.HeldBytes();
  if (held == 0 || held > kLargestSpare || spareBytes + held > kSpareBytes) return;
  listing.Clear();
  spareBytes += held;
  spareListings.push_back(std::move(listing));
}

int DirectoryPrefetcher::Shared::HandOver(int fd, int error, bool keptForChildren) {
  if (fd < 0 || error != 0 || handedOpen.load() >= maxHanded) return -1;
  const int handed = keptForChildren ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : fd;
  if (handed >= 0) ++handedOpen;
  return handed;
}

void DirectoryPrefetcher::Shared::DropBefore(const Key& key) {
  while (!order.empty() && order.begin()->first < key) {
    const auto first = order.begin();
    const auto task = tasks.find(first->second);
    if (task != tasks.end()) {
      if (task->second.state == State::Done) itemsAhead -= task->second.listing.Count();
      // A folder being read is no longer anybody's: its reader finds it gone.
      pending.erase(first->first);
      tasks.erase(task);
    }
    order.erase(first);
  }
}

DirectoryPrefetcher::DirectoryPrefetcher(std::string rootPath, int rootFd,
                                         std::function<bool(uint64_t)> enters,
                                         std::vector<FileIdentity> leftOut, int threads,
                                         size_t maxItemsAhead,
                                         std::function<void(const std::string&)> beforeOpening)
    : DirectoryPrefetcher(std::move(rootPath), rootFd, std::move(enters), std::move(leftOut),
                          Options{threads, threads, false, true, maxItemsAhead, nullptr, {},
                                  std::move(beforeOpening)}) {}

DirectoryPrefetcher::DirectoryPrefetcher(std::string rootPath, int rootFd,
                                         std::function<bool(uint64_t)> enters,
                                         std::vector<FileIdentity> leftOut, Options options)
    : shared_(std::make_shared<Shared>(std::move(enters), std::move(leftOut), std::move(options))) {
  Shared& s = *shared_;
  s.options.threads = std::max(1, s.options.threads);
  s.options.maxThreads = std::max(s.options.threads, s.options.maxThreads);
  s.lowWater = s.options.maxItemsAhead / 2;
  // The workers run far ahead of the scan: on a slow medium every folder
  // between them keeps its directory open for the scan, so the process may
  // hold as many as its hard limit allows (the soft one is often 1024).
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    const rlim_t wanted = std::min<rlim_t>(files.rlim_max, 65536);
    if (files.rlim_cur < wanted) {
      struct rlimit raised = files;
      raised.rlim_cur = wanted;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur > 2048) {
      s.maxHanded = int(std::min<rlim_t>(files.rlim_cur / 2, 32768));
    }
  }
  // Archive files opened ahead, beside the directories handed over.
  s.archives.Configure(size_t(std::max(16, s.maxHanded / 2)), s.options.beforeOpening);
  s.rootFd = rootFd >= 0 ? ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0) : OpenPathWithoutLinks(rootPath);
  Task& root = s.tasks[rootPath];
  s.order.emplace(root.key, rootPath);
  s.pending.emplace(root.key, std::move(rootPath));
  s.target = s.options.threads;
  try {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (int i = 0; i < s.target; ++i) {
      s.ended.push_back(0);
      ++s.running;
      threads_.emplace_back([shared = shared_, i] { shared->Work(i); });
    }
    s.peak = s.running;
  } catch (...) {
    // No thread to be had: the workers already started must end before the
    // caller goes on without them.
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      --s.running;
    }
    StopWorkers();
    throw;
  }
}

DirectoryPrefetcher::~DirectoryPrefetcher() { StopWorkers(); }

void DirectoryPrefetcher::StopWorkers() {
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.stopping = true;
  s.workToDo.notify_all();
  s.budgetRoom.notify_all();
  s.statDone.notify_all();
  // A worker between two requests ends at once; one blocked on a medium that
  // no longer answers is left behind.
  s.workerEnded.wait_for(lock, std::chrono::milliseconds(500), [&] { return s.running == 0; });
  for (size_t i = 0; i < threads_.size(); ++i) {
    if (!threads_[i].joinable()) continue;
    if (s.ended[i]) {
      lock.unlock();
      threads_[i].join();
      lock.lock();
    } else {
      threads_[i].detach();
    }
  }
  threads_.clear();
}

void DirectoryPrefetcher::Grow() {
  Shared& s = *shared_;
  // Under the lock. Workers that ended on a shrink are joined first.
  for (size_t i = 0; i < threads_.size(); ++i) {
    if (s.ended[i] && threads_[i].joinable()) threads_[i].join();
  }
  const int wanted = std::min(s.options.maxThreads, s.target * 2);
  s.target = wanted;
  while (s.running < wanted) {
    size_t number = 0;
    while (number < threads_.size() && threads_[number].joinable()) ++number;
    if (number == threads_.size()) {
      threads_.emplace_back();
      s.ended.push_back(0);
    }
    s.ended[number] = 0;
    try {
      threads_[number] = std::thread([shared = shared_, number] { shared->Work(int(number)); });
    } catch (const std::system_error&) {
      s.target = s.running;
      break;
    }
    ++s.running;
  }
  s.peak = std::max(s.peak, s.running);
  s.workToDo.notify_all();
}

size_t DirectoryPrefetcher::PeakItemsAhead() const { return shared_->peakItemsAhead.load(); }

size_t DirectoryPrefetcher::PeakArchivesOpen() const { return shared_->archives.PeakOpen(); }

ArchivesAhead::Taken DirectoryPrefetcher::TakeArchive(const std::string& path, int& fd,
                                                      struct stat& info) {
  return shared_->archives.Take(path, fd, info, shared_->options.abort);
}

int DirectoryPrefetcher::PeakThreads() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->peak;
}

bool DirectoryPrefetcher::Take(const std::string& path, Listing& listing, int& error,
                               FileIdentity& read, int& fd, bool& fdAsIs) {
  fd = -1;
  fdAsIs = false;
  // Deeper folders are never read ahead: no need to hash their long paths.
  if (path.size() > kMaxPathBytes) return false;
  Shared& s = *shared_;
  std::unique_lock<std::mutex> lock(s.mutex);
  const auto found = s.tasks.find(path);
  if (found == s.tasks.end()) return false;
  const Key key = found->second.key;
  s.DropBefore(key);
  s.archives.DropBefore(key);
  // The folder's reader may wait for room: the scan's next folder never does.
  if (s.readersPaused > 0) s.budgetRoom.notify_all();
  Task& task = found->second;
  const Clock::time_point arrived = Clock::now();
  // Where the medium answers at once, handing the folder over would cost
  // more than reading it; on a slow one, the scan's thread stays free to
  // stop when told (a medium that stops answering holds only workers).
  const bool handOver = s.slowMedium && s.target > s.options.threads && s.workersWaiting > 0 &&
                        s.itemsAhead.load() < s.options.maxItemsAhead;
  if (task.state == State::Pending && handOver) s.workToDo.notify_one();
  bool waited = false;
  for (int round = 0; task.state != State::Done; ++round) {
    if (task.state == State::Pending && (!handOver || round > 0)) {
      // Not handed over, or no worker took it (all busy, or the limit of
      // items ahead reached meanwhile).
      s.pending.erase(key);
      s.Read(lock, path, task, &s.scanReads);
      // A read of its own that waited on the medium is a wait too: the
      // workers were all busy.
      waited = true;
      continue;
    }
    waited = true;
    // A read in flight gets one round to finish: told to stop as a folder
    // begins, the scan still lists that folder where the medium answers, and
    // one that stopped answering holds it no longer than a round.
    if (round > 0 && task.state == State::Reading && s.options.abort != nullptr &&
        s.options.abort->load()) {
      listing.Clear();
      error = ECANCELED;
      return true;
    }
    s.scanWaiting = true;
    const bool done = s.taskDone.wait_for(lock, std::chrono::milliseconds(100),
                                          [&] { return task.state == State::Done; });
    s.scanWaiting = false;
    if (!done && s.options.whileWaiting) {
      lock.unlock();
      s.options.whileWaiting();
      lock.lock();
    }
    if (!done && s.slowMedium && s.target < s.options.maxThreads) Grow();
  }
  const Clock::time_point now = Clock::now();
  if (waited) {
    s.lastWait = now;
    if (s.slowMedium && now - arrived >= kLongWait && now - s.lastGrowth >= kBetweenGrowths &&
        s.target < s.options.maxThreads) {
      s.lastGrowth = now;
      Grow();
    }
  } else if (s.target > s.options.threads && now - s.lastWait >= kShrinkAfter &&
             now - s.lastGrowth >= kShrinkAfter) {
    // The workers keep ahead: half of them end as they next look for work.
    s.target = std::max(s.options.threads, s.target / 2);
    s.lastWait = now;
    s.workToDo.notify_all();
  }
  s.itemsAhead -= task.listing.Count();
  error = task.error;
  read = task.identity;
  std::swap(listing, task.listing);
  s.KeepSpareListing(task.listing);
  if (task.fd >= 0) {
    fd = std::exchange(task.fd, -1);
    fdAsIs = task.fdAsIs;
    --s.handedOpen;
  }
  s.order.erase(key);
  s.tasks.erase(path);  // by key: insertions may have rehashed the table
  if (s.readersPaused > 0) s.budgetRoom.notify_all();
  if (s.budgetFull && s.itemsAhead.load() <= s.lowWater) {
    s.budgetFull = false;
    if (s.workersWaiting > 0 && !s.pending.empty()) s.workToDo.notify_all();
  }
  return true;
}

bool DirectoryPrefetcher::Take(const std::string& path, const FileIdentity& directory,
                               Listing& listing, int& error) {
  FileIdentity read;
  int readError = 0;
  int fd = -1;
  bool fdAsIs = false;
  if (!Take(path, listing, readError, read, fd, fdAsIs)) return false;
  if (fd >= 0) ::close(fd);
  // Only a listing of the directory the scan holds open will do: the path
  // may name another one by now.
  if (readError != 0 || read.device != directory.device || read.inode != directory.inode) {
    listing.Clear();
    return false;
  }
  error = 0;
  return true;
}

}  // namespace tallyscope::shell
