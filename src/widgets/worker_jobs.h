// The windows' worker threads: a job runs on a thread of its own, so the
// window stays usable, and its ending is handed back to the window's thread,
// where its thread is joined before anything else is done.
//
// Each job's stop flag (if it has one) belongs to the window; WorkerJobs
// only guarantees that no thread outlives it: its destructor waits for every
// job, so a window sets its jobs' stop flags in its own destructor. Endings
// and posts still queued when WorkerJobs goes are dropped, never delivered
// to a window that is gone.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace tallyscope::ui {

class WorkerJobs {
 public:
  WorkerJobs();
  ~WorkerJobs();
  WorkerJobs(const WorkerJobs&) = delete;
  WorkerJobs& operator=(const WorkerJobs&) = delete;

  // Runs work on a new thread; once it has returned, the thread is joined
  // and ended (if given) runs on the thread that made this object.
  void Start(std::function<void()> work, std::function<void()> ended = {});
  // From a job: runs call on the thread that made this object.
  void Post(std::function<void()> call) const;
  // Jobs started and not yet joined.
  size_t Running() const { return threads_.size(); }
  bool Busy() const { return !threads_.empty(); }

 private:
  void Join(uint64_t id);

  // Posts go through this object, which lives in the window's thread and
  // goes (dropping what is still queued) after every thread has been joined.
  std::unique_ptr<QObject> receiver_;
  std::map<uint64_t, std::thread> threads_;
  uint64_t nextId_ = 0;
};

}  // namespace tallyscope::ui
