/*
 * Builds the help section's pages: the legal overview, the two legal documents, the FAQ list and a
 * single FAQ answer. Each builder starts from helpPage(), which supplies the scrolling page and
 * its intro card, then appends its own cards and a final stretch. Navigation goes through
 * SettingsTabState: a row calls openView() or openFaqDetail(), and the page callbacks registered
 * at the end build the page from the state as it stands then. The view names used by the rows
 * therefore have to match the registered keys.
 */
#include "app/features/settings/help_content.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/features/settings/ui/settings_pages.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/features/settings/ui/support_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kobu {

namespace {

// Shared by the card on the overview page and the document page it opens, so the two headings
// cannot drift apart.
const QString kPrivacyTitle = QStringLiteral("Privacy Policy");
const QString kTermsTitle = QStringLiteral("Terms & Conditions");

// Gives every help page the same opening. The key becomes the object name, and the column is
// handed back unfinished: the caller adds its content and closes with a stretch, which keeps short
// content at the top instead of spreading it over the height.
SettingsScrollPage* helpPage(SettingsTabState& state, const QString& key, const QString& title, const QString& subtitle,
                             QWidget* parent)
{
    auto* page = new SettingsScrollPage(parent);
    page->setObjectName(key);
    page->column()->addWidget(new SettingsIntroCard(state.displayRestaurantName(), title, subtitle, page));
    page->column()->addSpacing(12);
    return page;
}

// The view argument is the key passed to openView() on a click, so it must be one that
// registerHelpPageWidgets() adds, such as "privacyPolicy".
QWidget* legalDocumentCard(SettingsTabState& state, const QString& icon, const QString& title, const QString& description,
                           const QString& view)
{
    // The click handler keeps this address rather than a copy, so the state must outlive the row.
    SettingsTabState* frame = &state;
    auto* row = new SettingsHelpRow(settingsMutedTile(new SettingsColorIcon(icon, 34), 52), title, description,
                                    [frame, view] { frame->openView(view); });
    row->setObjectName(QStringLiteral("legalDocumentCard"));
    return row;
}

QWidget* buildPolicyTermsView(SettingsTabState& state, QWidget* parent)
{
    // The open count is part of the name, so the third opening is called
    // "settings-policy-terms-view-3" and differs from the second.
    SettingsScrollPage* page =
        helpPage(state, QStringLiteral("settings-policy-terms-view-%1").arg(state.viewOpenCount()),
                 QStringLiteral("Privacy Policy + Terms and Conditions"),
                 QStringLiteral("These documents govern the Kobu restaurant apps, QR ordering, staff access, reports, support, "
                                "data, and every Kobu service."),
                 parent);
    page->column()->addWidget(legalDocumentCard(
        state, settings_icon::privacyPolicy, kPrivacyTitle,
        QStringLiteral("How Kobu collects, uses, stores, secures and retains data, customer data, support, notifications, "
                       "outside processors, and the restaurant's responsibilities."),
        QStringLiteral("privacyPolicy")));
    page->column()->addSpacing(10);
    page->column()->addWidget(legalDocumentCard(
        state, settings_icon::termsConditions, kTermsTitle,
        QStringLiteral("Access, user responsibilities, intellectual property, acceptable use, payments, limitations, "
                       "indemnity, and termination."),
        QStringLiteral("termsConditions")));
    page->column()->addStretch(1);
    return page;
}

// Text, subtitle and title are all strings, and the title comes last. Swapped arguments would
// still compile, so check the order at each call.
QWidget* buildLegalDocumentView(SettingsTabState& state, const QString& icon, const QString& text, const QString& subtitle,
                                const QString& title, QWidget* parent)
{
    // The title is filled in before the count, giving for example "settings-legal-document-Privacy
    // Policy-2". A title containing a marker such as %1 would be filled by the second arg(), so
    // titles must not contain one.
    SettingsScrollPage* page =
        helpPage(state, QStringLiteral("settings-legal-document-%1-%2").arg(title).arg(state.viewOpenCount()), title, subtitle,
                 parent);
    auto* card = new SettingsPlainCard(page);
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(settingsMutedTile(new SettingsColorIcon(icon, 32), 50), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(settingsLabel(title, 900, 22, TextTone::Strong, card));
    titles->addWidget(settingsLabel(
        QStringLiteral("By using Kobu, you automatically agree to this document and the related Kobu policies."), 600, 12,
        TextTone::Muted, card));
    head->addLayout(titles, 1);
    card->column()->addLayout(head);
    card->column()->addWidget(settingsLongText(text, card));
    page->column()->addWidget(card);
    page->column()->addStretch(1);
    return page;
}

QWidget* buildFaqListView(SettingsTabState& state, QWidget* parent)
{
    SettingsScrollPage* page =
        helpPage(state, QStringLiteral("settings-faq-list-view-%1").arg(state.viewOpenCount()), QStringLiteral("FAQ"),
                 QStringLiteral("The Windows operating manual: counter work, order handling, POS, menu, reports, stock, Velor, "
                                "GST-ready exports, audit logs, workforce tools, troubleshooting, and support."),
                 parent);
    SettingsTabState* frame = &state;
    const QList<SettingsFaqEntry>& entries = settingsFaqEntries();
    for (int index = 0; index < entries.size(); ++index) {
        // The gap goes before every row but the first, so three entries get two gaps and none
        // follows the last row.
        if (index > 0)
            page->column()->addSpacing(10);
        // People see numbers from 1 while the state counts from 0: the row marked 1 calls
        // openFaqDetail(0). buildFaqDetailView() makes the same shift for its title.
        QLabel* number = settingsLabel(QString::number(index + 1), 900, 13, TextTone::Strong, nullptr);
        number->setWordWrap(false);
        number->setAlignment(Qt::AlignCenter);
        auto* row = new SettingsHelpRow(settingsMutedTile(number, 34), entries[index].question, QString(),
                                        [frame, index] { frame->openFaqDetail(index); });
        row->setObjectName(QStringLiteral("faqRow"));
        page->column()->addWidget(row);
    }
    page->column()->addStretch(1);
    return page;
}

QWidget* buildFaqDetailView(SettingsTabState& state, QWidget* parent)
{
    // The stored selection passes through settingsFaqDetailIndex() before use. The test below
    // covers only the upper end, so this value must not be negative.
    const int index = settingsFaqDetailIndex(state.selectedFaqIndex());
    const QList<SettingsFaqEntry>& entries = settingsFaqEntries();
    // An index past the end, as with an empty list, yields a default entry, so the page still
    // builds with whatever that entry holds instead of reading outside the list.
    const SettingsFaqEntry entry = index < entries.size() ? entries[index] : SettingsFaqEntry();
    // The name carries both counters and the index, so it changes when any of them does. With
    // counts 4 and 2 and index 6 it is "settings-faq-detail-view-4-2-6", and the title reads "FAQ
    // 7".
    SettingsScrollPage* page = helpPage(state,
                                        QStringLiteral("settings-faq-detail-view-%1-%2-%3")
                                            .arg(state.viewOpenCount())
                                            .arg(state.faqDetailOpenCount())
                                            .arg(index),
                                        QStringLiteral("FAQ ") + QString::number(index + 1), entry.question, parent);
    auto* card = new SettingsPlainCard(page);
    card->setObjectName(QStringLiteral("faqAnswerCard"));
    card->column()->addWidget(settingsLabel(entry.question, 900, 20, TextTone::Strong, card));
    card->column()->addWidget(settingsLongText(entry.answer, card));
    page->column()->addWidget(card);
    page->column()->addStretch(1);
    return page;
}

} // namespace

// Each callback receives the general SettingsFrame and converts it with settingsTab(), because the
// builders need the FAQ selection and the open counts kept there.
void registerHelpPageWidgets(SettingsPageTable& table)
{
    table.addPage(QStringLiteral("policyTerms"), [](SettingsFrame& frame, QWidget* parent) { return buildPolicyTermsView(settingsTab(frame), parent); });
    table.addPage(QStringLiteral("privacyPolicy"), [](SettingsFrame& frame, QWidget* parent) {
        // The document text is fetched inside the callback, so nothing is loaded at registration
        // and every build asks for it anew.
        return buildLegalDocumentView(settingsTab(frame), settings_icon::privacyPolicy, settingsPrivacyPolicyText(),
                                      QStringLiteral("How Kobu collects, uses, stores, protects, and retains restaurant, staff, "
                                                     "customer, order, stock, report, and support data."),
                                      kPrivacyTitle, parent);
    });
    table.addPage(QStringLiteral("termsConditions"), [](SettingsFrame& frame, QWidget* parent) {
        return buildLegalDocumentView(settingsTab(frame), settings_icon::termsConditions, settingsTermsConditionsText(),
                                      QStringLiteral("Using Kobu means accepting these terms for every Kobu app and service."),
                                      kTermsTitle, parent);
    });
    table.addPage(QStringLiteral("faqList"), [](SettingsFrame& frame, QWidget* parent) { return buildFaqListView(settingsTab(frame), parent); });
    table.addPage(QStringLiteral("faqDetail"), [](SettingsFrame& frame, QWidget* parent) { return buildFaqDetailView(settingsTab(frame), parent); });
}

} // namespace kobu
