#pragma once

#include "platform/LoginItem.h"

#include <QString>

namespace velmora::desktop {

// Starting at login through an XDG autostart entry ($XDG_CONFIG_HOME/autostart/velmora.desktop).
// Enabled means the entry is there, is ours and is not hidden. Registering is refused while the
// program runs from a build tree: an entry pointing there breaks as soon as the tree is cleaned.
class XdgLoginItem : public LoginItem {
public:
    // `entryPath` is the autostart file; `executable` the program the entry starts.
    XdgLoginItem(QString entryPath, QString executable);
    // The standard entry for this process's own executable.
    static QString standardEntryPath();

    int status() const override;
    bool registerItem() override;
    bool unregisterItem() override;

    // The Exec value for `executable`, quoted as desktop entries require.
    static QString execLine(const QString& executable);
    // The TryExec value for `executable`. The session skips an entry whose TryExec file is gone, so
    // an entry left in a home folder after the program was uninstalled starts nothing.
    static QString tryExecValue(const QString& executable);
    // Whether `executable` lies in a CMake build tree.
    static bool isInBuildTree(const QString& executable);

private:
    static bool hasControlCharacters(const QString& text);
    bool entryIsOurs(const QString& contents) const;

    QString entryPath_;
    QString executable_;
};

} // namespace velmora::desktop
