#pragma once

// Orders replies against events. A read whose replies are taken in a later turn of the event loop
// can be overtaken: an event handled meanwhile may be newer than a reply still waiting. Every event
// and every reply carries the number of the last request of ours the server had handled, so an
// event numbered at or after a request came after the server answered it: what that event told is
// newer than the reply, and the reply must not undo it.

#include <cstdint>
#include <unordered_map>
#include <xcb/xproto.h>

namespace velmora::x11 {

class EventStamps {
public:
    // What an event can tell about a window.
    enum Fact : unsigned {
        shape = 1u << 0,            // position, size and border, told by ConfigureNotify itself
        visibility = 1u << 1,       // mapped or not, told by MapNotify and UnmapNotify
        overrideRedirect = 1u << 2, // told by ConfigureNotify and MapNotify
        anything = 1u << 3,         // some change that only says "read again"
        count = 4,
    };

    void note(xcb_window_t window, unsigned facts, std::uint32_t sequence) {
        Stamp& stamp = stamps_[window];
        for (unsigned i = 0; i < Fact::count; ++i)
            if (facts & (1u << i))
                stamp.sequence[i] = sequence;
        stamp.told |= facts;
    }

    // An event about one of `facts` of `window` came after the server handled request `sent`.
    bool newer(xcb_window_t window, unsigned facts, std::uint32_t sent) const {
        const auto found = stamps_.find(window);
        if (found == stamps_.end())
            return false;
        for (unsigned i = 0; i < Fact::count; ++i) {
            const unsigned fact = 1u << i;
            // Sequence numbers wrap: compare by distance.
            if ((facts & found->second.told & fact) &&
                static_cast<std::int32_t>(found->second.sequence[i] - sent) >= 0)
                return true;
        }
        return false;
    }

    // Once no read is under way, every later read is sent after the events seen so far.
    void clear() { stamps_.clear(); }
    bool empty() const { return stamps_.empty(); }

private:
    struct Stamp {
        std::uint32_t sequence[Fact::count] = {};
        unsigned told = 0;
    };
    std::unordered_map<xcb_window_t, Stamp> stamps_;
};

} // namespace velmora::x11
