#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace corvane {

// A bounded single-producer single-consumer queue. Neither side locks or allocates after
// construction, so the audio callback may use either end. Exactly one thread pushes and
// exactly one thread pops; which threads those are is the owner's business.
template <typename T>
class SpscQueue {
  static_assert(std::is_trivially_copyable_v<T>, "queue items are copied on a real-time thread");

 public:
  // The capacity is rounded up to a power of two.
  explicit SpscQueue(std::size_t capacity) {
    std::size_t size = 2;
    while (size < capacity) size <<= 1;
    _mask = size - 1;
    _items = std::make_unique<T[]>(size);
  }
  SpscQueue(const SpscQueue&) = delete;
  SpscQueue& operator=(const SpscQueue&) = delete;

  // Producer thread only. False when full; the item is not taken.
  bool push(const T& item) noexcept {
    const auto tail = _tail.load(std::memory_order_relaxed);
    if (tail - _head.load(std::memory_order_acquire) > _mask) return false;
    _items[tail & _mask] = item;
    _tail.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer thread only.
  bool pop(T& out) noexcept {
    const auto head = _head.load(std::memory_order_relaxed);
    if (head == _tail.load(std::memory_order_acquire)) return false;
    out = _items[head & _mask];
    _head.store(head + 1, std::memory_order_release);
    return true;
  }

  std::size_t capacity() const noexcept { return _mask + 1; }

 private:
  std::size_t _mask = 0;
  std::unique_ptr<T[]> _items;
  alignas(64) std::atomic<std::size_t> _head{0};
  alignas(64) std::atomic<std::size_t> _tail{0};
};

}  // namespace corvane
