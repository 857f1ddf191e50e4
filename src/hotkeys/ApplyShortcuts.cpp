/*
 * Registers the model's shortcuts as hot keys, each under its command's raw value, and gathers the
 * labels of refused ones into a single message.
 */
#include "app/Controller.h"

#include <QPointer>
#include <QStringList>

namespace velmora {

// The weak pointer lets a stored action outlive the controller: it then does nothing.
HotKeys::Action Controller::commandAction(Command command) {
    QPointer<Controller> self(this);
    return [self, command] {
        if (self)
            self->runCommand(command);
    };
}

void Controller::applyShortcuts() {
    QStringList failed;
    for (Command command : kAllCommands) {
        auto it = model.shortcuts().find(command);
        if (it == model.shortcuts().end())
            continue;
        const Shortcut shortcut = it->second;
        // Repeating this for an unchanged shortcut only replaces its action, so callers may apply
        // the whole map again.
        if (!keys.registerKey(static_cast<std::uint32_t>(rawValue(command)), shortcut, commandAction(command)))
            failed << shortcut.label;
    }
    if (!failed.isEmpty())
        model.setMessage(QStringLiteral("Shortcut ") + failed.join(QStringLiteral(", ")) +
                         QStringLiteral(" unavailable"));
}

} // namespace velmora
