/*
 * Serves the FAQ, the legal texts and an icon path from Qt resources, reading and parsing each
 * text on first use and keeping it for the rest of the process.
 */
#include "app/features/settings/help_content.h"

#include <QFile>
#include <QStringList>

// Resources of a static library are registered by hand.
static void initSettingsHelpResources()
{
    // Must stay outside any namespace, because Q_INIT_RESOURCE does not work inside one.
    Q_INIT_RESOURCE(settings_help);
}

namespace kobu {

namespace {

const QString kQuestionStart = QStringLiteral("Windows FAQ: ");

// A file that cannot be opened gives an empty string, which the static values below then keep.
QString readHelpText(const QString& name)
{
    initSettingsHelpResources();
    QFile file(QStringLiteral(":/settings_help/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Every line beginning "Windows FAQ: " starts an entry; the lines up to the
// next such line are its answer.
QList<SettingsFaqEntry> parseFaq(const QString& text)
{
    QList<SettingsFaqEntry> entries;
    QStringList answer;
    // Closes the entry opened by the previous question. Lines ahead of the first question have no
    // entry and are dropped here.
    const auto finish = [&entries, &answer] {
        if (!entries.isEmpty())
            entries.last().answer = answer.join(QLatin1Char('\n')).trimmed();
        answer.clear();
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(kQuestionStart)) {
            finish();
            entries.append({line.trimmed(), QString()});
        } else {
            answer << line;
        }
    }
    // No question follows the last answer, so it is closed here.
    finish();
    return entries;
}

} // namespace

const QList<SettingsFaqEntry>& settingsFaqEntries()
{
    static const QList<SettingsFaqEntry> entries = parseFaq(readHelpText(QStringLiteral("faq_entries.txt")));
    return entries;
}

int settingsFaqDetailIndex(int selected)
{
    return selected < 0 || selected >= settingsFaqEntries().size() ? 0 : selected;
}

const QString& settingsPrivacyPolicyText()
{
    static const QString text = readHelpText(QStringLiteral("privacy_policy.txt"));
    return text;
}

const QString& settingsTermsConditionsText()
{
    static const QString text = readHelpText(QStringLiteral("terms_conditions.txt"));
    return text;
}

QString settingsMessageIcon()
{
    initSettingsHelpResources();
    return QStringLiteral(":/settings_help/message.svg");
}

} // namespace kobu
