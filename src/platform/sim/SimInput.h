#pragma once

#include "platform/HotKeyService.h"
#include "platform/KeyMonitor.h"
#include "platform/Pointer.h"

#include <functional>
#include <map>
#include <set>
#include <utility>

namespace velmora::sim {

class SimPanels;

class SimPointer : public Pointer {
public:
    // Assigning a position is a move of the pointer: it announces the motion to a watch, if any.
    class Position {
    public:
        explicit Position(SimPointer& owner) : owner_(owner) {}
        Position(const Position&) = delete;
        Position& operator=(const Position&) = delete;
        Position& operator=(Point p);
        operator Point() const { return value_; }

    private:
        SimPointer& owner_;
        Point value_;
    };

    Point location() const override { return position; }
    bool located() const override { return isLocated; }
    std::uint32_t pressedButtons() const override { return buttons; }
    void watchForMotion(std::function<void()> moved) override { watch_ = std::move(moved); }
    void stopWatchingMotion() override { watch_ = nullptr; }

    // Someone waits for the pointer to move.
    bool watchingMotion() const { return watch_ != nullptr; }

    Position position{*this};
    std::uint32_t buttons = 0;
    // False: the pointer is over something the platform cannot see; `position` is then stale.
    bool isLocated = true;

private:
    std::function<void()> watch_;
};

// Local key monitors; key presses the test types go to the monitors, else to the key panel.
class SimKeyMonitor : public KeyMonitor {
public:
    explicit SimKeyMonitor(SimPanels& panels) : panels_(panels) {}
    Token addMonitor(std::function<void(const KeyEvent&)> handler) override;
    void removeMonitor(Token token) override { monitors_.erase(token); }

    int installed() const { return static_cast<int>(monitors_.size()); }
    // A key press reaching our windows.
    void type(const KeyEvent& event);

private:
    SimPanels& panels_;
    std::map<Token, std::function<void(const KeyEvent&)>> monitors_;
    Token next_ = 1;
};

// System-wide hot keys. The test can refuse combinations (held by another program) and press keys.
class SimHotKeyService : public HotKeyService {
public:
    std::optional<Ref> installHandler(Handler handler, void* userData) override;
    void removeHandler(Ref handler) override;
    std::optional<Ref> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) override;
    void unregisterHotKey(Ref ref) override;
    void onLateRefusal(std::function<void(const QString& reason)> report) override {
        lateRefusal_ = std::move(report);
    }

    struct Registration {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        HotKeyID id;
    };
    // Combinations the system refuses.
    std::set<std::pair<std::uint32_t, std::uint32_t>> refused;
    // Every successful system registration, for counting.
    int registrations = 0;
    int unregistrations = 0;

    const std::map<Ref, Registration>& registered() const { return registered_; }
    bool isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const;
    // The id held by the combination, if registered.
    std::optional<std::uint32_t> idFor(std::uint32_t keyCode, std::uint32_t modifiers) const;
    bool handlerInstalled() const { return handler_ != nullptr; }
    // The user presses a combination; returns whether it reached our handler, and its status.
    std::optional<int> press(std::uint32_t keyCode, std::uint32_t modifiers);
    // The system calls the handler with a raw event (or none) and user data as given.
    int deliver(const HotKeyEvent* event, bool withUserData);
    // The system turns the registered combinations down after accepting them.
    void refuseLater(const QString& reason) {
        if (lateRefusal_)
            lateRefusal_(reason);
    }

private:
    std::function<void(const QString&)> lateRefusal_;
    Handler handler_ = nullptr;
    void* userData_ = nullptr;
    Ref handlerRef_ = 0;
    std::map<Ref, Registration> registered_;
    Ref next_ = 1;
};

} // namespace velmora::sim
