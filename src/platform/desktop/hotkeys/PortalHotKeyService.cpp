#include "platform/desktop/hotkeys/PortalHotKeyService.h"

#include "platform/desktop/hotkeys/XdgTrigger.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStringList>
#include <QTimer>

namespace {

// One entry of the portal's shortcut lists: an id and its properties (a(sa{sv}) on the bus).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace velmora::desktop {

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Where the portal puts the request made with `token`: it is known before the call, so its Response
// is listened for before it can be sent.
QString requestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// The ids of the shortcuts a portal's answer lists as bound.
QStringList boundIds(const QVariantMap& results) {
    PortalShortcuts shortcuts;
    const QVariant listed = results.value(QStringLiteral("shortcuts"));
    if (listed.canConvert<QDBusArgument>())
        listed.value<QDBusArgument>() >> shortcuts;
    QStringList ids;
    for (const PortalShortcut& shortcut : shortcuts)
        ids << shortcut.id;
    return ids;
}

// A handle the portal gives as a string in some versions and as an object path in others.
QString handleOf(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

PortalHotKeyService::PortalHotKeyService(QDBusConnection bus,
                                         std::function<QString(const HotKeyID&)> describe, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), describe_(std::move(describe)) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    // Only the portal's own service may press our keys: the bus delivers the signal from its owner alone.
    bus_.connect(QString::fromLatin1(kService), kPath, kInterface, QStringLiteral("Activated"), this,
                 SLOT(onActivated(QDBusMessage)));
}

PortalHotKeyService::~PortalHotKeyService() {
    bus_.disconnect(QString::fromLatin1(kService), kPath, kInterface, QStringLiteral("Activated"), this,
                    SLOT(onActivated(QDBusMessage)));
    if (!pendingRequest_.isEmpty())
        bus_.disconnect(QString::fromLatin1(kService), pendingRequest_, kRequestInterface,
                        QStringLiteral("Response"), this, nullptr);
    closeSession();
}

bool PortalHotKeyService::offered(QDBusConnection bus, int timeoutMs) {
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kService), kPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt() >= 1;
}

std::optional<HotKeyService::Ref> PortalHotKeyService::installHandler(Handler handler, void* userData) {
    if (!handler)
        return std::nullopt;
    handler_ = handler;
    userData_ = userData;
    handlerRef_ = nextRef_++;
    return handlerRef_;
}

void PortalHotKeyService::removeHandler(Ref handler) {
    if (handlerRef_ != handler)
        return;
    handler_ = nullptr;
    userData_ = nullptr;
    handlerRef_.reset();
}

std::optional<HotKeyService::Ref> PortalHotKeyService::registerHotKey(std::uint32_t keyCode,
                                                                      std::uint32_t modifiers, HotKeyID id) {
    std::optional<QString> trigger = xdgTrigger(keyCode, modifiers);
    if (!trigger)
        return std::nullopt;
    const Ref ref = nextRef_++;
    registrations_[ref] = {id, *trigger};
    scheduleBind();
    return ref;
}

void PortalHotKeyService::unregisterHotKey(Ref ref) {
    if (registrations_.erase(ref))
        scheduleBind();
}

void PortalHotKeyService::scheduleBind() {
    // The shortcuts change in bursts (all four at start, one per recording): one session per burst.
    if (bindPending_)
        return;
    bindPending_ = true;
    QTimer::singleShot(0, this, [this] { bind(); });
}

void PortalHotKeyService::bind() {
    bindPending_ = false;
    closeSession();
    if (registrations_.empty())
        return;
    // With no app id (the portal knows host apps by none), KDE names the shortcuts' group in its
    // settings after the session's token: one token for every session keeps the group, and the keys the
    // user gave it there, from one run and one change to the next, instead of leaving a stale group behind
    // each time. The old session is closed first, so the handle is free again.
    // KDE's portal before Plasma 6 binds the shortcuts listed when the session is created and answers
    // BindShortcuts by opening its shortcut settings; portals that follow the later interface ignore the
    // list and bind on BindShortcuts.
    request(QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), QStringLiteral("velmora")},
             {QStringLiteral("shortcuts"), shortcutList()}},
            SLOT(onCreated(uint, QVariantMap)));
}

QVariant PortalHotKeyService::shortcutList() const {
    PortalShortcuts shortcuts;
    for (const auto& [ref, registration] : registrations_) {
        QVariantMap properties;
        properties.insert(QStringLiteral("description"), describe_ ? describe_(registration.id) : QString());
        properties.insert(QStringLiteral("preferred_trigger"), registration.trigger);
        shortcuts.append({shortcutId(registration.id), properties});
    }
    return QVariant::fromValue(shortcuts);
}

void PortalHotKeyService::closeSession() {
    if (!session_.isEmpty()) {
        bus_.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(kService), session_,
                                                      QStringLiteral("org.freedesktop.portal.Session"),
                                                      QStringLiteral("Close")));
    }
    session_.clear();
    bound_ = false;
}

void PortalHotKeyService::request(const QString& method, QList<QVariant> arguments, QVariantMap options,
                                  const char* slot) {
    const QString token = QStringLiteral("velmora%1").arg(++tokenCounter_);
    options.insert(QStringLiteral("handle_token"), token);
    if (!pendingRequest_.isEmpty())
        bus_.disconnect(QString::fromLatin1(kService), pendingRequest_, kRequestInterface,
                        QStringLiteral("Response"), this, nullptr);
    pendingRequest_ = requestPath(bus_, token);
    bus_.connect(QString::fromLatin1(kService), pendingRequest_, kRequestInterface,
                 QStringLiteral("Response"), this, slot);

    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), kPath, kInterface, method);
    arguments << options;
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, method](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError() && refused_)
            refused_(QStringLiteral("the desktop's shortcut portal failed (%1: %2)")
                         .arg(method, w->error().message()));
    });
}

void PortalHotKeyService::onCreated(uint response, const QVariantMap& results) {
    if (response != 0) {
        if (refused_)
            refused_(QStringLiteral("the desktop did not open a shortcut session"));
        return;
    }
    session_ = handleOf(results.value(QStringLiteral("session_handle")));
    if (session_.isEmpty())
        return;

    // A portal that bound the list given with the session says so by listing what it bound.
    const QStringList boundAtCreation = boundIds(results);
    if (!boundAtCreation.isEmpty()) {
        bound_ = true;
        reportMissing(boundAtCreation);
        return;
    }
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), shortcutList(), QString()}, {},
            SLOT(onBound(uint, QVariantMap)));
}

void PortalHotKeyService::onBound(uint response, const QVariantMap& results) {
    if (response != 0) {
        if (refused_)
            refused_(QStringLiteral("the desktop turned the shortcuts down"));
        return;
    }
    bound_ = true;
    if (results.contains(QStringLiteral("shortcuts")))
        reportMissing(boundIds(results));
}

void PortalHotKeyService::reportMissing(const QStringList& bound) {
    // The portal answers with the shortcuts it bound; one it left out will never fire.
    QStringList missing;
    for (const auto& [ref, registration] : registrations_) {
        const QString id = shortcutId(registration.id);
        if (!bound.contains(id))
            missing << (describe_ ? describe_(registration.id) : id);
    }
    if (!missing.isEmpty() && refused_)
        refused_(QStringLiteral("the desktop did not bind %1").arg(missing.join(QStringLiteral(", "))));
}

void PortalHotKeyService::onActivated(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (!bound_ || !handler_ || arguments.size() < 2 || message.signature().left(2) != u"os")
        return;
    if (arguments.at(0).value<QDBusObjectPath>().path() != session_)
        return;
    const QString id = arguments.at(1).toString();
    for (const auto& [ref, registration] : registrations_) {
        if (shortcutId(registration.id) != id)
            continue;
        const HotKeyEvent event{registration.id};
        handler_(&event, userData_);
        return;
    }
}

QString PortalHotKeyService::shortcutId(const HotKeyID& id) {
    return QStringLiteral("velmora-%1-%2").arg(id.signature).arg(id.id);
}

} // namespace velmora::desktop
