#pragma once

// Reading and replacing the settings file without trusting what sits at its path. Any program of
// the user's can put a FIFO, a device, a folder or a huge file there; reading must neither block,
// nor run out of memory, nor destroy what it cannot read.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace velmora::settings {

struct FileRead {
    enum class Kind {
        missing,    // nothing at the path (a dangling symlink included)
        text,       // a regular file (maybe behind a symlink) of at most the size asked for
        tooLarge,   // a regular file past that size: not ours
        notRegular, // a FIFO, device, folder or socket: never opened for reading
        unreadable, // there, but it cannot be opened or read
    };
    Kind kind = Kind::missing;
    QByteArray bytes;
    // What is wrong, for a message: "is a FIFO", "is larger than 65536 bytes", ...
    QString problem;
};

// Reads `path` if it is a regular file of at most `maxBytes`, without ever waiting on a writer.
FileRead readSettingsFile(const QString& path, qint64 maxBytes);

// Renames a damaged file to "<path>.corrupt-<now>" (with "-2", "-3", ... when that is taken); the
// new name, or none when it could not be moved (then it is left as it is).
std::optional<QString> setAside(const QString& path, const QDateTime& now);

// Replaces the file's content in one step (a temporary file renamed over it), so a crash leaves
// either the old or the new text. A symlink is written through to its target.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error);

} // namespace velmora::settings
