// Hot keys through the desktop's shortcut portal, against a stand-in portal on a private session bus:
// what is bound and how, presses coming back, changes, refusals, and presses from anyone but the portal.
#include "PrivateBus.h"
#include "platform/desktop/hotkeys/PortalHotKeyService.h"
#include "platform/desktop/hotkeys/RoutedHotKeyService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace velmora;
using velmora::desktop::PortalHotKeyService;

namespace {

// An entry of the portal's answer: a(sa{sv}) on the bus.
struct BoundShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const BoundShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BoundShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(BoundShortcut)

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The bus with the names of the connections made on it, dropped before the bus goes.
class TestBus {
public:
    ~TestBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
    }
    bool up() const { return !bus_.address.isEmpty(); }
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(bus_.address, name);
    }

private:
    PrivateBus bus_;
    QStringList names_;
};

// The portal as the desktop runs it, reduced to what the service uses. It answers every request at once
// and remembers what it was asked.
class StandInPortal : public QDBusVirtualObject {
public:
    struct Session {
        std::map<QString, QVariantMap> shortcuts; // id -> description, preferred_trigger
        bool closed = false;
    };
    std::map<QString, Session> sessions; // by handle, in the order opened
    std::vector<QString> opened;
    uint bindResponse = 0; // 0 bound, 1 cancelled by the user, 2 failed
    QStringList leftOut;   // ids the desktop does not bind
    // KDE's portal before Plasma 6: binds the shortcuts listed in CreateSession's options and answers
    // BindShortcuts by opening its settings, with an empty list.
    bool bindsAtCreation = false;
    int settingsOpened = 0;
    QStringList calls; // "create <handle>", "bind <handle>", "close <handle>", in the order received

    explicit StandInPortal(QDBusConnection bus) : bus_(bus) {
        qDBusRegisterMetaType<BoundShortcut>();
        qDBusRegisterMetaType<QList<BoundShortcut>>();
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (message.interface() == u"org.freedesktop.DBus.Properties" && member == u"Get") {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
        if (message.interface() == u"org.freedesktop.portal.Session" && member == u"Close") {
            sessions[message.path()].closed = true;
            calls << QStringLiteral("close ") + message.path();
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != kShortcuts)
            return false;
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().constLast());
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                    .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));

        QDBusMessage response = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        if (member == u"CreateSession") {
            const QString handle =
                QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                    .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            sessions[handle] = Session();
            opened.push_back(handle);
            calls << QStringLiteral("create ") + handle;
            QVariantMap results{{QStringLiteral("session_handle"), handle}};
            if (bindsAtCreation)
                results.insert(QStringLiteral("shortcuts"),
                               QVariant::fromValue(take(handle, options.value(QStringLiteral("shortcuts")))));
            response << 0u << results;
        } else if (member == u"BindShortcuts") {
            const QString handle = qdbus_cast<QDBusObjectPath>(message.arguments().at(0)).path();
            calls << QStringLiteral("bind ") + handle;
            QList<BoundShortcut> bound;
            if (bindsAtCreation)
                ++settingsOpened;
            else
                bound = take(handle, message.arguments().at(1));
            QVariantMap results;
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
            response << bindResponse << results;
        } else {
            return true;
        }
        connection.send(response);
        return true;
    }

    // The user presses the shortcut `id` of `session`; sent on `from` (the portal's own connection unless
    // the test plays another client).
    void press(const QString& session, const QString& id, QDBusConnection* from = nullptr) {
        QDBusMessage activated =
            QDBusMessage::createSignal(kPortalPath, kShortcuts, QStringLiteral("Activated"));
        activated << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
        (from ? *from : bus_).send(activated);
    }

    const QString& latest() const { return opened.back(); }

private:
    // Records the shortcuts `listed` (a(sa{sv})) for `handle`; returns those the desktop binds.
    QList<BoundShortcut> take(const QString& handle, const QVariant& listed) {
        QList<BoundShortcut> bound;
        if (!listed.canConvert<QDBusArgument>())
            return bound;
        const QDBusArgument list = listed.value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString id;
            QVariantMap properties;
            list.beginStructure();
            list >> id >> properties;
            list.endStructure();
            sessions[handle].shortcuts[id] = properties;
            if (!leftOut.contains(id))
                bound.append({id,
                              {{QStringLiteral("trigger_description"),
                                properties.value(QStringLiteral("preferred_trigger"))}}});
        }
        list.endArray();
        return bound;
    }

private:
    QDBusConnection bus_;
};

class PortalHotKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.up())
            GTEST_SKIP() << "dbus-daemon cannot start here";
        ASSERT_TRUE(portalBus.registerVirtualObject(kPortalPath, &portal, QDBusConnection::SubPath));
        ASSERT_TRUE(portalBus.registerService(QString::fromLatin1(PortalHotKeyService::kService)));
        service = std::make_unique<PortalHotKeyService>(
            client, [](const HotKeyID& id) { return QStringLiteral("command %1").arg(id.id); });
        service->onLateRefusal([this](const QString& reason) { refusals << reason; });
        service->installHandler(&PortalHotKeys::pressed, this);
    }

    static int pressed(const HotKeyEvent* event, void* self) {
        static_cast<PortalHotKeys*>(self)->presses.push_back(event->hotKeyID->id);
        return kNoErr;
    }

    bool boundIn(std::size_t sessions) {
        return QTest::qWaitFor(
            [&] { return portal.opened.size() == sessions && !service->session().isEmpty(); }, 5000);
    }

    TestBus bus;
    QDBusConnection portalBus = bus.connect(QStringLiteral("portal"));
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    StandInPortal portal{portalBus};
    std::unique_ptr<PortalHotKeyService> service;
    std::vector<std::uint32_t> presses;
    QStringList refusals;
};

} // namespace

TEST_F(PortalHotKeys, BindsTheSetOnceAndDeliversOnlyThePortalsPressesOfTheCurrentSession) {
    // ⌘1, ⌃⌥⇧F5, ⌘ with the keypad's 1: registered in one turn, bound in one session.
    ASSERT_TRUE(service->registerHotKey(18, 0x100, {1, 1}));
    ASSERT_TRUE(service->registerHotKey(96, 0x1a00, {1, 2}));
    ASSERT_TRUE(service->registerHotKey(83, 0x100, {1, 3}));
    EXPECT_FALSE(service->registerHotKey(200, 0x100, {1, 4})) << "a key without a name is refused at once";
    ASSERT_TRUE(boundIn(1));
    const auto& bound = portal.sessions.at(portal.latest()).shortcuts;
    ASSERT_EQ(bound.size(), 3u);
    const std::map<QString, QString> triggers = {
        {QStringLiteral("velmora-1-1"), QStringLiteral("LOGO+1")},
        {QStringLiteral("velmora-1-2"), QStringLiteral("CTRL+ALT+SHIFT+F5")},
        {QStringLiteral("velmora-1-3"), QStringLiteral("LOGO+KP_1")}};
    for (const auto& [id, trigger] : triggers) {
        ASSERT_TRUE(bound.contains(id)) << id.toStdString();
        EXPECT_EQ(bound.at(id).value(QStringLiteral("preferred_trigger")).toString(), trigger);
    }
    EXPECT_EQ(bound.at(QStringLiteral("velmora-1-2")).value(QStringLiteral("description")).toString(),
              "command 2");

    portal.press(portal.latest(), QStringLiteral("velmora-1-2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presses.empty(); }, 5000));
    EXPECT_EQ(presses, std::vector<std::uint32_t>{2});

    // Another client sending the portal's signal, a session that is not ours, an id we never bound:
    // none of them is a press. The portal's own press after them shows they have all been delivered.
    QDBusConnection intruder = bus.connect(QStringLiteral("intruder"));
    portal.press(portal.latest(), QStringLiteral("velmora-1-1"), &intruder);
    portal.press(QStringLiteral("/org/freedesktop/portal/desktop/session/other/s"),
                 QStringLiteral("velmora-1-1"));
    portal.press(portal.latest(), QStringLiteral("velmora-1-9"));
    portal.press(portal.latest(), QStringLiteral("velmora-1-3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == 2; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(presses, (std::vector<std::uint32_t>{2, 3}));
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(u'|').toStdString();
}

TEST_F(PortalHotKeys, AChangeRebindsInAFreshSessionAndTheOldOneIsClosed) {
    const auto first = service->registerHotKey(18, 0x100, {1, 1});
    const auto second = service->registerHotKey(19, 0x100, {1, 2});
    ASSERT_TRUE(boundIn(1));
    const QString old = portal.latest();

    // A recorded shortcut: the old combination goes, the new one comes, in one new session. It has the
    // same handle (KDE keeps the keys the user set under it): the old one is closed before it is opened.
    service->unregisterHotKey(*first);
    const auto replaced = service->registerHotKey(0, 0x1800, {1, 1});
    ASSERT_TRUE(boundIn(2));
    EXPECT_EQ(portal.latest(), old);
    EXPECT_EQ(portal.calls, (QStringList{QStringLiteral("create ") + old, QStringLiteral("bind ") + old,
                                         QStringLiteral("close ") + old, QStringLiteral("create ") + old,
                                         QStringLiteral("bind ") + old}));
    const auto& bound = portal.sessions.at(portal.latest()).shortcuts;
    EXPECT_EQ(bound.at(QStringLiteral("velmora-1-1")).value(QStringLiteral("preferred_trigger")).toString(),
              "CTRL+ALT+a");

    // A press of another session is not ours.
    portal.press(QStringLiteral("/org/freedesktop/portal/desktop/session/other/velmora"),
                 QStringLiteral("velmora-1-2"));
    portal.press(portal.latest(), QStringLiteral("velmora-1-1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presses.empty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(presses, std::vector<std::uint32_t>{1});

    // The last key given back closes the session: the desktop no longer holds any of ours.
    service->unregisterHotKey(*second);
    service->unregisterHotKey(*replaced);
    EXPECT_TRUE(QTest::qWaitFor([&] { return portal.calls.size() == 6; }, 5000));
    EXPECT_EQ(portal.calls.value(5), QStringLiteral("close ") + old);
    EXPECT_EQ(portal.opened.size(), 2u);
}

// KDE's portal in Plasma 5.27 binds what CreateSession lists, answers with it, and takes BindShortcuts
// as a request to open its shortcut settings: bound at creation, the service asks nothing more.
TEST_F(PortalHotKeys, APortalThatBindsAtCreationIsNotAskedAgain) {
    portal.bindsAtCreation = true;
    ASSERT_TRUE(service->registerHotKey(18, 0x100, {1, 1}));
    ASSERT_TRUE(service->registerHotKey(19, 0x100, {1, 2}));
    ASSERT_TRUE(boundIn(1));
    const auto& bound = portal.sessions.at(portal.latest()).shortcuts;
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound.at(QStringLiteral("velmora-1-2")).value(QStringLiteral("preferred_trigger")).toString(),
              "LOGO+2");
    EXPECT_EQ(bound.at(QStringLiteral("velmora-1-2")).value(QStringLiteral("description")).toString(),
              "command 2");

    portal.press(portal.latest(), QStringLiteral("velmora-1-2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !presses.empty(); }, 5000));
    EXPECT_EQ(presses, std::vector<std::uint32_t>{2});
    EXPECT_EQ(portal.settingsOpened, 0);
    EXPECT_EQ(portal.calls, QStringList{QStringLiteral("create ") + portal.latest()});
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join(u'|').toStdString();

    // One it leaves out is still reported.
    portal.leftOut = {QStringLiteral("velmora-1-3")};
    service->registerHotKey(20, 0x100, {1, 3});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refusals.isEmpty(); }, 5000));
    EXPECT_EQ(refusals, QStringList{QStringLiteral("the desktop did not bind command 3")});
    EXPECT_EQ(portal.settingsOpened, 0);
}

TEST_F(PortalHotKeys, RefusalsAreReportedWithWhatWasLeftOut) {
    struct Case {
        uint response;
        QStringList leftOut;
        const char* reason;
    };
    const Case cases[] = {
        {2, {}, "the desktop turned the shortcuts down"},
        {0, {QStringLiteral("velmora-1-2")}, "the desktop did not bind command 2"},
    };
    std::uint32_t id = 0;
    for (const Case& c : cases) {
        refusals.clear();
        portal.bindResponse = c.response;
        portal.leftOut = c.leftOut;
        ++id;
        service->registerHotKey(18 + id, 0x100, {1, id});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !refusals.isEmpty(); }, 5000)) << c.reason;
        EXPECT_EQ(refusals, QStringList{QString::fromLatin1(c.reason)});
    }
}

// Asked once at start-up, blocking: the portal answers from another process, here from another thread.
TEST_F(PortalHotKeys, OfferedOnlyWhereThePortalHasGlobalShortcuts) {
    class VersionAnswer : public QDBusVirtualObject {
    public:
        QString introspect(const QString&) const override { return {}; }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            if (message.member() != u"Get" || message.arguments().value(0).toString() != kShortcuts)
                connection.send(
                    message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no such")));
            else
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(1u))));
            return true;
        }
    };
    portalBus.unregisterService(QString::fromLatin1(PortalHotKeyService::kService));
    EXPECT_FALSE(PortalHotKeyService::offered(client, 2000)) << "no portal on the bus";

    struct Running : QThread {
        ~Running() override {
            quit();
            wait();
        }
    } thread;
    thread.start();
    VersionAnswer answer;
    answer.moveToThread(&thread);
    QDBusConnection answering = bus.connect(QStringLiteral("answering"));
    ASSERT_TRUE(answering.registerVirtualObject(kPortalPath, &answer));
    ASSERT_TRUE(answering.registerService(QString::fromLatin1(PortalHotKeyService::kService)));
    EXPECT_TRUE(PortalHotKeyService::offered(client, 2000));
    answering.unregisterObject(kPortalPath);
    answering.unregisterService(QString::fromLatin1(PortalHotKeyService::kService));
}
