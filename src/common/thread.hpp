// A joinable operating-system thread with a chosen stack size (std::thread cannot set one).
// Move-only; the destructor joins, so a Thread never outlives its owner unnoticed.
#pragma once
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace common {

class Thread {
 public:
  // Starts body on a new thread; throws std::system_error when no thread can be created.
  Thread(std::move_only_function<void()> body, std::size_t stack_size);
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&&) = delete;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { join(); }

  void join();

 private:
  pthread_t id_{};
  bool joinable_ = false;
};

}  // namespace common
