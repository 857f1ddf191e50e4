#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace velmora {

// The user's persisted settings, with registered defaults that are never written.
// Reads never fail: a missing or unreadable value reads as the registered default, else false/0.
class DefaultsStore {
public:
    DefaultsStore() = default;
    DefaultsStore(const DefaultsStore&) = delete;
    DefaultsStore& operator=(const DefaultsStore&) = delete;
    virtual ~DefaultsStore() = default;

    // Values read when the store holds none; kept in memory only.
    virtual void registerDefaults(const QVariantMap& defaults) = 0;
    // The boolean under `key`.
    virtual bool boolForKey(const QString& key) const = 0;
    // The finite number under `key`.
    virtual double doubleForKey(const QString& key) const = 0;
    // The bytes under `key`, or none.
    virtual std::optional<QByteArray> dataForKey(const QString& key) const = 0;
    // Store a boolean at once.
    virtual void setBool(const QString& key, bool value) = 0;
    // Store a number at once.
    virtual void setDouble(const QString& key, double value) = 0;
    // Store bytes at once.
    virtual void setData(const QString& key, const QByteArray& value) = 0;
};

} // namespace velmora
