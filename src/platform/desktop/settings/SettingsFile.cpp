/*
 * Reads the settings file, moves a damaged one out of the way and replaces its content. A read
 * checks the path by name, checks again on the open descriptor, then reads up to a byte limit and
 * reports the outcome as a FileRead. The text is not interpreted here, so the caller decides
 * whether a file is damaged. If the old bytes are to be kept, setAside() has to run before
 * writeAtomically(), which replaces them.
 */
#include "platform/desktop/settings/SettingsFile.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::settings {

namespace {

QString describe(mode_t mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("is a FIFO");
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("is a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("is a socket");
    return QStringLiteral("is not a regular file");
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

FileRead failed(FileRead::Kind kind, const QString& problem) {
    FileRead result;
    result.kind = kind;
    result.problem = problem;
    return result;
}

} // namespace

FileRead readSettingsFile(const QString& path, qint64 maxBytes) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // stat() follows a symlink: a link to a regular file is as good as the file.
    if (stat(native.constData(), &st) != 0) {
        // Other errors, such as a folder that may not be searched, do not prove the path is empty,
        // so they count as unreadable.
        if (errno == ENOENT)
            return {};
        return failed(FileRead::Kind::unreadable,
                      QStringLiteral("cannot be read (%1)").arg(errorText(errno)));
    }
    if (!S_ISREG(st.st_mode))
        return failed(FileRead::Kind::notRegular, describe(st.st_mode));
    const QString tooLarge = QStringLiteral("is larger than %1 bytes").arg(maxBytes);
    if (st.st_size > maxBytes)
        return failed(FileRead::Kind::tooLarge, tooLarge);

    // O_NONBLOCK: should the path have been swapped for a FIFO since stat(), open() still returns
    // at once, and the check below turns it away.
    const int fd = open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failed(FileRead::Kind::unreadable,
                      QStringLiteral("cannot be read (%1)").arg(errorText(errno)));
    FileRead result;
    result.kind = FileRead::Kind::text;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = failed(FileRead::Kind::notRegular, describe(st.st_mode));
    } else {
        // Read one byte past the limit: a file that grew since fstat() is caught too.
        result.bytes.resize(maxBytes + 1);
        // read() may return fewer bytes than asked, so the loop runs until end of file or a full
        // buffer. With a limit of 10 the buffer holds 11: a total of 10 passes, 11 is too large.
        qint64 total = 0;
        while (total < result.bytes.size()) {
            const ssize_t n = read(fd, result.bytes.data() + total, size_t(result.bytes.size() - total));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // Replacing the whole result drops the bytes read so far and makes the size check
                // after the loop skip itself.
                result = failed(FileRead::Kind::unreadable,
                                QStringLiteral("cannot be read (%1)").arg(errorText(errno)));
                break;
            }
            if (n == 0)
                break;
            total += n;
        }
        if (result.kind == FileRead::Kind::text) {
            result.bytes.resize(total);
            if (total > maxBytes)
                result = failed(FileRead::Kind::tooLarge, tooLarge);
        }
    }
    close(fd);
    return result;
}

std::optional<QString> setAside(const QString& path, const QDateTime& now) {
    const QString base = path + QStringLiteral(".corrupt-") + now.toString(QStringLiteral("yyyyMMddhhmmss"));
    for (int n = 1; n <= 100; ++n) {
        const QString aside = n == 1 ? base : base + u'-' + QString::number(n);
        struct stat st {};
        // lstat(), so that a dangling link counts as a taken name too: rename() would silently
        // replace whatever is there.
        if (lstat(QFile::encodeName(aside).constData(), &st) == 0)
            continue;
        // rename(2), not a copy: the user's bytes stay exactly as they were.
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0)
            return aside;
        return std::nullopt;
    }
    return std::nullopt;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // commit() runs only once all bytes were accepted. A QSaveFile destroyed without it discards
    // the temporary file, so a short write leaves the old content in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace velmora::settings
