#pragma once

#include <QObject>
#include <QTimer>

namespace velmora::x11 {

// Gives the C library's free heap back to the system once many panels have gone at once (clearing
// 200 masks frees tens of megabytes of window buffers and glass pictures, which malloc would
// otherwise keep for ever). It waits until the releases have been quiet for a moment, so a clear
// trims once, and does nothing after the odd single panel.
class HeapTrim : public QObject {
    Q_OBJECT

public:
    HeapTrim();
    // One panel's memory has just been freed.
    void released();
    // Trims done, for tests and diagnostics.
    int trims() const { return trims_; }

    static constexpr int kReleasesWorthATrim = 8;
    static constexpr int kQuietMs = 250;
    // Blocks at least this large get a mapping of their own (a 1920x1080 picture is 8 MB).
    static constexpr int kOwnMappingBytes = 2 * 1024 * 1024;

private:
    void trim();

    QTimer timer_;
    int pending_ = 0;
    int trims_ = 0;
};

} // namespace velmora::x11
