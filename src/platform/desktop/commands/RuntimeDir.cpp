#include "platform/desktop/commands/RuntimeDir.h"

#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::desktop {

namespace {

bool isPrivateFolder(const QByteArray& path, QString* error) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(QString::fromLocal8Bit(path));
        return false;
    }
    if (st.st_uid != getuid()) {
        *error = QStringLiteral("%1 belongs to another user").arg(QString::fromLocal8Bit(path));
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        *error = QStringLiteral("%1 is open to other users").arg(QString::fromLocal8Bit(path));
        return false;
    }
    return true;
}

// Why `base` may not hold our folder; empty when it may: it must be a folder of ours that no one
// else can write to.
QString unsafeBase(const QString& base) {
    struct stat st {};
    if (stat(base.toLocal8Bit().constData(), &st) != 0)
        return QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("is not a folder");
    if (st.st_uid != getuid())
        return QStringLiteral("belongs to another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("is writable by other users");
    return {};
}

} // namespace

QString RuntimeDir::fallbackPath() { return QStringLiteral("/tmp/velmora-%1").arg(getuid()); }

std::optional<QString> RuntimeDir::prepare(QString* error, QString* notice) {
    QString scratch;
    if (!error)
        error = &scratch;
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString path = fallbackPath();
    if (!base.isEmpty() && base.startsWith(u'/')) {
        if (const QString problem = unsafeBase(base); problem.isEmpty())
            path = base + QStringLiteral("/velmora");
        else if (notice)
            *notice = QStringLiteral("$XDG_RUNTIME_DIR (%1) %2; using %3 instead").arg(base, problem, path);
    }
    // mkdir() never follows a symlink in the last step, and the checks below use lstat(): a link
    // planted at the path is refused, not followed.
    const QByteArray native = path.toLocal8Bit();
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    if (!isPrivateFolder(native, error))
        return std::nullopt;
    return path;
}

QString RuntimeDir::sessionName() {
    // ":0", ":0.0" and "unix:0" are the same session; "host:10.0" over ssh is another.
    QString display = qEnvironmentVariable("DISPLAY");
    static const QRegularExpression screenSuffix(QStringLiteral("\\.\\d+$"));
    display.remove(screenSuffix);
    if (display.startsWith(QStringLiteral("unix:")))
        display = display.mid(4);
    if (display.isEmpty())
        display = QStringLiteral("nodisplay");
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    display.replace(unsafe, QStringLiteral("_"));
    return QStringLiteral("session-") + display;
}

} // namespace velmora::desktop
