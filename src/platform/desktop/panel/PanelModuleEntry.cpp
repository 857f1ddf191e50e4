// The panel module's entry point (see PanelModule): the control panel's views behind PanelViews.
#include "platform/desktop/panel/QmlNotchHost.h"

extern "C" Q_DECL_EXPORT velmora::desktop::PanelViews* velmora_make_panel_views() {
    return new velmora::desktop::QmlNotchHost;
}
