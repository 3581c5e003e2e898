// Spreading a pool of named threads over the calling thread's cores: threads
// of this test stand in for the GL driver's.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/driver_threads.h"

namespace {

// The CPUs the calling thread may run on, in ascending order; 0 means the caller itself.
std::vector<int> allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// Narrows the calling thread alone. Threads started afterwards inherit the mask, so the tests call
// this before building a Pool.
void allowOnly(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
}

// Takes the kernel's thread id, which is why Pool records gettid() and not the pthread handle.
std::vector<int> cpusOf(pid_t tid) {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(tid, sizeof set, &set);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// Threads with the given names that wait until the pool is destroyed.
class Pool {
 public:
  explicit Pool(const std::vector<std::string>& names) : tids_(names.size()) {
    // Threads start in the constructor's body, when the mutex and the flags declared after
    // threads_ already exist. tids_ has its full size by then, so each thread fills its own slot
    // without moving the others.
    for (std::size_t i = 0; i < names.size(); ++i)
      threads_.emplace_back([this, i] {
        // Stored before ready_ is raised under the mutex, so once the constructor sees the full
        // count it also sees each id.
        tids_[i] = gettid();
        std::unique_lock lock(mutex_);
        ++ready_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return done_; });
      });
    for (std::size_t i = 0; i < names.size(); ++i)
      pthread_setname_np(threads_[i].native_handle(), names[i].c_str());
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_ == names.size(); });
  }
  ~Pool() {
    {
      // Setting the flag under the mutex keeps a thread from missing it between its check and its
      // sleep.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_) t.join();
  }
  pid_t tid(std::size_t i) const { return tids_[i]; }

 private:
  std::vector<pid_t> tids_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t ready_ = 0;
  bool done_ = false;
};

class SpreadThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = allowedCpus();
    if (before_.size() < 2) GTEST_SKIP() << "needs two CPUs";
  }
  void TearDown() override {
    // TearDown runs even when SetUp skipped, and then there is no changed mask to restore.
    if (before_.size() >= 2) allowOnly(before_);
  }
  std::vector<int> before_;
};

TEST_F(SpreadThreads, EachPoolThreadGetsTheCallersCpusInTurnByNumber) {
  const std::vector<int> two = {before_[0], before_[1]};
  allowOnly(two);
  // Eleven, so "drvpool-10" must come after "drvpool-9", not after "drvpool-1";
  // started out of order, as a scheduler might list them.
  std::vector<std::string> names;
  // By number, 2 comes third and gets two[0]. Sorted as text the order would be 0, 1, 10, 2, and 2
  // would get two[1].
  for (int i : {3, 10, 0, 7, 1, 9, 2, 8, 4, 6, 5}) names.push_back("drvpool-" + std::to_string(i));
  names.push_back("bystander-0");
  Pool pool(names);
  EXPECT_EQ(engine::spreadThreadsOverCores("drvpool-"), 11);
  // Stops before the last name, the bystander, which has no pool number.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    int number = std::stoi(names[i].substr(std::string("drvpool-").size()));
    EXPECT_EQ(cpusOf(pool.tid(i)), std::vector<int>{two[std::size_t(number) % 2]}) << names[i];
  }
  EXPECT_EQ(cpusOf(pool.tid(names.size() - 1)), two) << "a thread of another name is left alone";
}

TEST_F(SpreadThreads, NothingChangesWithOneCpuOrOneThreadOrCpusOverTheLimit) {
  struct Case {
    const char* what;
    std::size_t cpus;
    int threads;
    int maxCpus;
  };
  for (const Case& c : {Case{"one CPU", 1, 3, 4}, Case{"one thread", 2, 1, 4},
                        Case{"no thread", 2, 0, 4}, Case{"more CPUs than the limit", 2, 2, 1}}) {
    std::vector<int> allowed(before_.begin(), before_.begin() + std::ptrdiff_t(c.cpus));
    allowOnly(allowed);
    std::vector<std::string> names;
    for (int i = 0; i < c.threads; ++i) names.push_back("drvpool-" + std::to_string(i));
    Pool pool(names);
    // 0 means that no thread was moved; the loop below confirms that the inherited masks are
    // unchanged.
    EXPECT_EQ(engine::spreadThreadsOverCores("drvpool-", c.maxCpus), 0) << c.what;
    for (int i = 0; i < c.threads; ++i)
      EXPECT_EQ(cpusOf(pool.tid(std::size_t(i))), allowed) << c.what;
    // Widens the mask again, so the next case starts from the full set.
    allowOnly(before_);
  }
}

}  // namespace
