#pragma once

#include <QString>
#include <optional>

namespace velmora::desktop {

// The private folder for the command socket and the instance lock: $XDG_RUNTIME_DIR/velmora
// (or /tmp/velmora-<uid> without XDG_RUNTIME_DIR), a real folder owned by us with mode 0700.
// Anyone who could write there could impersonate the program, so a folder that is a symlink,
// someone else's, or open to others is refused.
struct RuntimeDir {
    // The folder, created when missing; an error text when it is missing and cannot be made safe.
    static std::optional<QString> prepare(QString* error);
    // The names of this X session's files inside it (one instance per display).
    static QString sessionName();
};

} // namespace velmora::desktop
