// Settings and the autostart entry: what reaches the disk, and what is read back from it.
#include "platform/desktop/settings/SettingsText.h"
#include "platform/desktop/settings/IniDefaultsStore.h"
#include "platform/desktop/settings/XdgLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::desktop;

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

TEST(IniDefaultsStore, WritesThroughAtOnceAndKeepsRegisteredDefaultsInMemory) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora/velmora.conf"));
    {
        IniDefaultsStore store(path);
        store.registerDefaults({{QStringLiteral("density"), 0.2}, {QStringLiteral("hoverExpand"), true}});
        EXPECT_DOUBLE_EQ(store.doubleForKey(QStringLiteral("density")), 0.2);
        EXPECT_TRUE(store.boolForKey(QStringLiteral("hoverExpand")));
        EXPECT_FALSE(QFile::exists(path)) << "registered defaults are never written";

        store.setDouble(QStringLiteral("density"), 0.65);
        store.setBool(QStringLiteral("hoverExpand"), false);
        store.setData(QStringLiteral("shortcuts"), QByteArray("{\"1\":{\"keyCode\":18}}"));
        // Another reader sees the values before this store is gone: nothing waits for exit.
        IniDefaultsStore other(path);
        EXPECT_DOUBLE_EQ(other.doubleForKey(QStringLiteral("density")), 0.65);
        EXPECT_FALSE(other.boolForKey(QStringLiteral("hoverExpand")));
        EXPECT_EQ(other.dataForKey(QStringLiteral("shortcuts")), QByteArray("{\"1\":{\"keyCode\":18}}"));
        EXPECT_FALSE(other.dataForKey(QStringLiteral("missing")).has_value());
    }
    EXPECT_FALSE(readAll(path).contains("0.2"));
}

TEST(IniDefaultsStore, UnreadableFilesReadAsDefaultsAndAreKeptAside) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool setAside;
        bool solid = false;
    };
    const std::vector<Case> cases = {
        {"binary junk", QByteArray("\x00\xff\xfe[General]\nsolid=true\n", 22), true},
        {"invalid UTF-8", QByteArray("[General]\nsolid=\xc3\x28true\n"), true},
        {"hand-edited text", QByteArray("[General]\nsolid = true\ndensity=abc\n"), false, true},
        // Not one key of ours: whatever it is, it is not a settings file, and the first write
        // must not replace it.
        {"a megabyte of x", QByteArray(1 << 20, 'x'), true},
        {"a line of x", QByteArray(300, 'x'), true},
        {"someone else's keys", QByteArray("[General]\nvolume=11\n[Other]\nsolid=true\n"), true},
        // Typed values are never decoded: one that would crash the decoder (100,000 nested
        // maps) makes the file too large to be ours, and a small one reads as absent.
        {"a deeply nested typed value",
         "[General]\nsolid=@Variant(" +
             QByteArray("\\x00\\x00\\x00\\x08\\x00\\x00\\x00\\x01\\x00\\x00\\x00\\x00").repeated(100000) + ")\n",
         true},
        {"typed values", QByteArray("[General]\nsolid=@Variant(\\0\\0\\0\\x1\\x1)\n"
                                    "density=@Variant(\\0\\0\\0\\x6?\\xe0\\0\\0\\0\\0\\0\\0)\n"),
         false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("velmora.conf"));
        writeFile(path, c.bytes);
        IniDefaultsStore store(path);
        store.registerDefaults({{QStringLiteral("density"), 0.2}});
        // A number that does not read as one falls back to the registered default.
        EXPECT_DOUBLE_EQ(store.doubleForKey(QStringLiteral("density")), 0.2) << c.name;
        EXPECT_EQ(store.boolForKey(QStringLiteral("solid")), c.solid) << c.name;
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("velmora.conf.corrupt-*")});
        ASSERT_EQ(aside.size(), c.setAside ? 1 : 0) << c.name;
        if (c.setAside) {
            EXPECT_EQ(readAll(dir.filePath(aside.front())), c.bytes) << c.name;
        }
        store.setBool(QStringLiteral("onboarded"), true);
        EXPECT_TRUE(IniDefaultsStore(path).boolForKey(QStringLiteral("onboarded"))) << c.name;
    }
}

// The file as Velmora has always written it (by QSettings): it must read the same and be written
// back byte for byte, so files of earlier versions keep working and diffs stay quiet.
TEST(SettingsText, ReadsAndWritesTheFormatEarlierVersionsWrote) {
    const QByteArray written =
        "[General]\n"
        "density=0.65\n"
        "hoverExpand=false\n"
        "onboarded=true\n"
        "shortcuts=\"@ByteArray({\\\"1\\\":{\\\"keyCode\\\":18,\\\"label\\\":\\\"\\xe2\\x8c\\x98\\x31\\\",\\\"modifiers\\\":256},"
        "\\\"2\\\":{\\\"keyCode\\\":0,\\\"label\\\":\\\"\\\\\\\\ a;b=c\\t\\\",\\\"modifiers\\\":0}})\"\n"
        "solid=true\n";
    const QByteArray shortcuts = "{\"1\":{\"keyCode\":18,\"label\":\"\xe2\x8c\x98"
                                 "1\",\"modifiers\":256},\"2\":{\"keyCode\":0,\"label\":\"\\\\ a;b=c\t\",\"modifiers\":0}}";
    const QStringList keys{"density", "hoverExpand", "onboarded", "shortcuts", "solid"};
    const settings::SettingsText text = settings::parseSettingsText(written, keys);
    ASSERT_TRUE(text.problem.isEmpty()) << text.problem.toStdString();
    EXPECT_EQ(text.values.value("shortcuts"), QVariant(shortcuts));
    EXPECT_EQ(text.values.value("density"), QVariant(QStringLiteral("0.65")));
    EXPECT_EQ(settings::formatSettingsText({{"density", 0.65},
                                            {"hoverExpand", false},
                                            {"onboarded", true},
                                            {"shortcuts", shortcuts},
                                            {"solid", true}}),
              written);
    EXPECT_EQ(settings::formatSettingsText(text.values), written);

    // What people write by hand.
    struct Case {
        const char* name;
        QByteArray text;
        QVariant solid;
    };
    const std::vector<Case> cases = {
        {"no section", "solid=yes\n", QStringLiteral("yes")},
        {"blanks, a comment, CRLF", "\xef\xbb\xbf; mine\r\n[General]\r\n  solid =  true  ; why not\r\n", QStringLiteral("true")},
        {"quoted", "solid=\" on \"\n", QStringLiteral(" on ")},
        {"an escaped @", "solid=@@x\n", QStringLiteral("@x")},
        {"a list", "solid=1,2\n", QVariant()},
        {"a typed value", "solid=@Rect(1 2 3 4)\n", QVariant()},
        {"a bad escape", "solid=\\x\n", QVariant()},
        {"the last one wins", "solid=1\nsolid=0\n", QStringLiteral("0")},
        {"another section", "[Window]\nsolid=1\n", QVariant()},
    };
    for (const Case& c : cases) {
        const settings::SettingsText t = settings::parseSettingsText(c.text, keys);
        EXPECT_TRUE(t.problem.isEmpty()) << c.name;
        EXPECT_EQ(t.values.value("solid"), c.solid) << c.name;
    }
    // Lines of others are kept when the file is written again.
    const settings::SettingsText mixed =
        settings::parseSettingsText("[General]\nsolid=true\nmine=\"a,b\"\n[Window]\nx=1\n", keys);
    EXPECT_EQ(settings::formatSettingsText(mixed.values, mixed.foreign),
              "[General]\nsolid=true\nmine=\"a,b\"\n\n[Window]\nx=1\n");
    EXPECT_FALSE(settings::parseSettingsText("[General]\nsolid\n", keys).problem.isEmpty());
    EXPECT_FALSE(settings::parseSettingsText("[General\nsolid=1\n", keys).problem.isEmpty());
}

// A FIFO, a device or a folder at the file's path is read as nothing, without waiting, and left
// exactly as it is: writes stay in memory.
TEST(IniDefaultsStore, LeavesWhatIsNotARegularFileAloneAndNeverBlocks) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        mode_t type;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const QString& p) { ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, S_IFIFO},
        {"a link to a device", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/null", p)); }, S_IFCHR},
        {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, S_IFDIR},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name).replace(' ', '_'));
        c.make(path);
        auto store = std::async(std::launch::async, [path] { return std::make_unique<IniDefaultsStore>(path); });
        if (store.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Free the reader stuck on the FIFO, and put a file in its place for any later open,
            // so that the test can end; then fail.
            const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            writeFile(path + QStringLiteral(".plain"), "");
            QFile::remove(path);
            QFile::rename(path + QStringLiteral(".plain"), path);
            close(fd);
            FAIL() << c.name << ": reading blocked";
        }
        auto defaults = store.get();
        defaults->registerDefaults({{QStringLiteral("density"), 0.2}});
        EXPECT_DOUBLE_EQ(defaults->doubleForKey(QStringLiteral("density")), 0.2) << c.name;
        defaults->setBool(QStringLiteral("solid"), true);
        EXPECT_TRUE(defaults->boolForKey(QStringLiteral("solid"))) << c.name;
        EXPECT_FALSE(defaults->lastWriteSucceeded()) << c.name;
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name;
    }
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
}

// Dotfile managers keep the file elsewhere and link to it: read through the link, write into
// the file it names, and keep the link.
TEST(IniDefaultsStore, ReadsAndWritesThroughASymlink) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("dotfiles/velmora.conf"));
    const QString link = dir.filePath(QStringLiteral("config/velmora.conf"));
    writeFile(target, "[General]\nsolid=true\n");
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(target, link));
    IniDefaultsStore store(link);
    EXPECT_TRUE(store.boolForKey(QStringLiteral("solid")));
    store.setDouble(QStringLiteral("density"), 0.5);
    EXPECT_TRUE(store.lastWriteSucceeded());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), "[General]\ndensity=0.5\nsolid=true\n");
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
