// sway's window list over its IPC socket, merged with the X11 one: against a stand-in for sway that
// answers get_tree from a tree the test sets and sends the events the test asks for.
#include "platform/wayland/sway/SwayWindows.h"
#include "platform/wayland/MergedWindowServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace velmora;
using namespace velmora::wayland;

namespace {

// A sway of our own on a Unix socket, in a thread of its own: the list reads sway synchronously.
class FakeSway {
public:
    // The socket is bound and listening before the thread starts, so a client that connects right
    // after construction waits in the backlog even if the thread has not run yet.
    FakeSway() {
        path_ = dir_.filePath(QStringLiteral("sway-ipc.sock")).toStdString();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the copied path always ends in a
        // null byte.
        std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 8);
        // Started in the body, when every member is initialised, including those declared after
        // thread_ that serve() uses.
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeSway() {
        // The flag must be set before the join, or the thread would never end; the 5 ms poll
        // timeout keeps the wait short. After the join nothing else uses the descriptors, so they
        // can be closed without a lock.
        stop_ = true;
        thread_.join();
        for (int fd : clients_)
            ::close(fd);
        ::close(listener_);
    }
    QString path() const { return QString::fromStdString(path_); }
    void setTree(const QByteArray& json) {
        // The test's thread replaces the tree while serve() may be sending it; the lock makes each
        // reply wholly the old tree or wholly the new one.
        std::lock_guard lock(mutex_);
        tree_ = json;
    }
    int treeRequests() const { return treeRequests_; }
    // Send a window event to every subscriber.
    void sendEvent() { pendingEvent_ = true; }

private:
    static void send(int fd, std::uint32_t type, const QByteArray& payload) {
        const QByteArray frame = swayFrame(type, payload);
        (void)!::write(fd, frame.constData(), size_t(frame.size()));
    }
    // Only this thread touches clients_ and subscribers_ while it runs. The test reaches it
    // through the atomics and the locked tree.
    void serve() {
        while (!stop_) {
            // Rebuilt every round: entry 0 is the listener and the rest are the clients. A client
            // accepted below is not in this round's array and is served from the next round on.
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (int fd : clients_)
                fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 5);
            if (fds[0].revents & POLLIN)
                clients_.push_back(::accept(listener_, nullptr, nullptr));
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                // An IPC header is 14 bytes: 6 of magic text, then the payload length at offset 6
                // and the message type at offset 10, 4 bytes each in the machine's own byte order.
                char header[14];
                if (::read(fds[i].fd, header, 14) != 14)
                    continue;
                std::uint32_t length = 0, type = 0;
                std::memcpy(&length, header + 6, 4);
                std::memcpy(&type, header + 10, 4);
                QByteArray payload(qsizetype(length), '\0');
                if (length)
                    (void)!::read(fds[i].fd, payload.data(), length);
                if (type == SwayMessage::getTree) {
                    // Counted before the reply goes out, so a client that has its tree is already
                    // in the count.
                    ++treeRequests_;
                    std::lock_guard lock(mutex_);
                    send(fds[i].fd, type, tree_);
                } else if (type == SwayMessage::subscribe) {
                    // The payload is not looked at: whoever subscribes to anything gets the window
                    // events.
                    subscribers_.push_back(fds[i].fd);
                    send(fds[i].fd, type, R"({"success":true})");
                }
            }
            // Reads and clears the request in one step, so several sendEvent calls between two
            // rounds become one event. With no subscriber yet, the request is dropped.
            if (pendingEvent_.exchange(false))
                for (int fd : subscribers_)
                    send(fd, SwayMessage::eventBit | 3, R"({"change":"title"})");
        }
    }

    QTemporaryDir dir_;
    std::string path_;
    int listener_ = -1;
    std::vector<int> clients_;
    std::vector<int> subscribers_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> pendingEvent_{false};
    std::atomic<int> treeRequests_{0};
    std::mutex mutex_;
    // A valid but empty object, so a request made before setTree still gets JSON.
    QByteArray tree_ = "{}";
};

// The X11 list as a test sets it.
class FixedWindows : public WindowServer {
public:
    std::optional<std::vector<WindowEntry>> onScreenWindows() const override { return list; }
    // Answers from a fixed number and not from `list`, so a test can tell that the question about
    // an X window was passed on to this side.
    bool windowExists(std::uint32_t number) const override { return number == 0x200003; }
    bool watchChanges(std::function<void()> changed) override {
        // Kept so that a test can call it and play the part of a change on the X11 side.
        watcher = std::move(changed);
        return true;
    }
    std::vector<WindowEntry> list;
    std::function<void()> watcher;
};

WindowEntry xEntry(uint number) {
    return {{WindowKey::number, number}, {WindowKey::ownerName, QStringLiteral("XTerm")}};
}

// A null appId or a zero xWindow becomes JSON null: Wayland windows here have an app_id and no X
// number, X windows the reverse. The pid is 1000 + id, so view 6 has pid 1006.
QByteArray view(int id, const char* appId, uint xWindow, int x, int y, bool visible = true,
                int fullscreen = 0) {
    // Each arg() call fills the lowest marker left, at every place it occurs, so the calls must
    // stay in the order %1 to %8; %1 gives both the id and the name.
    return QStringLiteral(R"({"type":"con","id":%1,"pid":%2,"app_id":%3,"window":%4,"name":"t%1",)"
                          R"("rect":{"x":%5,"y":%6,"width":300,"height":200},"visible":%7,)"
                          R"("fullscreen_mode":%8,"nodes":[],"floating_nodes":[]})")
        .arg(id)
        .arg(1000 + id)
        .arg(appId ? QStringLiteral("\"%1\"").arg(QString::fromUtf8(appId)) : QStringLiteral("null"))
        .arg(xWindow ? QString::number(xWindow) : QStringLiteral("null"))
        .arg(x)
        .arg(y)
        .arg(visible ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(fullscreen)
        .toUtf8();
}

// Workspace 1 shown: tiled foot (4) and xterm 0x200003 (5); floating foot (6) below floating xterm
// 0x400001 (7). Workspace 2 hidden: foot (8). The scratchpad: foot (9).
QByteArray tree(int floatingX = 50) {
    // View 9 is marked visible like the shown ones, so only its place under the scratchpad can
    // keep it out of the list; view 8 is marked not visible. floatingX moves view 6 and nothing
    // else.
    return "{\"type\":\"root\",\"nodes\":[{\"type\":\"output\",\"nodes\":["
           "{\"type\":\"workspace\",\"name\":\"1\",\"nodes\":[" +
           view(4, "foot", 0, 0, 0) + "," + view(5, nullptr, 0x200003, 960, 0) + "],\"floating_nodes\":[" +
           view(6, "foot", 0, floatingX, 60) + "," + view(7, nullptr, 0x400001, 100, 100) +
           "]},{\"type\":\"workspace\",\"name\":\"2\",\"nodes\":[" + view(8, "foot", 0, 0, 0, false) +
           "],\"floating_nodes\":[]}]},{\"type\":\"output\",\"name\":\"__i3\",\"nodes\":[{\"type\":"
           "\"workspace\","
           "\"name\":\"__i3_scratch\",\"nodes\":[],\"floating_nodes\":[" +
           view(9, "foot", 0, 0, 0) + "]}]}]}";
}

// Keeps the list's order, so comparing the result checks stacking as well as membership.
std::vector<uint> numbers(const std::vector<WindowEntry>& list) {
    std::vector<uint> result;
    for (const WindowEntry& e : list)
        result.push_back(e.value(WindowKey::number).toUInt());
    return result;
}

// Runs the event loop instead of sleeping, so timers and socket notifications in this thread still
// fire. With a condition that is never true it simply lets `ms` milliseconds pass.
bool spinUntil(const std::function<bool()>& done, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Sets Wayland ids apart from X window numbers: sway's view 6 is listed as W | 6.
constexpr uint W = MergedWindowServer::kWaylandBit;

} // namespace

TEST(SwayWindows, WaylandWindowsJoinTheX11ListInSwaysOrder) {
    FakeSway sway;
    sway.setTree(tree());
    SwayWindows windows(sway.path());
    ASSERT_TRUE(windows.available());
    FixedWindows x11;
    // The X list front to back, with an override-redirect window sway does not manage (0x600001).
    x11.list = {xEntry(0x600001), xEntry(0x400001), xEntry(0x200003)};
    // The backend's conversion to the list's space, here that of a screen at 200 %.
    MergedWindowServer merged(x11, windows, [](const QRect& r) {
        return QRectF(r.x() / 2.0, r.y() / 2.0, r.width() / 2.0, r.height() / 2.0);
    });

    // Later floating nodes are higher, so 7 comes before 6, while tiled 4 and 5 keep the order of
    // the tree. Window 0x600001 is not in the tree and stays in front, where the X list has it.
    const auto list = merged.onScreenWindows();
    ASSERT_TRUE(list);
    // Floating foot lies under the floating xterm and above the tiled windows; hidden workspaces
    // and the scratchpad are off screen.
    EXPECT_EQ(numbers(*list), (std::vector<uint>{0x600001, 0x400001, W | 6, W | 4, 0x200003}));
    // Index 2 is view 6: its x of 50 and width of 300 are halved by the conversion to 25 and 150.
    const WindowEntry& foot = (*list)[2];
    EXPECT_EQ(foot.value(WindowKey::ownerName).toString(), QStringLiteral("foot"));
    EXPECT_EQ(foot.value(WindowKey::ownerPID).toInt(), 1006);
    const QVariantMap bounds = foot.value(WindowKey::bounds).toMap();
    EXPECT_EQ(bounds.value(QStringLiteral("X")).toDouble(), 25);
    EXPECT_EQ(bounds.value(QStringLiteral("Width")).toDouble(), 150);

    // Off screen is not gone; gone is gone; X numbers are the X list's to answer.
    EXPECT_TRUE(merged.windowExists(W | 8));
    EXPECT_TRUE(merged.windowExists(W | 9));
    EXPECT_FALSE(merged.windowExists(W | 99));
    EXPECT_TRUE(merged.windowExists(0x200003));
    EXPECT_FALSE(merged.windowExists(0x200004));
}

TEST(SwayWindows, AnXWindowOnAHiddenWorkspaceIsOffScreen) {
    FakeSway sway;
    // The X list still reports the window, but sway marks it as not visible, and that must win.
    sway.setTree("{\"type\":\"root\",\"nodes\":[{\"type\":\"workspace\",\"name\":\"2\",\"nodes\":[" +
                 view(5, nullptr, 0x200003, 0, 0, false) + "]}]}");
    SwayWindows windows(sway.path());
    FixedWindows x11;
    x11.list = {xEntry(0x200003)};
    MergedWindowServer merged(x11, windows, [](const QRect& r) { return QRectF(r); });
    EXPECT_TRUE(merged.onScreenWindows()->empty());
}

TEST(SwayWindows, WatchedMovesAreNewsAndNothingIsReadUnwatched) {
    FakeSway sway;
    sway.setTree(tree());
    SwayWindows windows(sway.path());
    FixedWindows x11;
    MergedWindowServer merged(x11, windows, [](const QRect& r) { return QRectF(r); });
    ASSERT_TRUE(windows.available());

    int news = 0;
    ASSERT_TRUE(merged.watchChanges([&] { ++news; }));
    // sway sends nothing when a floating window moves: the tree read at the tracking rate shows it.
    sway.setTree(tree(400));
    EXPECT_TRUE(spinUntil([&] { return news >= 1; }));
    // Leaves time for further reads of the same tree, each of which would raise the count if it
    // were reported.
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(news, 1) << "an unchanged tree is no news";
    // News from either side reaches the watcher.
    x11.watcher();
    sway.sendEvent();
    sway.setTree(tree(420));
    EXPECT_TRUE(spinUntil([&] { return news >= 2; }));

    // An empty callback ends the watch.
    merged.watchChanges({});
    // Lets a read already under way finish before the count is taken; otherwise it would look like
    // a read made after the watch ended.
    spinUntil([] { return false; }, 50);
    const int requests = sway.treeRequests();
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(sway.treeRequests(), requests) << "no reads while nobody watches";
}

TEST(SwayWindows, NoSwayMeansNoList) {
    // Nothing listens at this path, so the connection fails; that must show as an empty list, not
    // as an error.
    SwayWindows windows(QStringLiteral("/nonexistent/sway-ipc.sock"));
    EXPECT_FALSE(windows.available());
    EXPECT_TRUE(windows.views().empty());
}

TEST(SwayWindows, AReplyThatIsNotATreeListsNothing) {
    // Text that is no JSON, an array instead of an object, a number in place of the child list,
    // and windows whose fields are missing or of the wrong type.
    for (const QByteArray& reply : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray(R"({"nodes":7})"),
                                    QByteArray(R"({"type":"con","pid":"x","nodes":[{"type":"con"}]})")}) {
        // A new server and a new list for each reply, so nothing read from an earlier one can
        // carry over.
        FakeSway sway;
        sway.setTree(reply);
        SwayWindows windows(sway.path());
        // Availability is about the connection, so it holds even when the reply is of no use.
        EXPECT_TRUE(windows.available()) << reply.constData();
        EXPECT_TRUE(windows.views().empty()) << reply.constData();
    }
}
