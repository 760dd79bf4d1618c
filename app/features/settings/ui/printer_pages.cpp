/*
 * Builds the settings pages for recommended printers and for printer connections, and draws the
 * printer pictures with painter calls. registerPrinterPageWidgets() hands the two page builders to
 * the page table. The first page makes one card for each recommended printer, with a picture and a
 * button that opens its link. The second holds a single PrinterConnectionsSlot, which replaces its
 * card when the layout switches between desktop and compact. No image is loaded here: a picture's
 * path only selects which drawing paintReceiptPrinter() makes.
 */
#include "app/features/settings/ui/printer_pages.h"

#include "app/features/settings/nexa_printer_work.h"
#include "app/features/settings/recommended_printers.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/nexa_printer_panel.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/features/settings/ui/settings_pages.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/features/settings/ui/support_parts.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/themed_widget.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kobu {

namespace {

// These two paths serve as keys. hasPicture() compares a printer's picture with them as exact
// text, so a changed path in the printer list has to be changed here too, or the card falls back
// to the unavailable text.
const QString kSmallPrinter = QStringLiteral("assets/printers/58mm.jpg");
const QString kWidePrinter = QStringLiteral("assets/printers/80mm.jpg");
const QString kOpenInNew = QStringLiteral(":/icons/console/open_in_new.svg");

QWidget* recommendedPrinterCard(SettingsFrame& state, const RecommendedPrinter& printer)
{
    auto* card = new SettingsPlainCard(nullptr, 14);
    card->setObjectName(QStringLiteral("recommendedPrinterCard"));
    card->column()->addWidget(new RecommendedPrinterPicture(printer.picture, card));
    auto* button = new QPushButton(printer.label, card);
    button->setObjectName(QStringLiteral("recommendedPrinterButton"));
    button->setMinimumHeight(46);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kobuWindowsFont(800, 14));
    setToneIcon(button, kOpenInNew, 18, TextTone::OnPrimary);
    SettingsFrame* frame = &state;
    // The link is copied because the printer is passed by reference and the click comes long after
    // this call has returned.
    const QString link = printer.link;
    QObject::connect(button, &QPushButton::clicked, button, [frame, link] { openRecommendedPrinterLink(*frame, link); });
    // The button is off while the frame is busy. The connection uses the button as its context, so
    // it ends with the button, and the direct call below sets the state for a card made while the
    // frame is already busy.
    const auto follow = [frame, button] { button->setEnabled(!frame->isBusy()); };
    QObject::connect(frame, &SettingsFrame::changed, button, follow);
    follow();
    card->column()->addWidget(button);
    return card;
}

QWidget* buildRecommendedPrintersView(SettingsFrame& state, QWidget* parent)
{
    auto* page = new SettingsScrollPage(parent);
    // The object name ends in the frame's open count, so a page built at count 3 is called
    // settings-recommended-printers-view-3 and can be told from one built at another count.
    page->setObjectName(QStringLiteral("settings-recommended-printers-view-%1").arg(state.viewOpenCount()));
    page->column()->addWidget(new SettingsIntroCard(
        state.displayRestaurantName(), QStringLiteral("Recommended Printers"),
        QStringLiteral("The buttons open the online shop listings of the recommended Sorell Bluetooth printer and the Nexa 80 mm "
                       "printer."),
        page));
    page->column()->addSpacing(12);
    QList<QWidget*> cards;
    for (const RecommendedPrinter& printer : recommendedPrinters())
        cards << recommendedPrinterCard(state, printer);
    KobuResponsiveGridOptions options;
    options.minItemWidth = 320;
    options.maxColumns = 2;
    page->column()->addWidget(new KobuResponsiveGrid(cards, options, page));
    page->column()->addStretch(1);
    return page;
}

// The printer-connections card: a page of its own on the desktop layout,
// opened in place otherwise. It is made again when the layout changes.
class PrinterConnectionsSlot : public KobuThemedWidget {
public:
    PrinterConnectionsSlot(SettingsFrame& state, QWidget* parent)
        : KobuThemedWidget(parent)
        , m_state(state)
        , m_layout(new QVBoxLayout(this))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        // This comes last because applyTheme() puts the card into m_layout, which must exist by
        // then.
        refreshTheme();
    }

protected:
    // Builds the first card and later replaces it only when the layout kind has changed. A plain
    // colour change returns early, so the card and what is open or typed in it stay. On the first
    // run m_card is null, so the starting value of m_desktop does not matter.
    void applyTheme() override
    {
        if (m_card && m_desktop == isDesktop())
            return;
        m_desktop = isDesktop();
        // A hidden widget takes no room in a box layout, so hiding the old card first keeps the
        // two from showing together, whenever the retired one is finally removed.
        if (m_card) {
            m_card->hide();
            settingsRetireWidget(m_card);
        }
        m_card = build(m_desktop);
        m_layout->addWidget(m_card);
    }

private:
    // On the desktop layout the card only has a button that opens the tool as its own page.
    // Otherwise the connection content is built straight away and sits inside a collapsible card.
    // Both come back without a parent, and adding them to m_layout gives them one.
    QWidget* build(bool desktop)
    {
        const QString title = QStringLiteral("Nexa Printer Connections");
        const QString description = QStringLiteral("Set up LAN/Ethernet, USB/OTG, and Wi-Fi/network ESC/POS printer profiles "
                                                   "for advanced printer connections.");
        const QString action = QStringLiteral("Open Nexa Printers");
        SettingsFrame* frame = &m_state;
        if (desktop) {
            return settingsActionCard(m_state, title, description, settings_icon::print, action, [frame] {
                frame->openDesktopSettingsTool(QStringLiteral("settingsNexaPrintersTool"), QStringLiteral("printers"));
            }, nullptr);
        }
        // The callbacks are kept by the card and run later, so they hold a guarded pointer. Once
        // the work object is gone, the panel reads as closed and toggling does nothing.
        QPointer<SettingsNexaPrinterWork> work(m_state.tool<SettingsNexaPrinterWork>());
        SettingsInPlaceTool inPlace;
        inPlace.isOpen = [work] { return work && work->isPanelOpen(); };
        inPlace.toggle = [work] {
            if (work)
                work->togglePanel();
        };
        inPlace.openLabel = action;
        inPlace.closeLabel = QStringLiteral("Close Nexa Printers");
        return settingsCollapsibleCard(m_state, title, description, settings_icon::print,
                                       new NexaPrinterConnectionContent(m_state), inPlace, nullptr);
    }

    SettingsFrame& m_state;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_card;
    bool m_desktop = true;
};

QWidget* buildPrintersView(SettingsFrame& state, QWidget* parent)
{
    auto* page = new SettingsScrollPage(parent);
    page->setObjectName(QStringLiteral("settings-printers-view-%1").arg(state.viewOpenCount()));
    page->column()->addWidget(new SettingsIntroCard(
        state.displayRestaurantName(), QStringLiteral("Printers"),
        QStringLiteral("Manage Windows USB and network ESC/POS printer connections. Bluetooth thermal printing is available on "
                       "Android only."),
        page));
    page->column()->addSpacing(12);
    KobuResponsiveGridOptions options;
    options.minItemWidth = 390;
    options.maxColumns = 1;
    // The desktop cell; the compact card grows with its panel.
    options.itemHeight = 176;
    page->column()->addWidget(new KobuResponsiveGrid({new PrinterConnectionsSlot(state, nullptr)}, options, page));
    page->column()->addStretch(1);
    return page;
}

} // namespace

RecommendedPrinterPicture::RecommendedPrinterPicture(const QString& picture, QWidget* parent)
    : QWidget(parent)
    , m_picture(picture)
{
    setObjectName(QStringLiteral("recommendedPrinterPicture"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Together with hasHeightForWidth() this makes a layout ask heightForWidth() for the height,
    // which keeps the 4:3 shape at different widths.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool RecommendedPrinterPicture::hasPicture() const
{
    return m_picture == kSmallPrinter || m_picture == kWidePrinter;
}

// Whole-number division rounds down: a width of 320 gives 240, the same as sizeHint(), and 321
// gives 240 as well.
int RecommendedPrinterPicture::heightForWidth(int width) const
{
    return width * 3 / 4;
}

QSize RecommendedPrinterPicture::sizeHint() const
{
    return {320, 240};
}

void RecommendedPrinterPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels, so it stays sharp and is
    // not cut off at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(kobuBorder(this), 1));
    painter.setBrush(kobuSurfaceMuted(this));
    painter.drawRoundedRect(frame, 18, 18);
    const QRectF inner = frame.adjusted(10, 10, -10, -10);
    if (!hasPicture()) {
        painter.setPen(kobuTextMuted(this));
        painter.setFont(kobuWindowsFont(700, 13));
        painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Printer image unavailable"));
        return;
    }
    paintReceiptPrinter(painter, inner, m_picture == kWidePrinter);
}

// Scales by the smaller of the two ratios so the whole canvas fits. A box of 299 by 219, which a
// 320 by 240 picture leaves, gives 1.87 and 1.825; the drawing uses 1.825 and becomes 292 by 219.
// The painter is saved and restored, so the caller gets back its own transform, pen and brush.
void paintReceiptPrinter(QPainter& painter, const QRectF& box, bool wide)
{
    // A neutral drawing on a 160 by 120 canvas, centred in the box.
    const double scale = std::min(box.width() / 160.0, box.height() / 120.0);
    painter.save();
    // Painter transforms apply to a point in reverse order of these calls: it is first moved by
    // (-80, -60), then scaled, then moved to the box's centre. The canvas centre (80, 60)
    // therefore lands on the centre of the box.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-80, -60);

    // All horizontal positions follow from the body width around the middle at x = 80: the wide
    // body starts at 22 and the compact one at 37.
    const double bodyWidth = wide ? 116 : 86;
    const double left = 80 - bodyWidth / 2;
    const QColor body(0xFF3F4650);
    const QColor bodyTop(0xFF59616C);
    const QColor paper(0xFFFDFDFB);
    const QColor ink(0xFFB8BEC6);

    // The receipt coming out of the slot.
    const double paperWidth = bodyWidth * 0.62;
    // The paper runs from y = 10 to 54 while the lid begins at 46. The lid is drawn later and
    // hides the paper's lower end, so the receipt has to be painted first.
    const QRectF receipt(80 - paperWidth / 2, 10, paperWidth, 44);
    QPainterPath tear;
    tear.moveTo(receipt.bottomLeft());
    tear.lineTo(receipt.topLeft());
    const int teeth = 7;
    // Each tooth goes down 4 units to its middle and back up at its end. The seventh ends exactly
    // on the right edge, from where the outline drops to the bottom corner. On the compact printer
    // the paper is 53.32 wide, so a tooth is about 7.6.
    for (int tooth = 0; tooth < teeth; ++tooth) {
        const double x = receipt.left() + receipt.width() * (tooth + 0.5) / teeth;
        tear.lineTo(x, receipt.top() + 4);
        tear.lineTo(receipt.left() + receipt.width() * (tooth + 1) / teeth, receipt.top());
    }
    tear.lineTo(receipt.bottomRight());
    tear.closeSubpath();
    painter.setPen(QPen(ink, 1));
    painter.setBrush(paper);
    painter.drawPath(tear);
    painter.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 4; ++line) {
        const double y = receipt.top() + 13 + line * 8;
        const double inset = line == 3 ? paperWidth * 0.35 : 8;
        painter.drawLine(QPointF(receipt.left() + 8, y), QPointF(receipt.right() - inset, y));
    }

    // The housing: a lid with the paper slot and a lower body.
    painter.setPen(Qt::NoPen);
    painter.setBrush(bodyTop);
    painter.drawRoundedRect(QRectF(left, 46, bodyWidth, 26), 9, 9);
    painter.setBrush(body);
    // The body starts at 62 and the lid ends at 72, so the two overlap by 10 and no gap shows
    // between them.
    painter.drawRoundedRect(QRectF(left - 4, 62, bodyWidth + 8, 42), 10, 10);
    painter.setBrush(QColor(0xFF22262C));
    painter.drawRoundedRect(QRectF(80 - paperWidth / 2 - 3, 50, paperWidth + 6, 5), 2.5, 2.5);
    // Power light and feed button.
    painter.setBrush(QColor(0xFF4ADE80));
    painter.drawEllipse(QPointF(left + 10, 92), 3, 3);
    painter.setBrush(QColor(0xFF8A929C));
    painter.drawRoundedRect(QRectF(left + bodyWidth - 26, 88, 18, 8), 4, 4);
    painter.restore();
}

// The builders are local to this source file, so this function is how they reach the rest of the
// program.
void registerPrinterPageWidgets(SettingsPageTable& table)
{
    table.addPage(QStringLiteral("recommendedPrinters"), buildRecommendedPrintersView);
    table.addPage(QStringLiteral("printers"), buildPrintersView);
}

} // namespace kobu
