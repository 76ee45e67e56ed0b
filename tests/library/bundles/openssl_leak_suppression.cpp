// OpenSSL (used by us for SHA-256, by libzip for its temporary names) keeps per-thread and
// provider state for the life of the process, on worker threads that never end. LeakSanitizer
// reads these defaults even where a runner does not pass tests/lsan.supp on.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libcrypto\n"; }
