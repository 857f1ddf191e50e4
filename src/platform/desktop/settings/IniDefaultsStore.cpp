#include "platform/desktop/settings/IniDefaultsStore.h"

#include "model/Model.h"
#include "platform/DefaultsValue.h"
#include "platform/desktop/settings/SettingsFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace velmora::desktop {

namespace {

using settings::FileRead;

void warn(const QString& text) { std::fprintf(stderr, "velmora: %s\n", qPrintable(text)); }

} // namespace

IniDefaultsStore::IniDefaultsStore(const QString& path)
    : path_(path), knownKeys_{SettingsKey::solid,           SettingsKey::density,
                              SettingsKey::authentication,  SettingsKey::hoverExpand,
                              SettingsKey::attachToWindows, SettingsKey::followTabs,
                              SettingsKey::shortcuts,       SettingsKey::onboarded} {
    load();
}

IniDefaultsStore::~IniDefaultsStore() = default;

// Takes in the file's values, or deals with whatever else is at the path.
void IniDefaultsStore::load() {
    const FileRead file = settings::readSettingsFile(path_, kMaxFileBytes);
    QString problem = file.problem;
    switch (file.kind) {
    case FileRead::Kind::missing:
        return;
    case FileRead::Kind::notRegular:
    case FileRead::Kind::unreadable:
        // Moving a FIFO or a device away could break whoever put it there, and an unreadable
        // file may hold settings we cannot see: neither is ours to replace.
        saving_ = false;
        warn(QStringLiteral("the settings file %1 %2; it is left as it is, the defaults are used and changes "
                            "are not saved in this session")
                 .arg(path_, problem));
        return;
    case FileRead::Kind::tooLarge:
        break;
    case FileRead::Kind::text: {
        settings::SettingsText text = settings::parseSettingsText(file.bytes, knownKeys_);
        problem = text.problem;
        if (problem.isEmpty() && text.hasContent && !text.hasKnownKey)
            problem = QStringLiteral("holds no Velmora setting");
        else if (!problem.isEmpty())
            problem = QStringLiteral("cannot be read: ") + problem;
        if (problem.isEmpty()) {
            values_ = std::move(text.values);
            foreign_ = std::move(text.foreign);
            return;
        }
        break;
    }
    }
    // A regular file that is not a settings file: keep it aside rather than overwrite it with the
    // next setting, and take nothing from it.
    if (auto aside = settings::setAside(path_, QDateTime::currentDateTime())) {
        warn(QStringLiteral("the settings file %1 %2; it is kept as %3 and the defaults are used")
                 .arg(path_, problem, *aside));
    } else {
        saving_ = false;
        warn(QStringLiteral("the settings file %1 %2 and cannot be moved aside; it is left as it is, the "
                            "defaults are used and changes are not saved in this session")
                 .arg(path_, problem));
    }
}

QString IniDefaultsStore::standardPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/velmora/velmora.conf");
}

void IniDefaultsStore::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered_.insert(it.key(), it.value());
}

bool IniDefaultsStore::boolForKey(const QString& key) const {
    if (auto v = defaults::readBool(stored(key)))
        return *v;
    return defaults::readBool(registered_.value(key)).value_or(false);
}

double IniDefaultsStore::doubleForKey(const QString& key) const {
    if (auto v = defaults::readDouble(stored(key)))
        return *v;
    return defaults::readDouble(registered_.value(key)).value_or(0.0);
}

std::optional<QByteArray> IniDefaultsStore::dataForKey(const QString& key) const {
    if (auto v = defaults::readData(stored(key)))
        return v;
    return defaults::readData(registered_.value(key));
}

void IniDefaultsStore::setBool(const QString& key, bool value) { write(key, value); }
void IniDefaultsStore::setDouble(const QString& key, double value) { write(key, value); }
void IniDefaultsStore::setData(const QString& key, const QByteArray& value) { write(key, value); }

void IniDefaultsStore::write(const QString& key, const QVariant& value) {
    // Someone may have edited or replaced the file since it was read: keep their other values, and
    // never write over what is not a settings file.
    if (saving_)
        load();
    values_.insert(key, value);
    if (!saving_) {
        lastWriteOk_ = false;
        return;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QString error;
    lastWriteOk_ = settings::writeAtomically(path_, settings::formatSettingsText(values_, foreign_), &error);
}

} // namespace velmora::desktop
