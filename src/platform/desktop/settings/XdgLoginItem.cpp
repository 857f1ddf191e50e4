#include "platform/desktop/settings/XdgLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace velmora::desktop {

namespace {

const QString kMarker = QStringLiteral("X-Velmora-Autostart=true");

} // namespace

XdgLoginItem::XdgLoginItem(QString entryPath, QString executable)
    : entryPath_(std::move(entryPath)), executable_(std::move(executable)) {}

QString XdgLoginItem::standardEntryPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/velmora.desktop");
}

QString XdgLoginItem::execLine(const QString& executable) {
    // Desktop entries: reserved characters inside a quoted argument take a backslash, and a
    // literal percent sign is written twice (it starts field codes otherwise).
    QString escaped;
    for (QChar ch : executable) {
        if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\')
            escaped += u'\\';
        escaped += ch;
    }
    escaped.replace(u'%', QStringLiteral("%%"));
    return u'"' + escaped + u'"';
}

QString XdgLoginItem::tryExecValue(const QString& executable) {
    // A plain string value: only the backslash needs its escape once control characters are refused.
    QString value = executable;
    value.replace(u'\\', QStringLiteral("\\\\"));
    return value;
}

bool XdgLoginItem::hasControlCharacters(const QString& text) {
    for (QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            return true;
    }
    return false;
}

bool XdgLoginItem::isInBuildTree(const QString& executable) {
    QDir dir = QFileInfo(executable).absoluteDir();
    for (int depth = 0; depth < 3; ++depth) {
        if (dir.exists(QStringLiteral("CMakeCache.txt")))
            return true;
        if (!dir.cdUp())
            break;
    }
    return false;
}

bool XdgLoginItem::entryIsOurs(const QString& contents) const {
    return contents.split(u'\n').contains(kMarker);
}

int XdgLoginItem::status() const {
    QFile file(entryPath_);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QString contents = QString::fromUtf8(file.read(64 * 1024));
    if (!entryIsOurs(contents))
        return 0;
    static const QRegularExpression hidden(QStringLiteral("^Hidden\\s*=\\s*true\\s*$"),
                                           QRegularExpression::MultilineOption);
    return hidden.match(contents).hasMatch() ? 0 : kEnabled;
}

bool XdgLoginItem::registerItem() {
    const QFileInfo exe(executable_);
    // A line break in the path would end the Exec line and let the rest of the path write keys of
    // its own into the entry.
    if (executable_.isEmpty() || !exe.isAbsolute() || !exe.isExecutable() || isInBuildTree(executable_) ||
        hasControlCharacters(executable_))
        return false;
    QDir().mkpath(QFileInfo(entryPath_).absolutePath());
    // Written to a temporary file and renamed over, so the session never reads half an entry.
    QSaveFile file(entryPath_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Velmora\n"
                                         "Comment=Hide parts of the screen before sharing it\n"
                                         "Exec=%1\n"
                                         "TryExec=%2\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n")
                              .arg(execLine(executable_), tryExecValue(executable_)) +
                          kMarker + u'\n';
    file.write(entry.toUtf8());
    return file.commit();
}

bool XdgLoginItem::unregisterItem() {
    QFile file(entryPath_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const bool ours = entryIsOurs(QString::fromUtf8(file.read(64 * 1024)));
    file.close();
    // Someone else's entry under our name is not ours to delete; it does not start us either.
    if (!ours)
        return true;
    return QFile::remove(entryPath_);
}

} // namespace velmora::desktop
