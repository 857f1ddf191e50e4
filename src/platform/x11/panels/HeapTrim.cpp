#include "platform/x11/panels/HeapTrim.h"

#include <malloc.h>

namespace velmora::x11 {

HeapTrim::HeapTrim() {
#ifdef __GLIBC__
    // Screen-sized pictures (the selection's backdrop, glass reads of a whole screen) are made on
    // Qt's worker threads as often as on ours. By default the C library raises its mapping
    // threshold each time such a block is freed, after which the next ones are carved from a
    // thread's arena, whose free top malloc_trim never hands back (8 MB kept per worker after a
    // selection). A fixed threshold keeps every block this large in a mapping of its own, returned
    // the moment it is freed; smaller blocks stay in the heap, which trim() gives back.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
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
