#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86_FP)
#include <xmmintrin.h>
#define CORVANE_DENORMALS_SSE 1
#elif defined(__aarch64__)
#define CORVANE_DENORMALS_AARCH64 1
#endif

namespace corvane {

// While alive, floating point on this thread treats denormal inputs and results as zero
// (SSE's FTZ and DAZ, AArch64's FZ); the thread's previous mode comes back at the end of
// the scope. For the audio thread: a sound fading to silence passes through values small
// enough to be denormal, and each of those costs far more than a normal sample. Scoped
// rather than set once, because the offline device renders on whatever thread calls it.
class FlushDenormals {
 public:
  FlushDenormals(const FlushDenormals&) = delete;
  FlushDenormals& operator=(const FlushDenormals&) = delete;
#if defined(CORVANE_DENORMALS_SSE)
  FlushDenormals() noexcept : _saved(_mm_getcsr()) { _mm_setcsr(_saved | kFlushToZero | kDenormalsAreZero); }
  ~FlushDenormals() { _mm_setcsr(_saved); }

 private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned _saved;
#elif defined(CORVANE_DENORMALS_AARCH64)
  FlushDenormals() noexcept {
    asm volatile("mrs %0, fpcr" : "=r"(_saved));
    const std::uint64_t flushed = _saved | kFlushToZero;
    asm volatile("msr fpcr, %0" : : "r"(flushed));
  }
  ~FlushDenormals() { asm volatile("msr fpcr, %0" : : "r"(_saved)); }

 private:
  static constexpr std::uint64_t kFlushToZero = std::uint64_t{1} << 24;
  std::uint64_t _saved = 0;
#else
  FlushDenormals() noexcept {}
#endif
};

}  // namespace corvane
