/*
 * Stores preferences through QSettings in an INI file narrowed to its owner, and picks the store
 * the process uses. The constructor creates the folder and an empty file first, so that the
 * permissions are in place before QSettings writes any value.
 */
#include "platform/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kobu {

struct FilePreferences::Impl {
    explicit Impl(const QString& path)
        : settings(path, QSettings::IniFormat)
    {
    }
    QSettings settings;
};

FilePreferences::FilePreferences(QString path)
    : m_path(std::move(path))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!QFile::exists(m_path)) {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    restrictPermissions();
    m_impl = std::make_unique<Impl>(m_path);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
FilePreferences::~FilePreferences() = default;

QVariant FilePreferences::value(const QString& key) const { return m_impl->settings.value(key); }

void FilePreferences::setValue(const QString& key, const QVariant& value)
{
    m_impl->settings.setValue(key, value);
    // Writes the change out now rather than at a later turn of the event loop. The write may
    // replace the file, so its permissions are set again afterwards.
    m_impl->settings.sync();
    restrictPermissions();
}

void FilePreferences::remove(const QString& key)
{
    m_impl->settings.remove(key);
    m_impl->settings.sync();
}

QStringList FilePreferences::keys() const { return m_impl->settings.allKeys(); }

void FilePreferences::restrictPermissions() const
{
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void setProgramNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("Kobu"));
    QCoreApplication::setOrganizationName(QStringLiteral("Kobu"));
}

QString defaultPreferencesPath()
{
    const QString overridden = qEnvironmentVariable("KOBU_PREFERENCES");
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/kobu.ini");
}

namespace {
Preferences* g_installed = nullptr;
}

Preferences& preferences()
{
    if (g_installed)
        return *g_installed;
    // The path is worked out once, on the first call that finds no installed store.
    // setProgramNames() has to run before that, since the folder depends on the names.
    static FilePreferences fileStore(defaultPreferencesPath());
    return fileStore;
}

void setPreferences(Preferences* preferences) { g_installed = preferences; }

} // namespace kobu
