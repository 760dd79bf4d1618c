#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace kobu {

// The device's key-value store: printer profiles, appearance caches and the
// signed-in session. Values are strings, booleans and numbers.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
    bool contains(const QString& key) const { return value(key).isValid(); }
};

// Kept in an INI file readable by its owner only, since it holds the session.
class FilePreferences final : public Preferences {
public:
    explicit FilePreferences(QString path);
    ~FilePreferences() override;
    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    QString path() const { return m_path; }

private:
    void restrictPermissions() const;
    QString m_path;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

class MemoryPreferences final : public Preferences {
public:
    QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }
    QStringList keys() const override { return m_values.keys(); }

private:
    QVariantMap m_values;
};

// The names the application-data folder is derived from. The program and
// its tools set the same, so they all find the same database and files.
void setProgramNames();

// The default file: KOBU_PREFERENCES when set, else kobu.ini in the user's
// application-data folder.
QString defaultPreferencesPath();

// The process-wide store, created on first use from defaultPreferencesPath().
Preferences& preferences();
// Installs a store (not owned); nullptr restores the default file store.
void setPreferences(Preferences* preferences);

} // namespace kobu
