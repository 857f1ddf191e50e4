#pragma once

#include "hotkeys/Shortcut.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace velmora {

class Controller;
class DefaultsStore;

// The page the open control panel shows.
enum class Page { main, settings };

// The observable state shared by the controller and the control panel, and the persisted settings.
// Persisted settings are loaded once, at construction, and written through on every assignment.
// The control panel binds to the properties and reaches the controller through the invokables.
class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool pinned READ pinned WRITE setPinned NOTIFY pinnedChanged)
    Q_PROPERTY(int page READ pageIndex WRITE setPageIndex NOTIFY pageChanged)
    Q_PROPERTY(double top READ top WRITE setTop NOTIFY topChanged)
    Q_PROPERTY(double stripWidth READ stripWidth WRITE setStripWidth NOTIFY stripWidthChanged)
    Q_PROPERTY(double panelWidth READ panelWidth WRITE setPanelWidth NOTIFY panelWidthChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(int recording READ recordingRaw NOTIFY recordingChanged)
    Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY editingChanged)
    Q_PROPERTY(qint64 count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(bool canUndo READ canUndo WRITE setCanUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo WRITE setCanRedo NOTIFY canRedoChanged)
    Q_PROPERTY(bool solid READ solid WRITE setSolid NOTIFY solidChanged)
    Q_PROPERTY(double density READ density WRITE setDensity NOTIFY densityChanged)
    Q_PROPERTY(bool authentication READ authentication WRITE setAuthentication NOTIFY authenticationChanged)
    Q_PROPERTY(bool hoverExpand READ hoverExpand WRITE setHoverExpand NOTIFY hoverExpandChanged)
    Q_PROPERTY(bool attachToWindows READ attachToWindows WRITE setAttachToWindows NOTIFY attachToWindowsChanged)
    Q_PROPERTY(bool followTabs READ followTabs WRITE setFollowTabs NOTIFY followTabsChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLoginValue NOTIFY launchAtLoginChanged)
    Q_PROPERTY(QVariantMap shortcutLabels READ shortcutLabels NOTIFY shortcutsChanged)

public:
    explicit Model(DefaultsStore& defaults, QObject* parent = nullptr);

    DefaultsStore& defaults() const { return defaults_; }
    // The controller, or none before launch and after it is gone.
    Controller* controller() const;
    void setController(Controller* c);

    bool expanded() const { return expanded_; }
    void setExpanded(bool v);
    bool pinned() const { return pinned_; }
    void setPinned(bool v);
    Page page() const { return page_; }
    void setPage(Page v);
    int pageIndex() const { return static_cast<int>(page_); }
    void setPageIndex(int v) { setPage(v == 1 ? Page::settings : Page::main); }
    double top() const { return top_; }
    void setTop(double v);
    double stripWidth() const { return stripWidth_; }
    void setStripWidth(double v);
    double panelWidth() const { return panelWidth_; }
    void setPanelWidth(double v);
    QString message() const { return message_; }
    void setMessage(const QString& v);
    std::optional<Command> recording() const { return recording_; }
    void setRecording(std::optional<Command> v);
    int recordingRaw() const { return recording_ ? rawValue(*recording_) : 0; }
    bool editing() const { return editing_; }
    void setEditing(bool v);
    qint64 count() const { return count_; }
    void setCount(qint64 v);
    bool canUndo() const { return canUndo_; }
    void setCanUndo(bool v);
    bool canRedo() const { return canRedo_; }
    void setCanRedo(bool v);
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLoginValue(bool v);

    // Persisted; each assignment is written to the store at once.
    bool solid() const { return solid_; }
    void setSolid(bool v);
    double density() const { return density_; }
    void setDensity(double v);
    bool authentication() const { return authentication_; }
    void setAuthentication(bool v);
    bool hoverExpand() const { return hoverExpand_; }
    void setHoverExpand(bool v);
    bool attachToWindows() const { return attachToWindows_; }
    void setAttachToWindows(bool v);
    bool followTabs() const { return followTabs_; }
    void setFollowTabs(bool v);

    const ShortcutMap& shortcuts() const { return shortcuts_; }
    // Replace the map and publish it; callers save it with saveShortcuts.
    void setShortcuts(const ShortcutMap& v);
    // Write the shortcut map to the store.
    void saveShortcuts();
    // The label of a command's shortcut, or "" when it has none.
    QString shortcutLabel(Command c) const;
    // Labels keyed by the command's raw value in decimal, for the control panel.
    QVariantMap shortcutLabels() const;

    // Control panel actions; each does nothing once the controller is gone.
    Q_INVOKABLE void togglePanel();
    Q_INVOKABLE void beginSelection();
    Q_INVOKABLE void toggleCover();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void clearMasks();
    Q_INVOKABLE void applyDensity();
    Q_INVOKABLE void applyEditing(bool editing);
    Q_INVOKABLE void showPage(int page);
    Q_INVOKABLE void startRecording(int command);
    Q_INVOKABLE void resetShortcuts();
    Q_INVOKABLE void setLaunchAtLogin(bool wanted);
    Q_INVOKABLE void quit();
    Q_INVOKABLE QString commandLabel(int command) const;
    // The user-visible name of a command, or "" for a raw value that names none.
    Q_INVOKABLE QString commandName(int command) const;

signals:
    void expandedChanged();
    void pinnedChanged();
    void pageChanged();
    void topChanged();
    void stripWidthChanged();
    void panelWidthChanged();
    void messageChanged();
    void recordingChanged();
    void editingChanged();
    void countChanged();
    void canUndoChanged();
    void canRedoChanged();
    void solidChanged();
    void densityChanged();
    void authenticationChanged();
    void hoverExpandChanged();
    void attachToWindowsChanged();
    void followTabsChanged();
    void launchAtLoginChanged();
    void shortcutsChanged();

private:
    void loadShortcuts();

    DefaultsStore& defaults_;
    QPointer<Controller> controller_;

    bool expanded_ = false;
    bool pinned_ = false;
    Page page_ = Page::main;
    double top_ = 34.0;
    double stripWidth_ = 180.0;
    double panelWidth_ = 460.0;
    QString message_ = QStringLiteral("Ready when you are");
    std::optional<Command> recording_;
    bool editing_ = false;
    qint64 count_ = 0;
    bool canUndo_ = false;
    bool canRedo_ = false;
    bool solid_ = false;
    double density_ = 0.2;
    bool authentication_ = false;
    bool hoverExpand_ = true;
    bool attachToWindows_ = true;
    bool followTabs_ = true;
    bool launchAtLogin_ = false;
    ShortcutMap shortcuts_;
};

// Keys of the persisted settings.
namespace SettingsKey {
inline const QString solid = QStringLiteral("solid");
inline const QString density = QStringLiteral("density");
inline const QString authentication = QStringLiteral("authentication");
inline const QString hoverExpand = QStringLiteral("hoverExpand");
inline const QString attachToWindows = QStringLiteral("attachToWindows");
inline const QString followTabs = QStringLiteral("followTabs");
inline const QString shortcuts = QStringLiteral("shortcuts");
inline const QString onboarded = QStringLiteral("onboarded");
} // namespace SettingsKey

} // namespace velmora
