/*
 * Holds the state the interface observes, keeps the user's settings in the defaults store and
 * passes commands on to the controller. The constructor reads the stored settings straight into
 * the fields; later changes go through setters that notify and, for lasting settings, also save.
 * The command methods at the end do nothing while no controller is set, except showPage, which
 * then sets the page itself.
 */
#include "model/Model.h"

#include "app/Controller.h"
#include "platform/DefaultsStore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace velmora {

Model::Model(DefaultsStore& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    // Registered before the reads below, which fall back on these values when nothing is stored.
    defaults_.registerDefaults({{SettingsKey::density, 0.2},
                                {SettingsKey::hoverExpand, true},
                                {SettingsKey::attachToWindows, true},
                                {SettingsKey::followTabs, true}});
    attachToWindows_ = defaults_.boolForKey(SettingsKey::attachToWindows);
    followTabs_ = defaults_.boolForKey(SettingsKey::followTabs);
    solid_ = defaults_.boolForKey(SettingsKey::solid);
    density_ = defaults_.doubleForKey(SettingsKey::density);
    authentication_ = defaults_.boolForKey(SettingsKey::authentication);
    hoverExpand_ = defaults_.boolForKey(SettingsKey::hoverExpand);
    loadShortcuts();
}

Controller* Model::controller() const { return controller_.data(); }

void Model::setController(Controller* c) { controller_ = c; }

// The stored set is taken whole or not at all: one invalid entry discards the others too, while a
// merely absent command gets its default. With a valid entry for a single command, that one is
// kept and the rest are filled in.
void Model::loadShortcuts() {
    ShortcutMap map;
    if (auto data = defaults_.dataForKey(SettingsKey::shortcuts)) {
        // Text that does not parse gives a null document, so isObject() is false, the object is
        // empty and the defaults apply.
        const QJsonDocument doc = QJsonDocument::fromJson(*data);
        bool valid = doc.isObject();
        const QJsonObject object = doc.object();
        // This pass covers every member, including those whose key matches no command, so a
        // malformed stray entry also rejects the set.
        for (auto it = object.begin(); valid && it != object.end(); ++it)
            valid = Shortcut::fromJson(it.value()).has_value();
        // A stored shortcut the recorder would have refused (no ⌃, ⌥ or ⌘) is as invalid as a
        // malformed one: the file was edited by hand or by another program.
        for (Command c : kAllCommands) {
            const QJsonValue member = object.value(QString::number(rawValue(c)));
            // The dereference relies on the pass above having decoded every member; if one failed,
            // valid is already false and fromJson is not reached.
            if (valid && !member.isUndefined())
                valid = Shortcut::fromJson(member)->hasCommandModifier();
        }
        if (valid) {
            for (Command c : kAllCommands) {
                const QJsonValue member = object.value(QString::number(rawValue(c)));
                if (!member.isUndefined())
                    map[c] = *Shortcut::fromJson(member);
            }
        }
    }
    // Afterwards every command in kAllCommands has an entry, whatever was stored.
    for (Command c : kAllCommands) {
        if (!map.contains(c))
            map[c] = defaultShortcut(c);
    }
    // Assigned directly, without shortcutsChanged and without writing the defaults back to the
    // store.
    shortcuts_ = map;
}

// Keys are the raw command values as decimal text, the same form loadShortcuts looks up.
// setShortcuts does not call this, so a change that should last needs both calls.
void Model::saveShortcuts() {
    QJsonObject object;
    for (const auto& [command, shortcut] : shortcuts_)
        object.insert(QString::number(rawValue(command)), shortcut.toJson());
    defaults_.setData(SettingsKey::shortcuts, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Plain properties: every assignment notifies, like any observable property, also when unchanged.
#define VELMORA_PLAIN_SETTER(Setter, Type, field, signal)                                                \
    void Model::Setter(Type v) {                                                                         \
        field = v;                                                                                       \
        emit signal();                                                                                   \
    }

// None of these is saved. Each field is assigned before its signal, so a listener that reads the
// property back gets the new value.
VELMORA_PLAIN_SETTER(setExpanded, bool, expanded_, expandedChanged)
VELMORA_PLAIN_SETTER(setPinned, bool, pinned_, pinnedChanged)
VELMORA_PLAIN_SETTER(setPage, Page, page_, pageChanged)
VELMORA_PLAIN_SETTER(setTop, double, top_, topChanged)
VELMORA_PLAIN_SETTER(setStripWidth, double, stripWidth_, stripWidthChanged)
VELMORA_PLAIN_SETTER(setPanelWidth, double, panelWidth_, panelWidthChanged)
VELMORA_PLAIN_SETTER(setMessage, const QString&, message_, messageChanged)
VELMORA_PLAIN_SETTER(setRecording, std::optional<Command>, recording_, recordingChanged)
VELMORA_PLAIN_SETTER(setEditing, bool, editing_, editingChanged)
VELMORA_PLAIN_SETTER(setCount, qint64, count_, countChanged)
VELMORA_PLAIN_SETTER(setCanUndo, bool, canUndo_, canUndoChanged)
VELMORA_PLAIN_SETTER(setCanRedo, bool, canRedo_, canRedoChanged)
VELMORA_PLAIN_SETTER(setLaunchAtLoginValue, bool, launchAtLogin_, launchAtLoginChanged)
#undef VELMORA_PLAIN_SETTER

void Model::setSolid(bool v) {
    // Saved after the signal. addMask reads this value for a new mask, whereas a mask rebuilt by
    // undo takes the look from its own record.
    solid_ = v;
    emit solidChanged();
    defaults_.setBool(SettingsKey::solid, solid_);
}

// Stores and announces the value but does not itself touch the tints on screen; applyDensity()
// reaches those through the controller.
void Model::setDensity(double v) {
    density_ = v;
    emit densityChanged();
    defaults_.setDouble(SettingsKey::density, density_);
}

void Model::setAuthentication(bool v) {
    authentication_ = v;
    emit authenticationChanged();
    defaults_.setBool(SettingsKey::authentication, authentication_);
}

void Model::setHoverExpand(bool v) {
    hoverExpand_ = v;
    emit hoverExpandChanged();
    defaults_.setBool(SettingsKey::hoverExpand, hoverExpand_);
}

void Model::setAttachToWindows(bool v) {
    attachToWindows_ = v;
    emit attachToWindowsChanged();
    defaults_.setBool(SettingsKey::attachToWindows, attachToWindows_);
    // Told last, when both the field and the store already hold the new value.
    if (auto* c = controller())
        c->attachmentSettingsChanged();
}

void Model::setFollowTabs(bool v) {
    followTabs_ = v;
    emit followTabsChanged();
    // Saved before the controller is told, in the same order as in setAttachToWindows.
    defaults_.setBool(SettingsKey::followTabs, followTabs_);
    if (auto* c = controller())
        c->attachmentSettingsChanged();
}

void Model::setShortcuts(const ShortcutMap& v) {
    shortcuts_ = v;
    emit shortcutsChanged();
}

// A command without an entry gives an empty string, not a default label.
QString Model::shortcutLabel(Command c) const {
    auto it = shortcuts_.find(c);
    return it == shortcuts_.end() ? QString() : it->second.label;
}

// Every command gets a key, the decimal text of its raw value, because QVariantMap is keyed by
// strings.
QVariantMap Model::shortcutLabels() const {
    QVariantMap labels;
    for (Command c : kAllCommands)
        labels.insert(QString::number(rawValue(c)), shortcutLabel(c));
    return labels;
}

// A number that stands for no command gives an empty string, as in commandName.
QString Model::commandLabel(int command) const {
    auto c = commandFromRawValue(command);
    return c ? shortcutLabel(*c) : QString();
}

QString Model::commandName(int command) const {
    auto c = commandFromRawValue(command);
    return c ? displayName(*c) : QString();
}

void Model::togglePanel() {
    if (auto* c = controller())
        c->togglePanel();
}
void Model::beginSelection() {
    if (auto* c = controller())
        c->beginSelection();
}
void Model::toggleCover() {
    if (auto* c = controller())
        c->toggleCover();
}
void Model::undo() {
    if (auto* c = controller())
        c->undo();
}
void Model::redo() {
    if (auto* c = controller())
        c->redo();
}
void Model::clearMasks() {
    if (auto* c = controller())
        c->clearMasks();
}
void Model::applyDensity() {
    if (auto* c = controller())
        c->applyDensity();
}
// Passes the flag on without changing editing_; setEditing does that.
void Model::applyEditing(bool editing) {
    if (auto* c = controller())
        c->applyEditing(editing);
}
// Page 1 is the settings page and any other number, such as 0 or 7, falls back to the main page.
void Model::showPage(int page) {
    const Page target = page == 1 ? Page::settings : Page::main;
    if (auto* c = controller())
        c->showPage(target);
    else
        setPage(target);
}
// An unknown command number is dropped here, so the controller receives only real commands.
void Model::startRecording(int command) {
    auto* c = controller();
    auto cmd = commandFromRawValue(command);
    if (c && cmd)
        c->startRecording(*cmd);
}
void Model::resetShortcuts() {
    if (auto* c = controller())
        c->resetShortcuts();
}
// The property is not set here: the controller asks the system and reports the resulting status
// through setLaunchAtLoginValue, so a refused request shows the actual state.
void Model::setLaunchAtLogin(bool wanted) {
    if (auto* c = controller())
        c->setLaunchAtLogin(wanted);
}
void Model::quit() {
    if (auto* c = controller())
        c->quit();
}

} // namespace velmora
