#include "widgets/worker_jobs.h"

#include <QMetaObject>

namespace tallyscope::ui {

WorkerJobs::WorkerJobs() : receiver_(std::make_unique<QObject>()) {}

WorkerJobs::~WorkerJobs() {
  for (auto& [id, thread] : threads_) thread.join();
}

void WorkerJobs::Start(std::function<void()> work, std::function<void()> ended) {
  const uint64_t id = nextId_++;
  // The ending is queued only after the map holds the thread: it runs on
  // this thread, which is busy here until Start returns.
  threads_.emplace(id, std::thread([this, id, work = std::move(work), ended = std::move(ended)] {
                     work();
                     Post([this, id, ended] {
                       Join(id);
                       if (ended) ended();
                     });
                   }));
}

void WorkerJobs::Post(std::function<void()> call) const {
  QMetaObject::invokeMethod(receiver_.get(), std::move(call), Qt::QueuedConnection);
}

void WorkerJobs::Join(uint64_t id) {
  const auto it = threads_.find(id);
  if (it == threads_.end()) return;
  it->second.join();
  threads_.erase(it);
}

}  // namespace tallyscope::ui
