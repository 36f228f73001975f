/*
 * Starts a pthread with an explicit stack size and hands it a heap-allocated body; once creation
 * succeeds, the new thread owns the body and frees it through run_body.
 */
#include "common/thread.hpp"

#include <memory>
#include <system_error>
#include <utility>

namespace common {
namespace {

void* run_body(void* raw) {
  // The body is destroyed when the thread's work returns.
  const std::unique_ptr<std::move_only_function<void()>> body(static_cast<std::move_only_function<void()>*>(raw));
  (*body)();
  return nullptr;
}

}  // namespace

Thread::Thread(std::move_only_function<void()> body, std::size_t stack_size) {
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, stack_size);
  auto owned = std::make_unique<std::move_only_function<void()>>(std::move(body));
  const int failure = ::pthread_create(&id_, &attributes, run_body, owned.get());
  ::pthread_attr_destroy(&attributes);
  // On failure owned still holds the body and frees it as the exception leaves.
  if (failure != 0) throw std::system_error(failure, std::generic_category(), "pthread_create");
  owned.release();  // the new thread owns it now
  joinable_ = true;
}

// The moved-from object is no longer joinable, so its destructor does nothing.
Thread::Thread(Thread&& other) noexcept : id_(other.id_), joinable_(std::exchange(other.joinable_, false)) {}

void Thread::join() {
  // The exchange makes a second join, or the destructor after join, a no-op.
  if (std::exchange(joinable_, false)) ::pthread_join(id_, nullptr);
}

}  // namespace common
