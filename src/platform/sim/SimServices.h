#pragma once

#include "platform/Application.h"
#include "platform/Authenticator.h"
#include "platform/DefaultsStore.h"
#include "platform/LoginItem.h"
#include "platform/Screens.h"

#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::sim {

class SimApplication : public Application {
public:
    void setAccessoryPolicy() override { accessory = true; }
    void installEditMenu(const std::vector<MenuItem>& items) override { menu = items; }
    void terminate() override { ++terminateRequests; }
    qint64 processId() const override { return pid; }

    bool accessory = false;
    std::vector<MenuItem> menu;
    int terminateRequests = 0;
    qint64 pid = 4242;
};

// Displays the test sets; every change is reported to the handler at once.
class SimScreens : public Screens {
public:
    std::vector<Screen> screens() const override { return list; }
    Rect desktopFrame() const override;
    void onScreensChanged(std::function<void()> changed) override { handler = std::move(changed); }

    // Replace the displays and tell the program.
    void set(std::vector<Screen> screens);
    // A display without camera housing: menu bar `menuBar` high, no docks.
    static Screen plain(const Rect& frame, double menuBar = 24);

    std::vector<Screen> list;
    // The desktop when a test sets it; else the smallest rectangle holding every screen.
    std::optional<Rect> desktop;
    std::function<void()> handler;
};

// Authentication whose outcome the test delivers later, from another thread.
class SimAuthenticator : public Authenticator {
public:
    bool canEvaluate() override { return available; }
    void evaluate(const QString& reason, std::function<void(bool)> reply) override;
    // The person answers the pending prompt; the reply arrives on a thread of its own.
    void answer(bool success);
    bool pending() const { return static_cast<bool>(reply_); }

    bool available = true;
    int evaluations = 0;
    QString lastReason;

private:
    std::function<void(bool)> reply_;
};

class SimLoginItem : public LoginItem {
public:
    int status() const override { return statusValue; }
    bool registerItem() override;
    bool unregisterItem() override;

    int statusValue = 0;
    bool refuse = false;
};

// An in-memory settings store with a registration domain and a log of writes.
class SimDefaults : public DefaultsStore {
public:
    void registerDefaults(const QVariantMap& defaults) override;
    bool boolForKey(const QString& key) const override;
    double doubleForKey(const QString& key) const override;
    std::optional<QByteArray> dataForKey(const QString& key) const override;
    void setBool(const QString& key, bool value) override { write(key, value); }
    void setDouble(const QString& key, double value) override { write(key, value); }
    void setData(const QString& key, const QByteArray& value) override { write(key, value); }

    QVariantMap stored;       // what is on disk
    QVariantMap registered;   // the volatile registration domain
    std::vector<std::pair<QString, QVariant>> writes;
    // Called after each write, to see the order of writes against other effects.
    std::function<void(const QString&)> onWrite;

private:
    void write(const QString& key, const QVariant& value);
    QVariant lookup(const QString& key, bool fromStore) const;
};

} // namespace velmora::sim
