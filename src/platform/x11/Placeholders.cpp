#include "platform/x11/Placeholders.h"

#include "platform/x11/QuickPanelSurface.h"

#include <QQuickWindow>

namespace velmora::x11 {

void PlaceholderNotchContent::host(Panel& panel, Model&) {
    if (auto* surface = dynamic_cast<QuickPanelSurface*>(&panel); surface && surface->quickWindow())
        surface->quickWindow()->setColor(Qt::black);
}

} // namespace velmora::x11
