// oneTBB synchronises inside its own library, where ThreadSanitizer cannot see
// it, and reports its own hand-overs between workers as races. Under that
// sanitizer every parallel row loop of this binary (the processor's, and those
// the fixtures call directly to make portraits) therefore runs on the calling
// thread; the threads the sanitizer checks are the services' own.
#if defined(__SANITIZE_THREAD__)
#include <oneapi/tbb/global_control.h>

namespace {
const oneapi::tbb::global_control oneRowWorker{oneapi::tbb::global_control::max_allowed_parallelism, 1};
}  // namespace
#endif
