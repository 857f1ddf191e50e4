#include "platform/x11/panels/X11Panels.h"

#include "platform/x11/panels/X11StripPanel.h"
#include "platform/x11/panels/X11WidgetPanel.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QSettings>

namespace velmora::x11 {

std::unique_ptr<Panel> X11Panels::makePanel(PanelKind kind, const Rect& frame, int level) {
    if (kind == PanelKind::notch)
        return std::make_unique<X11StripPanel>(stacking_, kind, frame, level);
    auto panel = std::make_unique<X11WidgetPanel>(
        stacking_, glass_, kind, frame, level, kind == PanelKind::mask ? ties_ : nullptr, rootless_, &blur_);
    // The widget, its window and its buffers are freed when it is destroyed, after the panel.
    QObject::connect(panel->widget(), &QObject::destroyed, &heapTrim_, [this] { heapTrim_.released(); });
    return panel;
}

bool X11Panels::reduceMotion() const {
    // KDE keeps the setting in a plain file (an animation factor of 0); other desktops keep it
    // where it cannot be read without a round trip to a settings daemon, so users there (and
    // tests) can say so with VELMORA_REDUCE_MOTION=1. Anything unreadable means "off".
    const QByteArray forced = qgetenv("VELMORA_REDUCE_MOTION");
    if (!forced.isEmpty())
        return forced != "0";
    const QString config = QProcessEnvironment::systemEnvironment().value(
        QStringLiteral("XDG_CONFIG_HOME"), qEnvironmentVariable("HOME") + QStringLiteral("/.config"));
    QSettings kde(config + QStringLiteral("/kdeglobals"), QSettings::IniFormat);
    bool ok = false;
    const double factor = kde.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
    return ok && factor == 0;
}

} // namespace velmora::x11
