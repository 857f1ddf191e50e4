#pragma once

#include <cstddef>
#include <cstdint>

struct xcb_connection_t;

namespace velmora::x11::glass {

// Memory the X server writes pictures into directly (MIT-SHM): reading what lies beneath glass then
// costs no copy through the connection. Kept and reused; it only grows. Private to this user (mode
// 0600) and removed from the system's list as soon as both sides hold it, so it vanishes with us.
class GlassSharedMemory {
public:
    explicit GlassSharedMemory(xcb_connection_t* connection);
    ~GlassSharedMemory();
    GlassSharedMemory(const GlassSharedMemory&) = delete;
    GlassSharedMemory& operator=(const GlassSharedMemory&) = delete;

    // At least `bytes` shared with the server. False when the server has no MIT-SHM or cannot reach
    // our memory (another machine): then it stays false and pictures come through the connection.
    bool reserve(std::size_t bytes);
    std::uint32_t segment() const { return segment_; }
    std::uint8_t* data() const { return data_; }

private:
    void release();

    xcb_connection_t* c_;
    bool usable_ = true;
    std::uint32_t segment_ = 0;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace velmora::x11::glass
