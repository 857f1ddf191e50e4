#include "platform/desktop/settings/X11Defaults.h"

#include "platform/DefaultsValue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <algorithm>

namespace velmora::desktop {

namespace {

// QSettings reads almost anything as INI and would turn random bytes into junk keys. A settings
// file is UTF-8 text without control characters; anything else was not written by us.
bool isReadableText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true; // absent or unreadable: QSettings reads nothing from it either
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return false;
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\r' && c != u'\t'; });
}

} // namespace

X11Defaults::X11Defaults(const QString& path) : path_(path) {
    const bool text = isReadableText(path_);
    settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
    if (!text || settings_->status() == QSettings::FormatError) {
        // Random bytes may parse into junk keys: take nothing from such a file, and keep it aside
        // rather than overwrite it with the next setting.
        settings_.reset();
        const QString aside =
            path_ + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
        if (!QFile::rename(path_, aside))
            QFile::remove(path_);
        settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
    }
}

X11Defaults::~X11Defaults() = default;

QString X11Defaults::standardPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/velmora/velmora.conf");
}

void X11Defaults::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered_.insert(it.key(), it.value());
}

bool X11Defaults::boolForKey(const QString& key) const {
    if (auto v = defaults::readBool(settings_->value(key)))
        return *v;
    return defaults::readBool(registered_.value(key)).value_or(false);
}

double X11Defaults::doubleForKey(const QString& key) const {
    if (auto v = defaults::readDouble(settings_->value(key)))
        return *v;
    return defaults::readDouble(registered_.value(key)).value_or(0.0);
}

std::optional<QByteArray> X11Defaults::dataForKey(const QString& key) const {
    if (auto v = defaults::readData(settings_->value(key)))
        return v;
    return defaults::readData(registered_.value(key));
}

void X11Defaults::setBool(const QString& key, bool value) { write(key, value); }
void X11Defaults::setDouble(const QString& key, double value) { write(key, value); }
void X11Defaults::setData(const QString& key, const QByteArray& value) { write(key, value); }

void X11Defaults::write(const QString& key, const QVariant& value) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    settings_->setValue(key, value);
    settings_->sync();
    lastWriteOk_ = settings_->status() == QSettings::NoError;
}

} // namespace velmora::desktop
