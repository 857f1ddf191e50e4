#pragma once

#include "hotkeys/HotKeys.h"
#include "masks/MaskPanel.h"
#include "masks/Snapshot.h"
#include "masks/OverlayPanel.h"
#include "model/Model.h"
#include "platform/Platform.h"
#include "windows/Windows.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// The one object that owns every window, timer and stack of the program. Its operations are
// defined in the folder of the subsystem that owns them:
//   app/      start-up, shutdown, screen changes, command routing, the undo-shortcut window
//   masks/    history, mask panels, mask commands, area selection
//   windows/  anchors and the tracking loop
//   cover/    the full-screen cover and the authenticated reveal
//   notch/    notch layout and hover behaviour
//   hotkeys/  applying and recording shortcuts
// Everything runs on the main thread. Callbacks handed to the platform hold the controller
// weakly (QPointer) and do nothing once it is gone.
class Controller : public QObject {
    Q_OBJECT

public:
    explicit Controller(const Platform& platform, QObject* parent = nullptr);
    ~Controller() override;

    const Platform& platform() const { return platform_; }

    // --- Start-up, shutdown and screens (app/Controller.cpp) ---
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    void displaysChanged();
    // Run the operation of a command, as its hot key does.
    void runCommand(Command command);
    // The "Quit" button: release everything, then end the application.
    void quit();
    // The Edit menu that gives text fields their editing key equivalents.
    static std::vector<MenuItem> editMenu();

    // --- Window levels ---
    int baseLevel() const { return baseLevel_; }
    int maskLevel() const { return baseLevel_ + 1; }
    int notchLevel() const { return baseLevel_ + 2; }
    int selectionLevel() const { return baseLevel_ + 3; }
    int coverLevel() const { return baseLevel_ + 4; }

    // --- Status line and undo-shortcut window (app/UndoKeys.cpp) ---
    void refreshUndoKeys();
    // Keep ⌘Z / ⇧⌘Z for 8 seconds from now.
    void openUndoWindow();
    // The first step of every poll tick: close an undo window whose time is up.
    void closeExpiredUndoWindow(Date now);

    // --- Login item (model/LaunchAtLogin.cpp) ---
    void setLaunchAtLogin(bool wanted);

    // --- Mask history (masks/History.cpp) ---
    Snapshot snapshot() const;
    void recordUndo(const Snapshot& before, const QString& action);
    void undo();
    void redo();
    void restore(const Snapshot& target);
    void beginMaskEdit(MaskPanel& panel);
    void endMaskEdit(MaskPanel& panel);

    // --- Mask panels (masks/MaskPanelFactory.cpp) ---
    std::shared_ptr<MaskPanel> makeMaskPanel(const MaskSpec& spec);
    // Glass or solid content for `panel`; returns the tint of glass, none for solid.
    TintLayer* makeGlass(OverlayPanel& panel, bool solid, bool rounded, double width, double height,
                         double density);
    // Keep a closed panel alive until the event being handled is over: the event may have come
    // from the panel's own view, which must not be destroyed under its feet.
    void releaseAfterEvent(std::shared_ptr<OverlayPanel> panel);

    // --- Mask commands (masks/MaskCommands.cpp) ---
    void addMask(const Rect& rect);
    void removeMask(MaskPanel* panel);
    void clearMasks();
    void applyEditing(bool editing);
    void applyDensity();

    // --- Area selection (masks/Selection.cpp) ---
    void beginSelection();
    void endSelection();
    void completeSelection(OverlayPanel& overlay, const Rect& rect);

    // --- Window anchors and tracking (windows/Attach.cpp, windows/Tracking.cpp) ---
    std::optional<WindowAnchor> attachToWindow(const Rect& frame);
    void promptForAccessibility();
    void updateTracking();
    void track();
    void attachmentSettingsChanged();

    // --- Full-screen cover (cover/Cover.cpp) ---
    void toggleCover();
    void raiseCovers();
    void reveal();
    // The main-thread step that receives the authentication result.
    void authenticationReplied(bool success);
    void uncover();

    // --- Notch panel (notch/NotchLayout.cpp, notch/Hover.cpp) ---
    void layoutNotch(bool animate);
    void hoverTick();
    // Run the hover tick again if it had stopped: something it watches may have changed.
    void wakeHoverTick();
    void expand();
    void collapse();
    void togglePanel();
    // The page buttons of the open panel: switch pages, then lay out again (animated).
    void showPage(Page page);

    // --- Shortcuts (hotkeys/ApplyShortcuts.cpp, hotkeys/Recording.cpp) ---
    void applyShortcuts();
    // The hot-key action of a command; it holds the controller weakly.
    HotKeys::Action commandAction(Command command);
    void startRecording(Command command);
    void stopRecording();
    void handleRecordedKey(const KeyEvent& event);
    void resetShortcuts();

    // --- State. Public so that each subsystem's operations and the tests can read it. ---
    Model model;
    HotKeys keys;
    std::unique_ptr<OverlayPanel> notch;
    Rect notchTarget;
    std::vector<std::shared_ptr<MaskPanel>> masks;
    std::vector<std::shared_ptr<OverlayPanel>> selectors;
    std::vector<std::shared_ptr<OverlayPanel>> covers;     // one per screen, each with its button
    std::vector<std::shared_ptr<OverlayPanel>> coverFill;  // the desktop no screen shows, buttonless
    std::vector<std::shared_ptr<OverlayPanel>> closedPanels;  // released on the next event-loop turn
    std::vector<TintLayer*> coverTints;
    std::vector<Snapshot> undoStack;
    std::vector<Snapshot> redoStack;
    std::optional<Snapshot> editStart;
    Date undoWindowUntil = kDistantPast;
    bool undoWindowArmed = false;
    // Fires once, at the end of the undo window.
    std::unique_ptr<Timer> undoWindowTimer;
    // The hover tick; none while it sleeps, waiting for the pointer to move.
    std::unique_ptr<Timer> pollTimer;
    bool hoverAsleep = false;
    // The tick stops when it can change nothing (off: it runs for as long as the program does).
    bool hoverTickStopsWhenIdle = true;
    // Where the last tick saw the pointer.
    std::optional<Point> lastPointer;
    // Whether the last tick knew where the pointer was (see Pointer::located).
    bool pointerLocated = true;
    qint64 hoverDwell = 0;
    std::optional<Date> leaveAt;
    Date holdOpenUntil = kDistantPast;
    bool hoverSuppressed = false;
    std::unique_ptr<Timer> trackTimer;
    qint64 trackTick = 0;
    // Tracking runs on the window server's news of changes instead of the timer.
    bool trackWatching = false;
    // A run of the tracking is posted for the end of the current event.
    bool trackPosted = false;
    // The window list of the last tracking run.
    Windows::ListMemo trackList;
    bool askedForAccessibility = false;
    std::optional<KeyMonitor::Token> keyMonitor;
    bool authBusy = false;
    bool isCovered = false;

private:
    Date now() const { return platform_.clock.now(); }
    void startHoverTick();
    void hoverStep(Date t, Point pointer);
    // Whether a tick after this one could change anything.
    bool hoverTickNeeded(Point pointer, bool moved) const;
    void armUndoWindowTimer();

    Platform platform_;
    const int baseLevel_;
    bool terminated_ = false;
};

} // namespace velmora
