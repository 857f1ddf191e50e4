#include "platform/x11/panels/HeapTrim.h"

#include <malloc.h>

namespace velmora::x11 {

HeapTrim::HeapTrim() {
    timer_.setSingleShot(true);
    timer_.setInterval(kQuietMs);
    connect(&timer_, &QTimer::timeout, this, &HeapTrim::trim);
}

void HeapTrim::released() {
    ++pending_;
    timer_.start();
}

void HeapTrim::trim() {
    if (pending_ < kReleasesWorthATrim) {
        pending_ = 0;
        return;
    }
    pending_ = 0;
    ++trims_;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace velmora::x11
