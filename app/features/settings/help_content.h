#pragma once

#include <QList>
#include <QString>

namespace kobu {

// One entry of the built-in FAQ.
struct SettingsFaqEntry {
    QString question;
    QString answer;
};

// The FAQ in its fixed order; entry numbers shown are the index plus one.
const QList<SettingsFaqEntry>& settingsFaqEntries();
// The entry a detail page shows: an index outside the list shows the first.
int settingsFaqDetailIndex(int selected);

// The two legal documents: an effective-date line, then numbered sections.
const QString& settingsPrivacyPolicyText();
const QString& settingsTermsConditionsText();

// The share sheet's message icon (a speech bubble in its own colours).
QString settingsMessageIcon();

} // namespace kobu
