// Settings and the autostart entry: what reaches the disk, and what is read back from it.
#include "platform/x11/X11Defaults.h"
#include "platform/x11/XdgLoginItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::x11;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(X11Defaults, WritesThroughAtOnceAndKeepsRegisteredDefaultsInMemory) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora/velmora.conf"));
    {
        X11Defaults store(path);
        store.registerDefaults({{QStringLiteral("density"), 0.2}, {QStringLiteral("hoverExpand"), true}});
        EXPECT_DOUBLE_EQ(store.doubleForKey(QStringLiteral("density")), 0.2);
        EXPECT_TRUE(store.boolForKey(QStringLiteral("hoverExpand")));
        EXPECT_FALSE(QFile::exists(path)) << "registered defaults are never written";

        store.setDouble(QStringLiteral("density"), 0.65);
        store.setBool(QStringLiteral("hoverExpand"), false);
        store.setData(QStringLiteral("shortcuts"), QByteArray("{\"1\":{\"keyCode\":18}}"));
        // Another reader sees the values before this store is gone: nothing waits for exit.
        X11Defaults other(path);
        EXPECT_DOUBLE_EQ(other.doubleForKey(QStringLiteral("density")), 0.65);
        EXPECT_FALSE(other.boolForKey(QStringLiteral("hoverExpand")));
        EXPECT_EQ(other.dataForKey(QStringLiteral("shortcuts")), QByteArray("{\"1\":{\"keyCode\":18}}"));
        EXPECT_FALSE(other.dataForKey(QStringLiteral("missing")).has_value());
    }
    EXPECT_FALSE(readAll(path).contains("0.2"));
}

TEST(X11Defaults, UnreadableFilesReadAsDefaultsAndAreKeptAside) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool setAside;
    };
    const std::vector<Case> cases = {
        {"binary junk", QByteArray("\x00\xff\xfe[General]\nsolid=true\n", 22), true},
        {"invalid UTF-8", QByteArray("[General]\nsolid=\xc3\x28true\n"), true},
        {"hand-edited text", QByteArray("[General]\nsolid = true\ndensity=abc\n"), false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("velmora.conf"));
        writeFile(path, c.bytes);
        X11Defaults store(path);
        store.registerDefaults({{QStringLiteral("density"), 0.2}});
        // A number that does not read as one falls back to the registered default.
        EXPECT_DOUBLE_EQ(store.doubleForKey(QStringLiteral("density")), 0.2) << c.name;
        EXPECT_EQ(store.boolForKey(QStringLiteral("solid")), !c.setAside) << c.name;
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("velmora.conf.corrupt-*")});
        ASSERT_EQ(aside.size(), c.setAside ? 1 : 0) << c.name;
        if (c.setAside) {
            EXPECT_EQ(readAll(dir.filePath(aside.front())), c.bytes) << c.name;
        }
        store.setBool(QStringLiteral("onboarded"), true);
        EXPECT_TRUE(X11Defaults(path).boolForKey(QStringLiteral("onboarded"))) << c.name;
    }
}

TEST(XdgLoginItem, RegistersAQuotedEntryAndReadsItsState) {
    QTemporaryDir dir;
    const QString entry = dir.filePath(QStringLiteral("autostart/velmora.desktop"));
    const QString exe = dir.filePath(QStringLiteral("my apps/100% \"velmora\""));
    writeFile(exe, "#!/bin/sh\n");
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);

    XdgLoginItem item(entry, exe);
    EXPECT_EQ(item.status(), 0);
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItem::kEnabled);
    const QByteArray text = readAll(entry);
    EXPECT_TRUE(text.contains("Exec=\"" + dir.path().toUtf8() + "/my apps/100%% \\\"velmora\\\"\"\n")) << text.constData();
    // Once the program is uninstalled, the session skips the entry instead of failing to start it.
    EXPECT_TRUE(text.contains("\nTryExec=" + dir.path().toUtf8() + "/my apps/100% \"velmora\"\n"))
        << text.constData();

    // Switched off by the desktop's own autostart settings.
    writeFile(entry, text + "Hidden=true\n");
    EXPECT_EQ(item.status(), 0);

    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(QFile::exists(entry));

    // An entry of the same name that someone else wrote is neither ours nor removed.
    writeFile(entry, "[Desktop Entry]\nType=Application\nExec=other\n");
    EXPECT_EQ(item.status(), 0);
    EXPECT_TRUE(item.unregisterItem());
    EXPECT_TRUE(QFile::exists(entry));
}

TEST(XdgLoginItem, RefusesExecutablesItCannotStartSafely) {
    struct Case {
        const char* name;
        const char* executable;
        bool buildTree;
    };
    // A build tree goes away with `make clean`; a line break would end the Exec line and let the
    // rest of the path add keys of its own.
    const Case cases[] = {
        {"build tree", "velmora", true},
        {"line break in the path", "velmora\nExec=false\nX", false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        if (c.buildTree)
            writeFile(dir.filePath(QStringLiteral("CMakeCache.txt")), "");
        const QString exe = dir.filePath(QString::fromUtf8(c.executable));
        writeFile(exe, "#!/bin/sh\n");
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
        const QString entry = dir.filePath(QStringLiteral("autostart/velmora.desktop"));
        XdgLoginItem item(entry, exe);
        EXPECT_FALSE(item.registerItem()) << c.name;
        EXPECT_FALSE(QFile::exists(entry)) << c.name;
        EXPECT_EQ(item.status(), 0) << c.name;
    }
}
