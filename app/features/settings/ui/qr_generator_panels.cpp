/*
 * Builds the two QR panels of the settings, one for the restaurant's own code and one for codes of
 * named tables, and registers each both as a tool page and as a card. The panels read from
 * SettingsQrGeneratorWork and SettingsFrame and redraw when these report a change, when the theme
 * changes or when the layout switches between desktop and compact. The restaurant panel is made
 * anew each time, while the table panel keeps its text editor and replaces only its cards. Both
 * get their buttons from itemButtons(), whose download goes through a coroutine that asks first
 * when the code leads nowhere.
 */
#include "app/features/settings/ui/qr_generator_panels.h"

#include "app/features/settings/qr_generator_work.h"
#include "app/features/settings/qr_poster.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/qr_poster_preview.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/shared/constants/kobu_constants.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/themed_widget.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kQrTag = QStringLiteral("[Kobu QR]");

QPushButton* qrButton(const QString& text, bool filled, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(!filled);
    button->setMinimumHeight(42);
    button->setFont(kobuWindowsFont(800, 13));
    return button;
}

// Said while the ordering site is the built-in placeholder: printed codes
// would lead customers nowhere.
void addPlaceholderSiteNotice(QBoxLayout* column, QWidget* parent)
{
    // With a real ordering site set, nothing is added and the column keeps its usual spacing.
    if (!kobuOrderingSiteIsPlaceholder())
        return;
    QLabel* notice = settingsLabel(QStringLiteral("These QR codes point to no ordering site until its address is set "
                                                  "(KOBU_ORDERING_SITE_ORIGIN)."),
                                   800, 12, TextTone::Danger, parent);
    notice->setObjectName(QStringLiteral("qrNoOrderingSite"));
    column->addWidget(notice);
}

// A poster whose code leads nowhere is made only once the owner, told so,
// still asks for it: printed and stuck on a table, it would fail customers.
QCoro::Task<> downloadPosterAskingFirst(QPointer<QWidget> parent, QPointer<SettingsFrame> frame, SettingsQrItem item, bool table)
{
    // The arguments are values and guarded pointers because this coroutine may still be waiting
    // for an answer after the card and its click handler are gone. A frame that is already gone
    // ends it here.
    if (!frame)
        co_return;
    if (item.leadsNowhere) {
        // The action is made before the wait and checked after it. A yes counts only if the action
        // is still current then, so an answer that comes too late downloads nothing.
        const RestaurantAction action(*frame);
        // The dialog belongs to the window and not to the card that was clicked. The panels
        // replace their cards on every change of the frame, and a dialog owned by a card would go
        // away with it while still open.
        auto* dialog = new QDialog(parent ? parent->window() : nullptr);
        dialog->setObjectName(QStringLiteral("qrNoOrderingSiteDialog"));
        auto* column = new QVBoxLayout(dialog);
        addDialogTitle(dialog, column, QStringLiteral("No Ordering Site Set"));
        auto* message = new QLabel(QStringLiteral("This poster's QR code and link point to no ordering site until its address is set "
                                                  "(KOBU_ORDERING_SITE_ORIGIN): customers who scan it reach nothing. The poster "
                                                  "says so on the paper. Download it anyway?"),
                                   dialog);
        message->setObjectName(QStringLiteral("dialogMessage"));
        message->setWordWrap(true);
        message->setTextFormat(Qt::PlainText);
        kobuStyleLabel(message, kobuWindowsFont(600, 13), TextTone::Body);
        column->addWidget(message);
        addDialogButtons(dialog, column, QStringLiteral("Download Anyway"));
        dialog->resize(420, dialog->sizeHint().height());
        const bool confirmed = co_await openDialog(dialog);
        if (!confirmed || !action.current())
            co_return;
    }
    if (table)
        co_await downloadTableQrPoster(frame, item);
    else
        co_await downloadRestaurantQrPoster(frame, item);
}

// Copy Link and Download QR for an item, in the order given.
QList<QPushButton*> itemButtons(SettingsFrame& state, const SettingsQrItem& item, bool table, QWidget* parent)
{
    // The work object and the frame can go before the buttons do, so the handlers keep guarded
    // pointers and check them on each click.
    QPointer<SettingsFrame> frame(&state);
    QPointer<SettingsQrGeneratorWork> work(state.tool<SettingsQrGeneratorWork>());
    // The two buttons take opposite values, so one of them is filled and the other flat: Download
    // QR stands out on a table card and Copy Link on the restaurant panel.
    QPushButton* copy = qrButton(QStringLiteral("Copy Link"), !table, parent);
    // The handler keeps its own copy of the item, so it copies the link of the code this card
    // shows even if the work object's list has changed since. The parent is the context, which
    // ends the connection with the card.
    QObject::connect(copy, &QPushButton::clicked, parent, [work, item] {
        if (work)
            work->copyQrLink(item);
    });
    QPushButton* download = qrButton(QStringLiteral("Download QR"), table, parent);
    QPointer<QWidget> owner(parent);
    QObject::connect(download, &QPushButton::clicked, parent, [owner, frame, item, table] {
        if (!frame)
            return;
        runDetached(downloadPosterAskingFirst(owner, frame, item, table), kQrTag);
    });
    // The order is part of the contract: the restaurant panel picks the buttons by index, 0 for
    // Copy Link and 1 for Download QR.
    return {copy, download};
}

KobuElidedLabel* elided(const QString& text, int lines, int weight, double size, QWidget* parent)
{
    auto* label = new KobuElidedLabel(text, lines, parent);
    kobuStyleLabel(label, kobuWindowsFont(weight, size), TextTone::Strong);
    return label;
}

// Returns the card and also hands out its value label through valueLabel, so the panel can change
// the text later without building the card again. The pointer is written without a test and must
// not be null.
QFrame* infoCard(const QString& label, const QString& value, KobuElidedLabel** valueLabel, QWidget* parent)
{
    QFrame* card = settingsSurface(SurfaceTone::Soft, parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    column->addWidget(settingsLabel(label, 800, 11, TextTone::Muted, card));
    *valueLabel = elided(value, 2, 900, 18, card);
    column->addWidget(*valueLabel);
    return card;
}

// Cards in equal columns, each as tall as its width allows by the ratio;
// the grid is as tall as its rows, so the page scrolls, not the grid.
class QrCardGrid : public QWidget {
public:
    // The ratio is width divided by height, so a value below 1 gives cards that are taller than
    // they are wide. Neither the ratio nor the column count may be zero, since both are used as
    // divisors.
    QrCardGrid(int columns, double ratio, QWidget* parent)
        : QWidget(parent)
        , m_columns(columns)
        , m_ratio(ratio)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Only the pointer is stored. The card must already be a child of the grid, because its
    // geometry is set in the grid's coordinates, and a card added later gets its place at the next
    // resize.
    void addCard(QWidget* card) { m_cards.append(card); }
    bool hasHeightForWidth() const override { return true; }
    // The row count is rounded up. Five cards in 4 columns at width 640 and ratio 0.54 give 2
    // rows; a card is (640 - 30) / 4 = 152 wide and 281 high, so the grid is 2 * 281 + 10 = 572
    // high. Without cards there are 0 rows, and the limit on the gaps keeps the height at 0
    // instead of going negative.
    int heightForWidth(int width) const override
    {
        const int rows = (int(m_cards.size()) + m_columns - 1) / m_columns;
        return rows * cardHeight(width) + std::max(0, rows - 1) * kGap;
    }
    QSize sizeHint() const override { return {640, heightForWidth(640)}; }

protected:
    // Places the cards row by row with the same sizes heightForWidth() counts with, so the last
    // row ends at the promised height. In the example of width 640, the fifth card (i = 4) goes to
    // column 0 of row 1, at x = 0 and y = 291.
    void resizeEvent(QResizeEvent*) override
    {
        const int cardWidth = this->cardWidth(width());
        for (int i = 0; i < m_cards.size(); ++i) {
            m_cards[i]->setGeometry((i % m_columns) * (cardWidth + kGap), (i / m_columns) * (cardHeight(width()) + kGap),
                                    cardWidth, cardHeight(width()));
        }
    }

private:
    static constexpr int kGap = 10;
    // The lower limit of 1 keeps the width positive when the grid is narrower than its gaps.
    int cardWidth(int width) const { return std::max(1, (width - kGap * (m_columns - 1)) / m_columns); }
    int cardHeight(int width) const { return qRound(cardWidth(width) / m_ratio); }

    int m_columns;
    double m_ratio;
    QList<QWidget*> m_cards;
};

QWidget* tableCard(SettingsFrame& state, const SettingsQrItem& item, bool desktop, QWidget* parent)
{
    QFrame* card = settingsSurface(SurfaceTone::Card, parent);
    card->setObjectName(QStringLiteral("qrTableCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    // The grid fixes the card's size, so the poster or the code has stretch 1 and takes the height
    // the buttons and labels leave. Name and logo are read now, and a later change shows only when
    // rebuildCards() makes the card again.
    if (desktop) {
        const QString name = qrPosterRestaurantName(state, item, true);
        auto* poster = new QrPosterImagePreview(item, name, item.tableName, state.values().branding.logoImage, card);
        poster->setMinimumHeight(230);
        column->addWidget(poster, 1);
    } else {
        column->addWidget(settingsLabel(QStringLiteral("Scan to Order"), 700, 11, TextTone::Muted, card));
        column->addWidget(elided(item.tableName, 2, 900, 15, card));
        column->addWidget(new SettingsQrImage(item, 48, 8, 12, card), 1);
    }
    const QList<QPushButton*> buttons = itemButtons(state, item, true, card);
    for (QPushButton* button : buttons)
        column->addWidget(settingsMotionButton(button));
    return card;
}

} // namespace

// Sets up only the outer layout and the connections; everything visible comes from rebuild(). The
// frame's tool<>() has to give a work object, as the m_work reference is bound to it before the
// body runs.
SettingsRestaurantQrPanel::SettingsRestaurantQrPanel(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsQrGeneratorWork>())
{
    setObjectName(QStringLiteral("restaurantQrPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The content keeps no labels to update one by one: a change of the frame or the theme makes
    // all of it anew from the current item.
    connect(&state, &SettingsFrame::changed, this, &SettingsRestaurantQrPanel::rebuild);
    redrawOnThemeChange(this, [this] { rebuild(); });
    rebuild();
}

// Replaces m_content as a whole and leaves the outer layout from the constructor in place. That
// layout must exist before the first call, since the new content is added through layout().
void SettingsRestaurantQrPanel::rebuild()
{
    settingsRetireWidget(m_content);
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    // A child made while its parent is already on screen starts hidden, so this shows the new
    // content at once in an open panel.
    m_content->show();
    const bool desktop = kobuIsDesktopLayout(this);
    // Kept for resizeEvent(), which compares it with the layout of the moment.
    m_desktop = desktop;
    const SettingsQrItem item = m_work.restaurantItem();

    auto* info = new QWidget(m_content);
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(10);
    const Qt::Alignment align = desktop ? Qt::AlignLeft : Qt::AlignHCenter;
    QLabel* title = settingsLabel(QStringLiteral("Restaurant QR"), 900, 20, TextTone::Strong, info);
    QLabel* name = settingsLabel(item.tableName, 700, 14, TextTone::Muted, info);
    title->setAlignment(align);
    name->setAlignment(align);
    infoColumn->addWidget(title);
    infoColumn->addWidget(name);
    addPlaceholderSiteNotice(infoColumn, info);
    // The compact layout has no room for the poster beside the text, so the bare code is put into
    // the info column instead. The desktop layout adds the A5 poster further down.
    if (!desktop) {
        auto* preview = new SettingsQrImage(item, 72, 10, 20, info);
        preview->setFixedSize(220, 220);
        infoColumn->addWidget(preview, 0, Qt::AlignHCenter);
    }
    QFrame* linkBox = settingsSurface(SurfaceTone::Soft, info);
    auto* linkLayout = new QVBoxLayout(linkBox);
    linkLayout->setContentsMargins(12, 10, 12, 10);
    QLabel* link = settingsLabel(item.orderUrl, 600, 12, TextTone::Body, linkBox);
    link->setObjectName(QStringLiteral("restaurantQrLink"));
    link->setAlignment(Qt::AlignHCenter);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linkLayout->addWidget(link);
    infoColumn->addWidget(linkBox);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(10);
    const QList<QPushButton*> buttons = itemButtons(m_state, item, false, info);
    // Download first, then Copy Link.
    buttonRow->addWidget(settingsMotionButton(buttons[1]), 1);
    buttonRow->addWidget(settingsMotionButton(buttons[0]), 1);
    infoColumn->addLayout(buttonRow);

    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    if (desktop) {
        info->setMaximumWidth(420);
        row->setSpacing(18);
        row->addWidget(info, 1, Qt::AlignTop);
        auto* poster = new QrPosterA5Preview(item, item.tableName, QString(), m_state.values().branding.logoImage, false,
                                             m_content);
        // The width is set to 270 and the poster itself gives the height for it, so its
        // proportions are defined in one place.
        poster->setFixedSize(270, poster->heightForWidth(270));
        row->addWidget(poster, 0, Qt::AlignTop);
        row->addStretch(0);
    } else {
        row->addWidget(info);
    }
}

// Rebuilds only when the layout kind differs from the one last drawn. rebuild() stores the new
// kind, so a resize that the rebuild itself causes does not start another one.
void SettingsRestaurantQrPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout follows the window's width once the panel is placed.
    if (kobuIsDesktopLayout(this) != m_desktop)
        rebuild();
}

// Builds the editor, the info cards and the generate button once. Later changes go through
// follow(), which updates text in place, and rebuildCards(), which replaces only the part below
// the button.
SettingsTableQrPanel::SettingsTableQrPanel(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsQrGeneratorWork>())
{
    setObjectName(QStringLiteral("tableQrPanel"));
    QPointer<SettingsQrGeneratorWork> work(&m_work);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    addPlaceholderSiteNotice(column, this);
    column->addWidget(settingsLabel(QStringLiteral("Table Names"), 800, 12, TextTone::Muted, this));
    m_names = new QPlainTextEdit(this);
    m_names->setObjectName(QStringLiteral("qrTableNames"));
    m_names->setAccessibleName(QStringLiteral("Table Names"));
    m_names->setPlaceholderText(QStringLiteral("Table A\nWindow Side\nVIP Room\nFamily Booth 1"));
    // The text is set before textChanged is connected, so filling the editor is not reported to
    // the work object as typing.
    m_names->setPlainText(m_work.tableNamesText());
    m_names->setFont(kobuWindowsFont(600, 14));
    // The editor is between 5 and 8 lines high, plus 16 for its edges. With a line spacing of 20
    // that is 116 to 176.
    const int line = m_names->fontMetrics().lineSpacing();
    m_names->setMinimumHeight(line * 5 + 16);
    m_names->setMaximumHeight(line * 8 + 16);
    connect(m_names, &QPlainTextEdit::textChanged, this, [this, work] {
        if (work)
            work->setTableNamesText(m_names->toPlainText());
    });
    column->addWidget(m_names);
    column->addWidget(settingsLabel(QStringLiteral("Enter one table name per line. The restaurant menu link is added automatically."),
                                    600, 12, TextTone::Muted, this));
    auto* infoRow = new QHBoxLayout;
    infoRow->setSpacing(12);
    // infoCard() fills m_count and m_restaurant, which follow() writes to without a test, so both
    // cards must be made before its first call.
    infoRow->addWidget(infoCard(QStringLiteral("Tables to generate"), QString(), &m_count, this), 1);
    infoRow->addWidget(infoCard(QStringLiteral("Restaurant"), QString(), &m_restaurant, this), 1);
    column->addLayout(infoRow);
    auto* generate = new QPushButton(QStringLiteral("Generate QR Codes"), this);
    generate->setMinimumHeight(46);
    generate->setFont(kobuWindowsFont(800, 14));
    setToneIcon(generate, settings_icon::qrCode, 18, TextTone::OnPrimary);
    connect(generate, &QPushButton::clicked, this, [work] {
        if (work)
            work->generateQrCodes();
    });
    column->addWidget(settingsMotionButton(generate));
    // The cards get a layout of their own, so each new set lands in the same place without
    // touching the rest of the column.
    m_cardsHolder = new QVBoxLayout;
    m_cardsHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_cardsHolder);

    // Both objects matter here: the names and items come from the work object, while the cards
    // also read the logo and restaurant name from the frame. A change in either one refreshes the
    // text and the cards.
    connect(&state, &SettingsFrame::changed, this, &SettingsTableQrPanel::follow);
    connect(&m_work, &SettingsTool::changed, this, &SettingsTableQrPanel::follow);
    connect(&m_work, &SettingsTool::changed, this, &SettingsTableQrPanel::rebuildCards);
    connect(&state, &SettingsFrame::changed, this, &SettingsTableQrPanel::rebuildCards);
    redrawOnThemeChange(this, [this] { rebuildCards(); });
    follow();
    rebuildCards();
}

void SettingsTableQrPanel::follow()
{
    // While the user types, the editor and the work object already agree and nothing is written.
    // Setting the text regardless would move the cursor to the start, clear the undo history and
    // raise textChanged, which leads back to the work object.
    if (m_names->toPlainText() != m_work.tableNamesText())
        m_names->setPlainText(m_work.tableNamesText());
    m_count->setFullText(QString::number(m_work.tableCount()));
    m_restaurant->setFullText(m_work.infoCardName());
}

void SettingsTableQrPanel::rebuildCards()
{
    settingsRetireWidget(m_cards);
    m_cards = new QWidget(this);
    m_cardsHolder->addWidget(m_cards);
    m_cards->show();
    const QList<SettingsQrItem>& items = m_work.items();
    // The empty message looks the same in both layouts, so this branch returns without storing
    // m_cardsDesktop, and resizeEvent() leaves an empty list alone.
    if (items.isEmpty()) {
        auto* box = new QVBoxLayout(m_cards);
        box->setContentsMargins(0, 0, 0, 0);
        QFrame* empty = settingsSurface(SurfaceTone::Card, m_cards);
        empty->setObjectName(QStringLiteral("qrEmpty"));
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setContentsMargins(16, 18, 16, 18);
        QLabel* title = settingsLabel(QStringLiteral("No QR codes generated yet"), 900, 15, TextTone::Strong, empty);
        QLabel* hint = settingsLabel(QStringLiteral("Enter table names and generate QR codes."), 600, 12, TextTone::Muted, empty);
        title->setAlignment(Qt::AlignHCenter);
        hint->setAlignment(Qt::AlignHCenter);
        emptyColumn->addWidget(title);
        emptyColumn->addWidget(hint);
        box->addWidget(empty);
        return;
    }
    const bool desktop = kobuIsDesktopLayout(this);
    m_cardsDesktop = desktop;
    auto* box = new QVBoxLayout(m_cards);
    box->setContentsMargins(0, 0, 0, 0);
    // Desktop cards are a little slimmer because they hold a whole poster: at a width of 200 they
    // are 370 high, against 345 in the two-column layout.
    auto* grid = new QrCardGrid(desktop ? 4 : 2, desktop ? 0.54 : 0.58, m_cards);
    // The grid is passed as the parent of each card, which addCard() relies on.
    for (const SettingsQrItem& item : items)
        grid->addCard(tableCard(m_state, item, desktop, grid));
    box->addWidget(grid);
}

// With items present, a switch of the layout kind makes new cards, and rebuildCards() stores the
// kind so that further resizes of the same kind cost nothing.
void SettingsTableQrPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Desktop cards show the poster, the others the code alone.
    if (!m_work.items().isEmpty() && kobuIsDesktopLayout(this) != m_cardsDesktop)
        rebuildCards();
}

void registerQrGeneratorWidgets(SettingsPageTable& table)
{
    // Ties one tool together: the view name opens its page, the card name places its card, and the
    // panel key tells the frame which in-place panel is open. It holds the table by reference,
    // which is fine because it is called only within this function.
    const auto addTool = [&table](const QString& view, const QString& card, const QString& title, const QString& description,
                                  const QString& icon, const QString& desktopAction, const QString& panel,
                                  std::function<QWidget*(SettingsFrame&, QWidget*)> build) {
        table.addToolPanel(view, build);
        // The strings and the build function are copied into this callback, since it can be called
        // after registration has returned and the parameters of addTool are gone.
        table.addCard(card, [=](SettingsFrame& state, bool desktop, QWidget* parent) {
            SettingsDesktopToolCard look;
            look.title = title;
            look.description = description;
            look.icon = icon;
            look.desktopAction = desktopAction;
            look.toolView = view;
            SettingsFrame* frame = &state;
            // The open state stays in the frame under the panel key and is asked for each time, so
            // a card that is built again shows the panel as it was left.
            look.inPlace.isOpen = [frame, panel] { return frame->isPanelOpen(panel); };
            look.inPlace.toggle = [frame, panel] { frame->togglePanel(panel); };
            look.inPlace.openLabel = QStringLiteral("Open QR");
            look.inPlace.closeLabel = QStringLiteral("Close QR");
            // The card gets a function that makes the panel, not a finished one. It is the same
            // build function as for the tool page, so the two places show the same panel class.
            look.panel = [frame, build](QWidget* panelParent) { return build(*frame, panelParent); };
            return settingsDesktopToolCard(state, desktop, look, parent);
        });
    };
    addTool(QStringLiteral("settingsRestaurantQrTool"), settings_card::restaurantQr, QStringLiteral("Restaurant QR Generator"),
            QStringLiteral("Generate one restaurant QR code for the customer ordering link, without table-specific routing."),
            settings_icon::storefront, QStringLiteral("Open QR"), SettingsTabState::kRestaurantQrPanel,
            [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new SettingsRestaurantQrPanel(state, parent); });
    addTool(QStringLiteral("settingsTableQrTool"), settings_card::tableQr, QStringLiteral("Multi-table QR Generator"),
            QStringLiteral("Generate table QR codes for customers to scan and order from the restaurant menu."),
            settings_icon::qrCode, QStringLiteral("Open Table QR"), SettingsTabState::kTableQrPanel,
            [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new SettingsTableQrPanel(state, parent); });
}

} // namespace kobu
