#include "platform/x11/glass/GlassSharedMemory.h"

#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace velmora::x11::glass {

GlassSharedMemory::GlassSharedMemory(xcb_connection_t* connection) : c_(connection) {
    const xcb_query_extension_reply_t* ext = c_ ? xcb_get_extension_data(c_, &xcb_shm_id) : nullptr;
    usable_ = ext && ext->present;
}

GlassSharedMemory::~GlassSharedMemory() {
    release();
}

void GlassSharedMemory::release() {
    if (segment_ && c_)
        xcb_shm_detach(c_, segment_);
    if (data_)
        shmdt(data_);
    segment_ = 0;
    data_ = nullptr;
    size_ = 0;
}

bool GlassSharedMemory::reserve(std::size_t bytes) {
    if (!usable_)
        return false;
    if (bytes <= size_)
        return true;
    release();
    // Grown in steps, so that a panel growing a little at a time does not reallocate each time.
    const std::size_t size = (bytes + (1u << 20) - 1) & ~std::size_t((1u << 20) - 1);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
        usable_ = false;
        return false;
    }
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        usable_ = false;
        return false;
    }
    const std::uint32_t segment = xcb_generate_id(c_);
    xcb_generic_error_t* error =
        xcb_request_check(c_, xcb_shm_attach_checked(c_, segment, std::uint32_t(id), 0));
    // Both sides hold it now (or the server never will): no one else can find it from here on.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(at);
        usable_ = false;
        return false;
    }
    segment_ = segment;
    data_ = static_cast<std::uint8_t*>(at);
    size_ = size;
    return true;
}

} // namespace velmora::x11::glass
