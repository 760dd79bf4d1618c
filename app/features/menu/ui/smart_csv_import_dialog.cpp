/*
 * Shows the outcome of reading one CSV file in two ways, once for adding to the menu and once for
 * replacing it, and lets the user pick one. The constructor builds everything: a scrolled summary,
 * then the buttons. Each import button records its mode and accepts the dialog. Since the mode
 * starts as keepCurrentMenu and Cancel leaves it alone, answer() means something only after the
 * dialog was accepted.
 */
#include "app/features/menu/ui/smart_csv_import_dialog.h"

#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kobu {

SmartCsvImportDialog::SmartCsvImportDialog(const SmartMenuCsvParseResult& keep, const SmartMenuCsvParseResult& replace,
                                           QWidget* parent)
    : QDialog(parent)
    , m_content(new QWidget(this))
{
    const QString title = QStringLiteral("Smart CSV Importer");
    setWindowTitle(title);
    setMinimumWidth(kobuIsDesktopLayout(parent) ? 520 : 320);
    const QWidget* window = parent ? parent->window() : nullptr;
    // At most 88% of the parent window's height, but no less than 360: a window 600 high gives
    // 528, one 400 high gives 360 and not 352. Without a parent, 800 is assumed, which gives 704.
    setMaximumHeight(std::max(360, int((window ? window->height() : 800) * 0.88)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(12);
    layout->addWidget(menuLabel(title, 900, 18, TextTone::Strong, this));

    auto* lines = new QVBoxLayout(m_content);
    lines->setContentsMargins(0, 0, 6, 0);
    lines->setSpacing(6);
    const auto add = [&](const QString& text, int weight, TextTone tone) {
        lines->addWidget(menuLabel(text, weight, std::nullopt, tone, m_content));
    };
    const auto count = [&](const QString& text, int value) { add(text + QString::number(value), 600, TextTone::Body); };
    // The rows scanned, the keep count and the existing items come from the keep result. The other
    // figures, and the columns and warnings below, come from the replace result, whichever button
    // is pressed later.
    count(QStringLiteral("Rows scanned: "), keep.rowsScanned);
    count(QStringLiteral("Menu items ready if keeping current menu: "), int(keep.items.size()));
    count(QStringLiteral("Menu items ready if replacing current menu: "), int(replace.items.size()));
    count(QStringLiteral("Variants ready: "), replace.variantCount());
    count(QStringLiteral("Rows assigned to Uncategorised: "), replace.uncategorisedRows);
    count(QStringLiteral("Rows with missing stock turned unavailable: "), replace.missingStockRows);
    count(QStringLiteral("Image references found: "), replace.imageReferences);
    count(QStringLiteral("Existing Kobu items detected: "), keep.existingItems);
    count(QStringLiteral("Invalid rows skipped: "), replace.skippedRows);
    if (replace.cleanedRows > 0)
        count(QStringLiteral("Rows cleaned of control characters: "), replace.cleanedRows);
    if (!replace.ignoredColumns.isEmpty()) {
        lines->addSpacing(6);
        add(QStringLiteral("Ignored unsupported columns:"), 800, TextTone::Strong);
        // Only the first 12 names are listed, so 15 ignored columns show 12; mid() copes with
        // shorter lists.
        add(replace.ignoredColumns.mid(0, 12).join(QStringLiteral(", ")), 600, TextTone::Muted);
    }
    if (!replace.warnings.isEmpty()) {
        lines->addSpacing(6);
        add(QStringLiteral("Warnings:"), 800, TextTone::Strong);
        for (const QString& warning : replace.warnings)
            add(QStringLiteral("• ") + warning, 600, TextTone::Body);
    }
    lines->addSpacing(6);
    add(QStringLiteral("Keep Current Menu will skip existing Kobu items and add only new menu items from the CSV."), 700,
        TextTone::Muted);
    add(QStringLiteral("Erase & Replace will permanently remove current regular menu categories, regular menu items, and "
                       "their variants and Velor recipes before importing this CSV. Imported items deduct no stock until their "
                       "Velor recipes are set again. The fixed in-house facility section is kept."),
        800, TextTone::Danger);
    add(QStringLiteral("Only menu items will be imported. Unsupported CSV details are ignored. Missing stock count becomes 0 "
                       "and unavailable."),
        700, TextTone::Muted);
    // Takes up spare height, so a short summary stays at the top instead of spreading out.
    lines->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_content);
    layout->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Dialog buttons react to Enter by default. It is turned off for all three, so Enter can't
    // start an import, least of all the one that erases.
    cancel->setAutoDefault(false);
    cancel->setFlat(true);
    // The action role makes the button box neither accept nor reject by itself; the click handlers
    // below close the dialog.
    m_keep = buttons->addButton(QStringLiteral("Keep Current Menu"), QDialogButtonBox::ActionRole);
    m_keep->setAutoDefault(false);
    m_keep->setFlat(true);
    // Each choice needs at least one item of its own. A file holding only items already on the
    // menu can leave this button disabled while Erase & Replace stays enabled.
    m_keep->setEnabled(!keep.items.isEmpty());
    // "&&" shows one "&" rather than marking a shortcut letter.
    m_replace = buttons->addButton(QStringLiteral("Erase && Replace"), QDialogButtonBox::ActionRole);
    m_replace->setAutoDefault(false);
    m_replace->setEnabled(!replace.items.isEmpty());
    // The same red in both themes, with white text; dimmed while disabled.
    m_replace->setStyleSheet(QStringLiteral("QPushButton { background: #B91C1C; color: #FFFFFF; }"
                                            "QPushButton:disabled { background: rgba(185, 28, 28, 0.35); color: #FFFFFF; }"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_keep, &QPushButton::clicked, this, [this] {
        // Set before accept(), which emits the dialog's signals, so a slot that reads answer()
        // there sees the chosen mode.
        m_mode = SmartMenuCsvImportMode::keepCurrentMenu;
        accept();
    });
    connect(m_replace, &QPushButton::clicked, this, [this] {
        m_mode = SmartMenuCsvImportMode::replaceCurrentMenu;
        accept();
    });
    layout->addWidget(buttons);
    // Opens 640 high unless the limit is lower: 640 under a limit of 704, but 528 under a limit of
    // 528.
    resize(std::max(minimumWidth(), sizeHint().width()), std::min(maximumHeight(), 640));
}

QStringList SmartCsvImportDialog::summaryLines() const
{
    QStringList texts;
    // Children are found in the order they were created, which is the order the lines were added.
    // The title is a child of the dialog, not of m_content, so it is left out.
    for (const QLabel* label : m_content->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

} // namespace kobu
