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
    // Whether `executable` lies in a CMake build tree.
    static bool isInBuildTree(const QString& executable);

private:
    bool entryIsOurs(const QString& contents) const;

    QString entryPath_;
    QString executable_;
};

} // namespace velmora::desktop
