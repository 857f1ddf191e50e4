// Times a program from exec to the moment a top-level window with a given title is mapped.
// Usage: map_timer TITLE PROGRAM [ARGS...]
// Prints the milliseconds on stdout, then ends the program (SIGTERM) and waits for it; exits 1 when
// no such window appears within 20 s or the program dies first. After the wall-clock figure come
// the milliseconds the program's threads had run on a CPU by then and the milliseconds they had
// waited, ready to run, for a CPU (the kernel's schedstat): on a loaded machine the first tells
// the program's own cost apart from the machine's.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

std::string property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t atom) {
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (!reply)
        return {};
    std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                      size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The nanoseconds all threads of `pid` ran on a CPU and waited for one, summed.
std::pair<double, double> schedTimes(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double run = 0, wait = 0;
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return {-1, -1};
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        double r = 0, w = 0;
        if (stat >> r >> w) {
            run += r;
            wait += w;
        }
    }
    closedir(dir);
    return {run, wait};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TITLE PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "map_timer: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    // Every window mapped as a child of the root (no window manager, or one that maps frames).
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    const int fd = xcb_get_file_descriptor(c);
    double ms = -1;
    std::pair<double, double> sched{-1, -1};
    while (ms < 0) {
        if (std::chrono::duration<double>(Clock::now() - start).count() > 20 || waitpid(child, nullptr, WNOHANG) == child)
            break;
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            timeval tv{0, 50'000};
            select(fd + 1, &fds, nullptr, nullptr, &tv);
            continue;
        }
        const auto now = Clock::now();
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            // Held still while its window is looked at, so that its CPU time is read as of the map.
            kill(child, SIGSTOP);
            const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            if (property(c, w, netName) == title || property(c, w, XCB_ATOM_WM_NAME) == title) {
                ms = std::chrono::duration<double, std::milli>(now - start).count();
                sched = schedTimes(child);
            }
            kill(child, SIGCONT);
        }
        std::free(event);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    if (ms < 0)
        return 1;
    std::printf("%.1f %.1f %.1f\n", ms, sched.first / 1e6, sched.second / 1e6);
    return 0;
}
