#include "app/Controller.h"

namespace velmora {

void Controller::setLaunchAtLogin(bool wanted) {
    LoginItem& item = platform().loginItem;
    const bool ok = wanted ? item.registerItem() : item.unregisterItem();
    if (!ok)
        model.setMessage(QStringLiteral("Install Velmora to launch at login"));
    // Show what the system holds now, also after a refusal.
    model.setLaunchAtLoginValue(item.status() == LoginItem::kEnabled);
}

} // namespace velmora
