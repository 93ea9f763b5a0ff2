/*
 * Runs queued tasks on a fixed set of threads, with mutex_ guarding queue_ and stopping_. Submit
 * appends a task and wakes one worker, Work takes the oldest, and the destructor sets stopping_,
 * wakes all and joins them.
 */
#include "util/thread_pool.h"

#include <sched.h>
#include <unistd.h>

#include <utility>

namespace zendra {

int CoreCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

ThreadPool::ThreadPool(int workers) {
  if (workers < 1) workers = 1;
  threads_.reserve(static_cast<size_t>(workers));
  // A thread may enter Work before the constructor ends, so the members it uses must be declared
  // ahead of threads_.
  for (int i = 0; i < workers; ++i) threads_.emplace_back(&ThreadPool::Work, this, i);
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ThreadPool::Submit(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void ThreadPool::Work(int worker) {
  for (;;) {
    Task task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Run without the lock, so other workers can take tasks meanwhile and a task may itself call
    // Submit.
    task(worker);
  }
}

}  // namespace zendra
