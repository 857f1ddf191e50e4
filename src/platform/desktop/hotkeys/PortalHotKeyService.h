#pragma once

#include "platform/HotKeyService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace velmora::desktop {

// Hot keys through the desktop's GlobalShortcuts portal: the compositor itself watches for the
// combinations and tells us over D-Bus, whichever window has the keyboard. Registering is asynchronous
// on the portal's side: a registration is accepted here when its key can be named, and the whole set
// is handed to the portal in one session on the next turn of the event loop (a portal binds a
// session's shortcuts once, so every change opens a new session and closes the old one). A portal that
// refuses the set, or leaves some out, is a late refusal.
class PortalHotKeyService final : public QObject, public HotKeyService {
    Q_OBJECT
public:
    // The portal's service on the session bus.
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";

    // `describe` names a hot key for the desktop's shortcut settings.
    PortalHotKeyService(QDBusConnection bus, std::function<QString(const HotKeyID&)> describe,
                        QObject* parent = nullptr);
    // Closes the portal session, which gives the combinations back.
    ~PortalHotKeyService() override;

    // Whether the bus has a portal that offers global shortcuts; asks it, waiting at most `timeoutMs`.
    static bool offered(QDBusConnection bus, int timeoutMs);

    std::optional<Ref> installHandler(Handler handler, void* userData) override;
    void removeHandler(Ref handler) override;
    std::optional<Ref> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) override;
    void unregisterHotKey(Ref ref) override;
    void onLateRefusal(std::function<void(const QString& reason)> report) override {
        refused_ = std::move(report);
    }

    // The session the shortcuts are bound in, once the portal has answered; empty before.
    QString session() const { return bound_ ? session_ : QString(); }

private slots:
    void onCreated(uint response, const QVariantMap& results);
    void onBound(uint response, const QVariantMap& results);
    // Activated(o session, s shortcut id, t timestamp, a{sv} options).
    void onActivated(const QDBusMessage& message);

private:
    struct Registration {
        HotKeyID id;
        QString trigger;
    };

    void scheduleBind();
    void bind();
    void closeSession();
    // The registrations as the portal lists shortcuts: a(sa{sv}) of id, description, preferred trigger.
    QVariant shortcutList() const;
    // Reports the registrations missing from `bound`, the ids the portal says it bound.
    void reportMissing(const QStringList& bound);
    // Calls `method` on the portal with a fresh request token and routes the request's Response to `slot`.
    void request(const QString& method, QList<QVariant> arguments, QVariantMap options, const char* slot);
    static QString shortcutId(const HotKeyID& id);

    QDBusConnection bus_;
    std::function<QString(const HotKeyID&)> describe_;
    std::function<void(const QString&)> refused_;
    std::map<Ref, Registration> registrations_;
    Ref nextRef_ = 1;
    Handler handler_ = nullptr;
    void* userData_ = nullptr;
    std::optional<Ref> handlerRef_;
    bool bindPending_ = false;
    // The request whose Response is awaited; responses to older requests are ignored.
    QString pendingRequest_;
    QString session_;
    bool bound_ = false;
    unsigned tokenCounter_ = 0;
};

} // namespace velmora::desktop
