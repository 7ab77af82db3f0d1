// The searches of MinimizeEach on a pool of threads: each takes the next
// job not yet taken and writes its cover to the job's own slot, so that
// which thread ran a job never shows in the result.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "cover.h"

namespace cover {
namespace {

std::atomic<unsigned> workers_set{0};

}  // namespace

void SetWorkers(unsigned count) { workers_set = count; }

unsigned Workers() {
  unsigned set = workers_set;
  if (set != 0) return set;
  return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<Cover> MinimizeEach(const std::vector<Job>& jobs, const Progress& progress) {
  std::vector<Cover> covers(jobs.size());
  const std::size_t threads = std::min<std::size_t>(Workers(), jobs.size());
  if (threads <= 1) {
    // One worker is the calling thread, which tells the progress between
    // searches: a build without threads has no other.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (progress) progress(i, jobs.size());
      covers[i] = Minimize(jobs[i].f, jobs[i].start, jobs[i].limits);
    }
    if (progress) progress(jobs.size(), jobs.size());
    return covers;
  }
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::condition_variable changed;
  std::size_t done = 0, left = 0;  // searches ended; threads still at work
  std::vector<std::exception_ptr> failed(std::max<std::size_t>(threads, 1));
  auto work = [&](std::size_t me) {
    try {
      for (std::size_t i = next++; i < jobs.size(); i = next++) {
        covers[i] = Minimize(jobs[i].f, jobs[i].start, jobs[i].limits);
        std::lock_guard<std::mutex> hold(lock);
        ++done;
        changed.notify_one();
      }
    } catch (...) {
      failed[me] = std::current_exception();
      next = jobs.size();  // the others stop after their job
    }
    std::lock_guard<std::mutex> hold(lock);
    --left;
    changed.notify_one();
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  const std::size_t first = progress ? 0 : 1;  // without a progress, this thread works too
  for (std::size_t t = first; t < std::max<std::size_t>(threads, 1); ++t) {
    {
      std::lock_guard<std::mutex> hold(lock);
      ++left;
    }
    try {
      pool.emplace_back(work, t);
    } catch (const std::system_error&) {
      // A thread the system will not start: the ones running take its
      // jobs, and the covers are the same.
      std::lock_guard<std::mutex> hold(lock);
      --left;
      break;
    }
  }
  if (progress && !pool.empty()) {
    // Woken at each end, and every tenth of a second for whoever draws;
    // which of the two, decides nothing here.
    std::unique_lock<std::mutex> hold(lock);
    for (std::size_t told = ~std::size_t{0};;) {
      if (done != told) {
        told = done;
        hold.unlock();
        progress(told, jobs.size());
        hold.lock();
        continue;
      }
      if (left == 0) break;
      changed.wait_for(hold, std::chrono::milliseconds(100));
      if (done == told) {
        hold.unlock();
        progress(told, jobs.size());
        hold.lock();
      }
    }
  } else {
    {
      std::lock_guard<std::mutex> hold(lock);
      ++left;
    }
    work(0);
  }
  for (std::thread& thread : pool) thread.join();
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
  return covers;
}

}  // namespace cover
