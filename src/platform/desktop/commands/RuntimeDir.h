#pragma once

#include <QString>
#include <optional>

namespace velmora::desktop {

// The private folder for the command socket and the instance lock: $XDG_RUNTIME_DIR/velmora
// (or /tmp/velmora-<uid>), a real folder owned by us with mode 0700. Anyone who could write there
// could impersonate the program, so a folder that is a symlink, someone else's, or open to others
// is refused. $XDG_RUNTIME_DIR itself is only used when it is ours and no one else may write to
// it: in a shared one, another user could rename our folder away and take its name. Otherwise
// /tmp/velmora-<uid> serves (the sticky /tmp keeps others from renaming it); the instance and
// `velmora <command>` make the same choice, so they always meet.
struct RuntimeDir {
    // The folder, created when missing; an error text when it is missing and cannot be made safe.
    // `notice` tells why $XDG_RUNTIME_DIR was passed over, when it was.
    static std::optional<QString> prepare(QString* error, QString* notice = nullptr);
    // /tmp/velmora-<uid>.
    static QString fallbackPath();
    // The names of this X session's files inside it (one instance per display).
    static QString sessionName();
};

} // namespace velmora::desktop
