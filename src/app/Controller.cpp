#include "app/Controller.h"
#include "app/SessionLimits.h"

#include <QPointer>

namespace velmora {

Controller::Controller(const Platform& platform, QObject* parent)
    : QObject(parent), model(platform.defaults), keys(platform.hotKeys), platform_(platform),
      baseLevel_(platform.panels.popUpMenuLevel()) {}

Controller::~Controller() {
    // The views bound to the model go first; then nothing evaluates a binding against a model that is gone.
    platform_.notchContent.release(model);
    // Timers and hot keys must not call into a controller that is going away.
    pollTimer.reset();
    undoWindowTimer.reset();
    trackTimer.reset();
    platform_.pointer.stopWatchingMotion();
    if (keyMonitor)
        platform_.keyMonitor.removeMonitor(*keyMonitor);
    keys.unregisterAll();
    platform_.hotKeys.onLateRefusal({});
}

std::vector<MenuItem> Controller::editMenu() {
    return {{QStringLiteral("Cut"), QStringLiteral("cut:"), QStringLiteral("x")},
            {QStringLiteral("Copy"), QStringLiteral("copy:"), QStringLiteral("c")},
            {QStringLiteral("Paste"), QStringLiteral("paste:"), QStringLiteral("v")},
            {QStringLiteral("Select All"), QStringLiteral("selectAll:"), QStringLiteral("a")}};
}

void Controller::applicationDidFinishLaunching() {
    platform_.application.setAccessoryPolicy();
    model.setController(this);
    model.setLaunchAtLoginValue(platform_.loginItem.status() == LoginItem::kEnabled);

    notch = std::make_unique<OverlayPanel>(platform_.panels.makePanel(PanelKind::notch, Rect{}, notchLevel()));
    platform_.notchContent.host(notch->window(), model);

    QPointer<Controller> self(this);
    platform_.hotKeys.onLateRefusal([self](const QString& reason) {
        if (self)
            self->model.setMessage(QStringLiteral("Shortcuts unavailable: ") + reason);
    });
    applyShortcuts();
    platform_.application.installEditMenu(editMenu());

    // Said once, where the user looks first; the first run's hint below matters more.
    if (const QString notice = sessionNotice(platform_.session); !notice.isEmpty())
        model.setMessage(notice);

    DefaultsStore& defaults = platform_.defaults;
    if (!defaults.boolForKey(SettingsKey::onboarded)) {
        defaults.setBool(SettingsKey::onboarded, true);
        model.setExpanded(true);
        model.setMessage(QStringLiteral("Hover the notch or press ") + model.shortcutLabel(Command::toggle));
        holdOpenUntil = now() + 6.0;
    }

    layoutNotch(false);

    startHoverTick();
    platform_.screens.onScreensChanged([self] {
        if (self)
            self->displaysChanged();
    });
}

void Controller::applicationWillTerminate() {
    terminated_ = true;
    keys.unregisterAll();
}

void Controller::quit() {
    platform_.application.terminate();
}

void Controller::runCommand(Command command) {
    switch (command) {
    case Command::blurArea:
        beginSelection();
        break;
    case Command::cover:
        toggleCover();
        break;
    case Command::clear:
        clearMasks();
        break;
    case Command::toggle:
        togglePanel();
        break;
    }
}

void Controller::displaysChanged() {
    endSelection();
    layoutNotch(false);

    const std::vector<Screen> screens = platform_.screens.screens();
    if (!screens.empty()) {
        const Rect visible = screens.front().visibleFrame;
        for (const auto& panel : masks) {
            if (panel->anchor)
                continue;
            const Rect frame = panel->frame();
            // A mask that only touches a screen's edge shows nothing on it: it is stranded too.
            bool onSomeScreen = false;
            for (const Screen& s : screens)
                onSomeScreen = onSomeScreen || frame.intersects(s.frame);
            if (onSomeScreen)
                continue;
            const double w = std::min(visible.width, frame.width);
            const double h = std::min(visible.height, frame.height);
            panel->setFrame({visible.midX() - w / 2, visible.midY() - h / 2, w, h});
        }
    }

    if (isCovered) {
        // New covers go up before the old ones come down, so no screen is ever exposed.
        std::vector<std::shared_ptr<OverlayPanel>> old = std::move(covers);
        old.insert(old.end(), coverFill.begin(), coverFill.end());
        covers.clear();
        coverFill.clear();
        raiseCovers();
        for (const auto& panel : old)
            panel->close();
    }
}

} // namespace velmora
