// A fixed set of worker threads that run submitted tasks in the order of
// submission, each on whichever worker is free. A task learns the index of
// the worker that runs it, so it can use state kept per worker (buffers,
// character set converters) without locking.
#ifndef ZENDRA_UTIL_THREAD_POOL_H_
#define ZENDRA_UTIL_THREAD_POOL_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zendra {

// The number of processors this process may run on (at least 1).
int CoreCount();

class ThreadPool {
 public:
  using Task = std::function<void(int worker)>;

  // Starts `workers` threads (at least one).
  explicit ThreadPool(int workers);
  // Runs the tasks still queued, then ends the threads.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues the task; `worker` is 0 to size() - 1.
  void Submit(Task task);
  int size() const { return static_cast<int>(threads_.size()); }

 private:
  void Work(int worker);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zendra

#endif  // ZENDRA_UTIL_THREAD_POOL_H_
