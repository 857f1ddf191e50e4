/*
 * Lets the user record a new shortcut for a command, and resets them all to the defaults.
 * startRecording takes the hot keys down and installs a key monitor, which feeds handleRecordedKey
 * until a key is accepted or Escape cancels. The model's `recording` value is the state they
 * share: refreshUndoKeys reads it too, so it must be set or cleared before that call. Leaving
 * through stopRecording is what brings the command hot keys back.
 */
#include "app/Controller.h"

#include <QPointer>

namespace velmora {

namespace {
constexpr std::uint16_t kEscapeKeyCode = 53;
constexpr std::uint32_t kZKeyCode = 6;
} // namespace

void Controller::startRecording(Command command) {
    // Read before stopRecording, which clears it.
    const std::optional<Command> previous = model.recording();
    stopRecording();
    // A second click on the button of the command being recorded cancels.
    if (previous == command)
        return;

    model.setRecording(command);
    model.setMessage(QStringLiteral("Press a shortcut with ⌘, ⌃ or ⌥"));
    // With the command hot keys off, pressing an existing shortcut reaches the recorder instead
    // of running its command.
    for (Command c : kAllCommands)
        keys.unregister(static_cast<std::uint32_t>(rawValue(c)));
    refreshUndoKeys();
    if (notch)
        notch->window().makeKey();

    QPointer<Controller> self(this);
    keyMonitor = platform().keyMonitor.addMonitor([self](const KeyEvent& event) {
        if (self)
            self->handleRecordedKey(event);
    });
}

void Controller::stopRecording() {
    if (!model.recording())
        return;
    if (keyMonitor) {
        platform().keyMonitor.removeMonitor(*keyMonitor);
        keyMonitor.reset();
    }
    model.setRecording(std::nullopt);
    applyShortcuts();
    refreshUndoKeys();
}

void Controller::handleRecordedKey(const KeyEvent& event) {
    const std::optional<Command> rec = model.recording();
    if (!rec)
        return;

    if (event.keyCode == kEscapeKeyCode) {
        stopRecording();
        model.setMessage(QStringLiteral("Shortcut unchanged"));
        return;
    }

    // A key that yields no shortcut, such as a letter without ⌘, ⌃ or ⌥, is ignored and recording
    // goes on.
    const std::optional<Shortcut> s = Shortcut::from(event);
    if (!s)
        return;

    // Only the Command bit is tested, so ⇧⌘Z, the redo key, is turned down as well.
    if ((s->modifiers & kCmdKey) && s->keyCode == kZKeyCode) {
        model.setMessage(QStringLiteral("⌘Z is reserved for undo"));
        return;
    }

    // Labels are not compared: key code and modifiers decide. The command's own entry is skipped,
    // so its present shortcut can be recorded again.
    for (const auto& [command, other] : model.shortcuts()) {
        if (command != *rec && other.keyCode == s->keyCode && other.modifiers == s->modifiers) {
            model.setMessage(s->label + QStringLiteral(" is already used"));
            return;
        }
    }

    const ShortcutMap before = model.shortcuts();
    const auto oldIt = before.find(*rec);
    const std::optional<Shortcut> old =
        oldIt == before.end() ? std::nullopt : std::optional<Shortcut>(oldIt->second);

    ShortcutMap updated = before;
    updated[*rec] = *s;
    model.setShortcuts(updated);
    model.saveShortcuts();

    // The new map must be in the model by now, since this call registers from it through
    // applyShortcuts.
    stopRecording();

    const std::uint32_t id = static_cast<std::uint32_t>(rawValue(*rec));
    // If that registration succeeded, this finds the same shortcut under the id and returns true;
    // if it was refused, this tries once more and its answer decides.
    if (keys.registerKey(id, model.shortcuts().at(*rec), commandAction(*rec))) {
        model.setMessage(displayName(*rec) + QStringLiteral(": ") + s->label);
        return;
    }

    // The system refused the combination: the previous shortcut comes back, in the settings and
    // as a hot key.
    ShortcutMap restored = model.shortcuts();
    // A command that had no shortcut before gets its entry removed, not an empty one.
    if (old)
        restored[*rec] = *old;
    else
        restored.erase(*rec);
    model.setShortcuts(restored);
    model.saveShortcuts();
    applyShortcuts();
    // Set last, so that it replaces whatever applyShortcuts or stopRecording reported.
    model.setMessage(s->label + QStringLiteral(" is unavailable"));
}

void Controller::resetShortcuts() {
    stopRecording();
    for (Command command : kAllCommands) {
        ShortcutMap updated = model.shortcuts();
        updated[command] = defaultShortcut(command);
        model.setShortcuts(updated);
        model.saveShortcuts();
    }
    applyShortcuts();
    model.setMessage(QStringLiteral("Shortcuts reset"));
}

} // namespace velmora
