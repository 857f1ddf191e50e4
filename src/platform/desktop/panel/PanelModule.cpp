/*
 * Turns the shared library on disk into a PanelViews: picks a path, loads the module, resolves its
 * C factory by name and hands the new object to the caller.
 */
#include "platform/desktop/panel/PanelModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace velmora::desktop {

std::unique_ptr<PanelViews> loadPanelViews(QString* error) {
    const QString folder = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral(VELMORA_PANEL_MODULE_NAME);
    QString path = folder + u'/' + name;
    if (!QFileInfo::exists(path))
        path = folder + QStringLiteral("/" VELMORA_PANEL_MODULE_DIR "/") + name;
    // Destroying a QLibrary does not unload it, so the module outlives this local.
    QLibrary module(path);
    // Stays loaded for the program's life: the views' code runs until the end.
    if (!module.load()) {
        *error = module.errorString();
        return nullptr;
    }
    auto make = reinterpret_cast<MakePanelViews>(module.resolve(kMakePanelViews));
    if (!make) {
        *error = module.errorString();
        return nullptr;
    }
    return std::unique_ptr<PanelViews>(make());
}

} // namespace velmora::desktop
