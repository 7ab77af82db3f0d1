// The searches of MinimizeEach on a pool of threads: each takes the next
// job not yet taken and writes its cover to the job's own slot, so that
// which thread ran a job never shows in the result.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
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

std::vector<Cover> MinimizeEach(const std::vector<Job>& jobs) {
  std::vector<Cover> covers(jobs.size());
  const std::size_t threads = std::min<std::size_t>(Workers(), jobs.size());
  if (threads <= 1) {
    for (std::size_t i = 0; i < jobs.size(); ++i) covers[i] = Minimize(jobs[i].f, jobs[i].start, jobs[i].limits);
    return covers;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> failed(threads);
  auto work = [&](std::size_t me) {
    try {
      for (std::size_t i = next++; i < jobs.size(); i = next++) {
        covers[i] = Minimize(jobs[i].f, jobs[i].start, jobs[i].limits);
      }
    } catch (...) {
      failed[me] = std::current_exception();
      next = jobs.size();  // the others stop after their job
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
  work(0);
  for (std::thread& thread : pool) thread.join();
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }
  return covers;
}

}  // namespace cover
