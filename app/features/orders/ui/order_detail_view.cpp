/*
 * Draws the page of one order from OrdersTabState and sends button presses back to it. rebuild()
 * takes the order from the state, decides by a key whether the scroll place is kept, and sets a
 * page newly stacked by buildContent(). The buttons' enabled flags are fixed while the page is
 * built, so a change in the state shows after the next rebuild(). Presses act on a copy of the
 * order as it was drawn. The UPI panel is filled by a coroutine that may resume after its page was
 * replaced, so it looks again at its widgets after waiting.
 */
#include "app/features/orders/ui/order_detail_view.h"

#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_payment.h"
#include "app/features/orders/order_status.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/features/orders/ui/order_contact_buttons.h"
#include "app/features/orders/ui/order_document_menu.h"
#include "app/features/orders/ui/order_status_pill.h"
#include "app/shared/widgets/orders_page_parts.h"
#include "app/features/orders/ui/upi_amount_dialog.h"
#include "app/shared/constants/kobu_customer_links.h"
#include "app/shared/theme/theme_colors.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/http_image.h"
#include "app/shared/utils/qr_image.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/mobile_section.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/pull_to_refresh.h"
#include "app/shared/widgets/scroll_place.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/state_cards.h"
#include "app/shared/widgets/themed_widget.h"
#include "app/shared/widgets/wrap_layout.h"
#include "backend/client/bill_rule.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kobu {

namespace {

const QString kDetailTag = QStringLiteral("[Kobu Orders]");

// The alpha is written as well, in the #AARRGGBB form that style sheets read: opaque white gives
// #ffffffff. The default form of name() would drop a see-through colour's alpha.
QString colorCss(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QFrame* card(QWidget* parent, const QString& objectName)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    setSurfaceTone(frame, SurfaceTone::Card);
    return frame;
}

// The locale is fixed, so month names and AM/PM stay English whatever the system is set to. The
// time is turned into local time first; 14:07 local reads "2:07 PM".
QString detailDateTime(const QDateTime& time)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time.toLocalTime(), QStringLiteral("dd MMM yyyy, h:mm AP"));
}

// Whole percentages lose their decimals and others keep one: 5.0 gives "5", 12.5 gives "12.5". The
// test is on the exact value, so 2.97 is not whole and reads "3.0".
QString percentText(double percent)
{
    if (percent == std::floor(percent))
        return QString::number(qint64(percent));
    return QString::number(percent, 'f', 1);
}

// Selected wins over danger when both are set, and with neither the button takes the muted look.
// Colours are written into the style sheet as fixed values, so a theme change reaches the button
// by a rebuild of the page and not by itself.
QPushButton* actionButton(const QString& label, bool enabled, bool selected, bool danger, QWidget* parent,
                          const QString& icon = {})
{
    auto* button = new QPushButton(label, parent);
    if (!icon.isEmpty()) {
        button->setIconSize(QSize(18, 18));
        button->setIcon(toneIcon(icon, 18, TextTone::Strong, parent->devicePixelRatioF()));
    }
    button->setEnabled(enabled);
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    button->setFont(kobuWindowsFont(800));
    QColor fill = kobuSurfaceMuted(parent);
    QColor text = kobuTextStrong(parent);
    QColor border = kobuBorder(parent);
    if (selected) {
        fill = kobuPrimary(parent);
        text = kobuOnPrimary(parent);
        border = kobuPrimary(parent);
    } else if (danger) {
        const bool dark = kobuIsDark(parent);
        fill = kobuArgb(dark ? 0xFF3A1218 : 0xFFFFF1F2);
        text = kobuArgb(dark ? 0xFFFCA5A5 : 0xFF991B1B);
        border = kobuArgb(dark ? 0xFF7F1D1D : 0xFFFECACA);
    }
    // A highlighted stage keeps its colours while it cannot be pressed.
    const QString look = QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 12px; padding: 8px 14px;")
                             .arg(colorCss(fill), colorCss(text), colorCss(border));
    // For a button that is not selected, the disabled rule repeats the look and adds a second
    // colour; in a style sheet the later declaration wins, so just the text fades. The inner arg()
    // belongs to the short literal before it, not to the joined text, so the look is not searched
    // for place markers again.
    button->setStyleSheet(QStringLiteral("QPushButton { %1 } QPushButton:disabled { %2 }")
                              .arg(look, selected ? look : look + QStringLiteral(" color: %1;").arg(colorCss(kobuTextFaint(parent)))));
    return button;
}

// Unlike actionButton(), the caller picks the colours here, and disabling the button fades both
// fill and text, whatever colours were passed.
QPushButton* wideButton(const QString& label, bool enabled, const QColor& fill, const QColor& text, const QString& icon,
                        QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    // The icon in the label's colour; the page is drawn again on a theme
    // change.
    button->setIconSize(QSize(20, 20));
    button->setIcon(QIcon(kobuSvgPixmap(icon, QSizeF(20, 20), text, parent->devicePixelRatioF())));
    button->setEnabled(enabled);
    button->setFont(kobuWindowsFont(800));
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; }"
                                         "QPushButton:disabled { background: %3; color: %4; }")
                              .arg(colorCss(fill), colorCss(text), colorCss(kobuSurfaceMuted(parent)), colorCss(kobuTextFaint(parent))));
    return button;
}

// Left to right, onto further rows when the width runs out: a narrow window
// would otherwise squeeze the buttons until their labels are cut.
QWidget* wrapRow(const QList<QWidget*>& widgets, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new KobuWrapLayout(8, 8, row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return row;
}

// Blank values, also ones made of spaces, add no row, so callers can pass optional fields without
// testing them first.
void addInfoLine(QVBoxLayout* layout, const QString& label, const QString& value, QWidget* parent)
{
    if (value.trimmed().isEmpty())
        return;
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    QLabel* name = styledLabel(label, 700, 13, TextTone::Muted, row);
    // The same width in every row keeps the values below each other in one column.
    name->setFixedWidth(90);
    name->setWordWrap(false);
    line->addWidget(name);
    line->addWidget(styledLabel(value.trimmed(), 600, 13, TextTone::Strong, row), 1);
    layout->addWidget(row);
}

// The label takes the spare width, which pushes the amount to the right edge; the amount does not
// wrap, so a long label breaks onto a new line before the figure does. The emphasised form is used
// for the grand total.
void addTotalLine(QVBoxLayout* layout, const QString& label, const QString& amount, bool emphasised, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    line->addWidget(styledLabel(label, emphasised ? 800 : 600, emphasised ? 17 : 14,
                                emphasised ? TextTone::Strong : TextTone::Body, row),
                    1);
    QLabel* value = styledLabel(amount, 800, emphasised ? 18 : 14, TextTone::Strong, row);
    value->setWordWrap(false);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);
    layout->addWidget(row);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(colorCss(kobuBorderSoft(parent))));
    return line;
}

// The panel's 44 by 44 tile with a QR icon, beside its title and line.
QWidget* qrTitleRow(const QString& title, const QString& line, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* tile = new QFrame(row);
    tile->setObjectName(QStringLiteral("orderUpiQrTile"));
    tile->setFixedSize(44, 44);
    setSurfaceTone(tile, SurfaceTone::Soft);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(kobuWindowsSharpSvgAsset(tile, kOrdersIconQr, {.colorFilter = kobuTextStrong(parent), .size = 24}, tile), 0,
                          Qt::AlignCenter);
    layout->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(styledLabel(title, 900, 16, TextTone::Strong, row));
    texts->addWidget(styledLabel(line, 600, 13, TextTone::Muted, row));
    layout->addLayout(texts, 1);
    return row;
}

// The state may ask after the view is gone; the answer is then empty, with no dialog. The
// parameters are taken by value because the coroutine may still be suspended when the caller's own
// copies are gone.
QCoro::Task<std::optional<double>> askThroughView(QPointer<OrderDetailView> view, QString initialText, double billTotal)
{
    if (!view)
        co_return std::nullopt;
    auto asked = view->askUpiAmount(initialText, billTotal);
    co_return co_await std::move(asked);
}

} // namespace

QImage drawLocalQrCode(const QString& text, int side)
{
    return kobuQrCodeImage(text, 1, side);
}

OrderDetailView::OrderDetailView(OrdersTabState* state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_scroll(addPageScroll(this))
    , m_place(new KobuScrollPlace(m_scroll))
{
    setObjectName(QStringLiteral("orders-detail-view"));
    // Pulled down, the day shown loads again.
    new KobuPullToRefresh(m_scroll, [state] { return state->loadOrders(); });
    // Drawn from the state with the colours of the theme in use.
    redrawOnThemeChange(this, [this] { rebuild(); });
    // The prompt is stored in the state, which may outlive this view, so it holds a guarded
    // pointer instead of this.
    QPointer<OrderDetailView> self(this);
    m_state->setAmountPrompt(
        [self](QString initialText, double billTotal) { return askThroughView(self, std::move(initialText), billTotal); });
}

// The key joins the open count and the order's id: opening 3 of order "a" gives
// "orders-detail-view-3-a". A redraw gives the same key and keeps the place; another order, a new
// opening or the order disappearing gives a different one and starts at the top. The id is filled
// in last, so a percent sign in it is not taken for a place marker.
void OrderDetailView::rebuild()
{
    const std::optional<OrderSummary> order = m_state->detailOrder();
    const QString key = order ? QStringLiteral("orders-detail-view-%1-%2").arg(m_state->viewOpenCount()).arg(order->id)
                              : QStringLiteral("orders-detail-empty-view-%1").arg(m_state->viewOpenCount());
    // Each opening starts at the top; a redraw of the same opening keeps
    // the reader's place.
    const bool opening = key != m_scrollKey;
    // Stored before the page is built, because buildContent() names the content widget after it.
    m_scrollKey = key;
    if (opening)
        m_place->reset();
    m_place->setWidget(buildContent());
}

// Builds the page from the top down and leaves out panels the user's role or the order's stage
// does not call for. The margins come from the view itself, as the new content has no parent or
// size yet.
QWidget* OrderDetailView::buildContent()
{
    auto* content = new QWidget;
    content->setObjectName(m_scrollKey);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(kobuPageListPadding(this));
    layout->setSpacing(12);
    // The state's answer is kept in a local, since the reference below and the panel builders read
    // from it until the page is done.
    const std::optional<OrderSummary> shown = m_state->detailOrder();
    if (!shown) {
        layout->addWidget(new EmptyStateCard(QStringLiteral("Order not found"),
                                             QStringLiteral("This order may have been deleted or merged."), content));
        layout->addStretch(1);
        return content;
    }
    const OrderSummary& order = *shown;
    // Worked out once and handed on, so the totals panel, the payment check and the QR amount all
    // start from the same grand total.
    const OrderBill bill = m_state->billFor(order);
    const QString blockReason = paymentCompletionBlockReason(order, bill.grandTotal);
    const bool adminOrManager = m_state->isAdminOrManager();

    layout->addWidget(buildHeaderCard(order, content));
    if (adminOrManager || m_state->isCook())
        layout->addWidget(buildDocumentButtons(order, content));
    layout->addWidget(buildItemsPanel(order, content));
    layout->addWidget(buildTotalsPanel(order, bill, content));
    // The amount to ask for is decided apart from whether the panel is shown. Should it not be
    // above zero, buildUpiQrPanel() returns a hidden panel.
    if (shouldShowOrderInlineUpiQr(order, bill.grandTotal))
        layout->addWidget(buildUpiQrPanel(order, inlineUpiQrAmountForOrder(order, bill.grandTotal), content));
    layout->addWidget(buildOrderActions(order, content));
    if (adminOrManager)
        layout->addWidget(buildCompletionAndPayment(order, blockReason, content));
    layout->addStretch(1);
    return content;
}

QWidget* OrderDetailView::buildHeaderCard(const OrderSummary& order, QWidget* parent)
{
    QFrame* header = card(parent, QStringLiteral("orderDetailHeader"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(16, 16, 16, 16);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(styledLabel(order.order_number, 900, 24, TextTone::Strong, header), 1);
    titleRow->addWidget(orderStatusPill(order.status, header));
    layout->addLayout(titleRow);

    // A cancelled order owes nothing and stays as it was: "Unpaid" and
    // "Open" beside "Cancelled" would say it still waits for both.
    const bool cancelled = order.status == QLatin1String("Cancelled");
    // Flags that are set always show their pill, also on a cancelled order; the two waiting pills
    // are the ones left out there. A completed but unpaid order shows its type, "Unpaid" and
    // "Order Complete", while a cancelled one with neither flag shows just its type.
    QList<QWidget*> pills{new StatusPill(order.order_type, kobuArgb(0xFFE0F2FE), kobuArgb(0xFF075985), header)};
    if (order.payment_completed)
        pills << new StatusPill(QStringLiteral("Paid"), kobuArgb(0xFFD1FAE5), kobuArgb(0xFF065F46), header);
    else if (!cancelled)
        pills << new StatusPill(QStringLiteral("Unpaid"), kobuArgb(0xFFF6F7F9), kobuArgb(0xFF3A3A41), header);
    if (order.order_completed)
        pills << new StatusPill(QStringLiteral("Order Complete"), kobuArgb(0xFFDCFCE7), kobuArgb(0xFF166534), header);
    else if (!cancelled)
        pills << new StatusPill(QStringLiteral("Open"), kobuArgb(0xFFF6F7F9), kobuArgb(0xFF3A3A41), header);
    layout->addWidget(wrapRow(pills, header));

    addInfoLine(layout, QStringLiteral("Reference"), order.reference, header);
    // A missing creation time is passed as an empty text, which addInfoLine() drops, so the
    // optional is not read when it holds nothing.
    addInfoLine(layout, QStringLiteral("Created"), order.created_at ? detailDateTime(*order.created_at) : QString(), header);
    if (order.completed_at)
        addInfoLine(layout, QStringLiteral("Completed"), detailDateTime(*order.completed_at), header);
    addInfoLine(layout, QStringLiteral("Customer"), order.customer_name, header);
    addInfoLine(layout, QStringLiteral("Phone"), order.customer_phone, header);
    addInfoLine(layout, QStringLiteral("Address"), order.delivery_address, header);
    addInfoLine(layout, QStringLiteral("Request"), order.customer_request, header);
    if (m_state->isAdminOrManager() && !order.customer_phone.isEmpty())
        layout->addWidget(buildContactActions(order.customer_phone, header));
    return header;
}

QWidget* OrderDetailView::buildContactActions(const QString& phone, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(orderContactActions(phone, false, holder));
    layout->addStretch(1);
    // A phone of spaces alone passes the caller's isEmpty() test. Hiding the holder, and not just
    // the row inside it, also takes its top margin out of the layout.
    holder->setVisible(!phone.trimmed().isEmpty());
    return holder;
}

// Cooks reach this as well as admins and managers, but the Share menu is added for the latter two
// alone. Both menus are faded while a document job runs, as known when the page was built.
QWidget* OrderDetailView::buildDocumentButtons(const OrderSummary& order, QWidget* parent)
{
    QPointer<OrdersTabState> state(m_state);
    const bool enabled = !state->isDocumentBusy();
    // Makes the callback for one action: called with "print" or "share", it returns a function
    // that waits for the document kind. That function owns copies of the order and the action, as
    // it runs long after this method has returned. Any kind other than kot is requested as a
    // receipt.
    const auto request = [state, order](const QString& action) {
        return [state, order, action](OrderPdfDocumentType kind) {
            if (state)
                state->requestOrderDocument(order, kind == OrderPdfDocumentType::kot ? QStringLiteral("kot") : QStringLiteral("receipt"),
                                            action);
        };
    };
    // The extra function lets the menu ask the state which kinds this user may print. Share passes
    // none, so it sets no such limit. With the state gone the answer is no.
    QList<QWidget*> buttons{new OrderDocumentMenuButton(
        QStringLiteral("Print"), QString::fromUtf16(kOrderPrintGlyph), enabled, request(QStringLiteral("print")),
        [state](OrderPdfDocumentType kind) { return state && state->canPrintOrderDocumentType(kind); }, parent)};
    if (state->isAdminOrManager())
        buttons << new OrderDocumentMenuButton(QStringLiteral("Share"), QString::fromUtf16(kOrderShareGlyph), enabled,
                                               request(QStringLiteral("share")), {}, parent);
    return wrapRow(buttons, parent);
}

QWidget* OrderDetailView::buildItemsPanel(const OrderSummary& order, QWidget* parent)
{
    QFrame* panel = card(parent, QStringLiteral("orderItemsPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 14, 16, 14);
    auto* title = new QHBoxLayout;
    title->addWidget(styledLabel(QStringLiteral("Items"), 900, 17, TextTone::Strong, panel), 1);
    title->addWidget(styledLabel(QString::number(order.totalItems()) + QStringLiteral(" total"), 700, 13, TextTone::Muted, panel));
    layout->addLayout(title);
    // An order without lines still gets its panel with the title and count, and a sentence in
    // place of the rows.
    if (order.items.isEmpty()) {
        layout->addWidget(styledLabel(QStringLiteral("No item rows found for this order."), 600, 13, TextTone::Muted, panel));
        return panel;
    }
    // The divider is put before each row but the first, so lines stand between items and none
    // follows the last.
    bool first = true;
    for (const OrderItemSummary& line : order.items) {
        if (!first)
            layout->addWidget(divider(panel));
        first = false;
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->addWidget(styledLabel(line.item_name, 800, 14, TextTone::Strong, panel));
        QLabel* figures = styledLabel(formatCurrency(line.unit_price) + QStringLiteral(" x ") + QString::number(line.quantity), 600, 12,
                                      TextTone::Muted, panel);
        keepPlainLetters(figures);
        texts->addWidget(figures);
        row->addLayout(texts, 1);
        // Taken from the bill rule instead of being multiplied here, so a change to that rule
        // reaches this row too.
        row->addWidget(styledLabel(formatCurrency(billLineTotal(line.unit_price, line.quantity)), 800, 14, TextTone::Strong, panel));
        layout->addLayout(row);
    }
    return panel;
}

// Shows how the bill comes to its total without adding anything up: the figures are taken from the
// bill and the order as they stand, and the last line prints bill.grandTotal. A new kind of charge
// or discount therefore has to be counted by the bill as well as listed here.
QWidget* OrderDetailView::buildTotalsPanel(const OrderSummary& order, const OrderBill& bill, QWidget* parent)
{
    QFrame* panel = card(parent, QStringLiteral("orderTotalsPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(styledLabel(QStringLiteral("Bill Summary"), 900, 17, TextTone::Strong, panel));
    addTotalLine(layout, QStringLiteral("Subtotal"), formatCurrency(bill.subtotal), false, panel);
    // The lines the bill's total counts: the GST stays a line of its own,
    // also when the order was stored without it.
    for (const OrderChargeLine& charge : bill.summaryChargeLines()) {
        const QString label = charge.label.trimmed();
        addTotalLine(layout, label.isEmpty() ? QStringLiteral("Charge") : label, formatCurrency(charge.amount), false, panel);
    }
    // Discounts are held as positive amounts and the minus is put in front as text. A label
    // "Offer" with 12.5 percent and an amount of 50 reads "Offer (12.5%)" with "- " before the
    // formatted 50. At zero the line is left out.
    if (order.discount_percent_amount > 0) {
        addTotalLine(layout,
                     order.discount_percent_label + QStringLiteral(" (") + percentText(order.discount_percent) + QStringLiteral("%)"),
                     QStringLiteral("- ") + formatCurrency(order.discount_percent_amount), false, panel);
    }
    if (order.flat_discount > 0)
        addTotalLine(layout, order.flat_discount_label, QStringLiteral("- ") + formatCurrency(order.flat_discount), false, panel);
    // The adjustment can go either way. For -0.40 the sign is taken off before formatting and
    // written in front, so it looks like the discounts above; 0.40 is printed plain, and exactly
    // zero adds no line.
    if (const double adjustment = bill.summaryAdjustment(); adjustment != 0) {
        addTotalLine(layout, QLatin1String(kobuBillAdjustmentLabel),
                     adjustment < 0 ? QStringLiteral("- ") + formatCurrency(-adjustment) : formatCurrency(adjustment), false,
                     panel);
    }
    layout->addWidget(divider(panel));
    addTotalLine(layout, QStringLiteral("Total"), formatCurrency(bill.grandTotal), true, panel);
    return panel;
}

// Returns at once with a waiting row and leaves the rest to fillUpiQrPanel(), because the payment
// details have to be loaded first. The panel keeps its place in the page meanwhile.
QWidget* OrderDetailView::buildUpiQrPanel(const OrderSummary& order, double amount, QWidget* parent)
{
    QFrame* panel = card(parent, QStringLiteral("orderInlineUpiQrPanel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 14, 16, 14);
    // Written as a negated comparison so that a value that is not a number is turned away together
    // with zero and negative amounts.
    if (!(amount > 0)) {
        panel->hide();
        return panel;
    }
    auto* waiting = new QHBoxLayout;
    waiting->addWidget(new KobuSpinner(18, 2, panel));
    waiting->addWidget(styledLabel(QStringLiteral("Preparing UPI payment QR..."), 600, 13, TextTone::Muted, panel), 1);
    layout->addLayout(waiting);
    // Everything the coroutine needs from the state is read here and passed as values. The panel
    // goes in as a guarded pointer, because a rebuild may delete it before the load ends.
    runDetached(fillUpiQrPanel(panel, m_state->restaurant().id, m_state->displayRestaurantName(),
                               order.order_number + QStringLiteral(" payment"), amount),
                kDetailTag);
    return panel;
}

// Runs detached, so the page and the view may be gone when a wait ends. It therefore works from
// its own parameters and does not touch m_state or the other m_ members; keep it so when adding
// steps after a co_await. The panel is tested after the first wait and the image label after the
// second.
QCoro::Task<> OrderDetailView::fillUpiQrPanel(QPointer<QWidget> panel, QString restaurantId, QString payeeFallback,
                                              QString note, double amount)
{
    // The receipts' own payment text, so the code on screen asks exactly
    // what the printed and shared bills ask.
    auto read = loadBillBranding(restaurantId);
    const RestaurantBrandingSettings branding = co_await std::move(read);
    if (!panel)
        co_return;
    const QString upiId = branding.upiId.trimmed();
    const QString link = upiPaymentUri(branding, payeeFallback, note, amount);

    // Empties the panel but keeps its layout for the new content. The spinner and its text sit in
    // an inner layout, yet their parent is the panel, so deleting the inner layout alone would
    // leave them on screen. takeAt() hands over the items, which is why they are deleted here too;
    // for an inner layout item->widget() is null and deleting it does nothing.
    QLayout* old = panel->layout();
    while (QLayoutItem* item = old->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        delete item->widget();
        delete item;
    }
    // The cast relies on buildUpiQrPanel() having given the panel a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(old);
    QWidget* host = panel;
    // Without a payment link or a UPI ID there is nothing to pay to, so the panel explains where
    // to add one and stops before any code is drawn.
    if (link.isEmpty() || upiId.isEmpty()) {
        layout->addWidget(qrTitleRow(QStringLiteral("UPI payment QR"),
                                     QStringLiteral("Add a UPI ID in Branding settings to show the payment QR after order completion."),
                                     host));
        co_return;
    }
    layout->addWidget(qrTitleRow(QStringLiteral("Show UPI QR to customer"),
                                 QStringLiteral("Generated after order completion for the exact payable amount."), host));
    // The frame is square, and the code inside is 16 pixels smaller: 220 leaves 204 and 190 leaves
    // 174. Centred, that keeps 8 pixels of white on each side.
    const int side = kobuIsDesktopLayout(host) ? 220 : 190;
    auto* frame = new QLabel(host);
    frame->setObjectName(QStringLiteral("orderUpiQrImage"));
    frame->setProperty("upiLink", link);
    frame->setFixedSize(side, side);
    frame->setAlignment(Qt::AlignCenter);
    frame->setStyleSheet(QStringLiteral("background: white; border: 1px solid #E7E7EC; border-radius: 12px;"));
    layout->addWidget(frame, 0, Qt::AlignHCenter);
    QLabel* amountLabel = styledLabel(formatCurrency(amount), 900, 22, TextTone::Strong, host);
    amountLabel->setObjectName(QStringLiteral("orderUpiQrAmount"));
    amountLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(amountLabel);
    auto* idLabel = new KobuElidedLabel(QStringLiteral("UPI ID: ") + upiId.trimmed(), 1, host);
    idLabel->setObjectName(QStringLiteral("orderUpiQrId"));
    kobuStyleLabel(idLabel, kobuWindowsFont(600, 13), TextTone::Muted);
    idLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(idLabel);

    // The code is drawn here unless an outside QR service is configured.
    QImage image;
    const QString address = buildKobuCustomerQrImageUrl(link);
    // A second guard, for the label itself: the download below is another wait in which the page
    // may be rebuilt.
    QPointer<QLabel> target(frame);
    if (address.isEmpty()) {
        image = drawLocalQrCode(link, side - 16);
    } else {
        // On the white frame in both themes: a dark spinner.
        auto* loading = new QVBoxLayout(frame);
        auto* spinner = new KobuSpinner(28, 2.5, frame);
        spinner->setColor(kobuArgb(0xFF141417));
        loading->addWidget(spinner, 0, Qt::AlignCenter);
        auto fetch = fetchHttpImage(address);
        image = co_await std::move(fetch);
        // If the label is gone, the spinner and its layout were deleted with it as its children,
        // so the function has to leave before the two deletes below.
        if (!target)
            co_return;
        // The spinner belongs to the label and not to the layout, so removing the layout alone
        // would leave it turning over the finished code.
        delete spinner;
        delete loading;
    }
    if (!target)
        co_return;
    if (image.isNull()) {
        target->setPixmap(kobuSvgPixmap(kOrdersIconQr, QSizeF(72, 72), kobuArgb(0xFFA7A7B0), target->devicePixelRatioF()));
        co_return;
    }
    // Fast scaling keeps the edges of the squares hard; smoothing would blur them into grey and
    // make the code harder to scan. The aspect ratio is kept, so an image that is not square is
    // not stretched.
    target->setPixmap(QPixmap::fromImage(image.scaled(side - 16, side - 16, Qt::KeepAspectRatio, Qt::FastTransformation)));
}

// Which buttons exist depends on the user's role, and which can be pressed on the order and on
// whether a save is running. All of them are off during a save, so a second change cannot be
// started from this page before it is drawn again.
QWidget* OrderDetailView::buildOrderActions(const OrderSummary& order, QWidget* parent)
{
    OrdersTabState* state = m_state;
    const bool saving = state->isSaving();
    const bool adminOrManager = state->isAdminOrManager();
    const bool cancelled = order.status == QLatin1String("Cancelled");
    QList<QWidget*> buttons;
    auto* body = new QWidget(parent);

    if (adminOrManager) {
        QPushButton* edit = actionButton(QStringLiteral("Edit Order"), !saving && !order.order_completed && !cancelled, false, false, body,
                                         kOrdersIconEdit);
        // The state is the receiver as well as the captured pointer, so the connection is dropped
        // when the state is destroyed and the raw pointer is not used afterwards. The connections
        // below follow the same pattern.
        connect(edit, &QPushButton::clicked, state, [state, order] { state->openEdit(order); });
        buttons << edit;
    }
    // Two questions are asked of the state for each stage: whether this user gets the button at
    // all, and whether it can be pressed for this order now. The order's present stage is drawn as
    // selected, so for an order that is "Ready" that button stays highlighted even when it is
    // disabled.
    for (const char* stage : {"Pending", "Accepted", "Preparing", "Ready", "Served"}) {
        const QString target = QLatin1String(stage);
        if (!state->canUseOrderStatusAction(target))
            continue;
        QPushButton* button = actionButton(target, !saving && state->canPressOrderStatusAction(order, target),
                                           order.status == target, false, body);
        connect(button, &QPushButton::clicked, state,
                [state, order, target] { runDetached(state->updateOrderStatus(order, target), kDetailTag); });
        buttons << button;
    }
    if (state->canUseOwnerTabs()) {
        // Open to orders that are not yet on a tab, not cancelled and not paid. One that is
        // already "Tabbed" shows the button highlighted but not pressable.
        QPushButton* tab = actionButton(QStringLiteral("Owner Tab"),
                                        !saving && order.status != QLatin1String("Tabbed") && !cancelled && !order.payment_completed,
                                        order.status == QLatin1String("Tabbed"), false, body);
        connect(tab, &QPushButton::clicked, state, [state, order] { runDetached(state->openOwnerTabDialog(order), kDetailTag); });
        buttons << tab;
    }
    if (adminOrManager) {
        // canCancel() decides from the order alone; the passcode is dealt with by the state after
        // the press, so an enabled button does not mean that the order will be cancelled.
        QPushButton* cancel = actionButton(QStringLiteral("Cancel"), !saving && order.canCancel(), false, true, body);
        connect(cancel, &QPushButton::clicked, state,
                [state, order] { runDetached(state->cancelOrderWithPasscode(order), kDetailTag); });
        buttons << cancel;
    }
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(wrapRow(buttons, body));
    return new MobileSection(QStringLiteral("Order Actions"), QStringLiteral("Update status, edit open orders, or cancel unpaid orders."),
                             body, true, false, false, parent);
}

// Holds the last steps in the order they are taken: complete the order, choose how it is paid,
// mark it paid. Each button's enabled flag tests the stage before it, which is what keeps the
// sequence.
QWidget* OrderDetailView::buildCompletionAndPayment(const OrderSummary& order, const QString& blockReason, QWidget* parent)
{
    OrdersTabState* state = m_state;
    const bool saving = state->isSaving();
    const bool paid = order.payment_completed;
    auto* body = new QWidget(parent);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    // The label tells whether the step is done, and a completed or cancelled order cannot be
    // completed again from here.
    QPushButton* complete = wideButton(order.order_completed ? QStringLiteral("Order Completed") : QStringLiteral("Order Complete"),
                                       !saving && !order.order_completed && order.status != QLatin1String("Cancelled"),
                                       kobuPrimary(parent), kobuOnPrimary(parent), kOrdersIconCheck, body);
    connect(complete, &QPushButton::clicked, state, [state, order] { runDetached(state->completeOrder(order), kDetailTag); });
    layout->addWidget(complete);

    // A completed, unpaid order with status "Served" can choose a method. With "Tabbed" or
    // "Cancelled", or before completion, the three buttons are shown but disabled.
    const bool methodOpen = !saving && order.order_completed && !paid && order.status != QLatin1String("Cancelled")
        && order.status != QLatin1String("Tabbed");
    QList<QWidget*> methods;
    // Pairs the text on the button with the constant sent to the state, so a label can be reworded
    // without changing the stored method.
    const QList<std::pair<QString, QString>> choices{{QStringLiteral("UPI"), QLatin1String(kPaymentMethodUpi)},
                                                     {QStringLiteral("Cash"), QLatin1String(kPaymentMethodCash)},
                                                     {QStringLiteral("Half UPI + Cash"), QLatin1String(kPaymentMethodSplit)}};
    for (const auto& [label, method] : choices) {
        QPushButton* button = actionButton(label, methodOpen, false, false, body);
        // The method is captured by copy, because the list it comes from is a local that is gone
        // by the time of the press.
        connect(button, &QPushButton::clicked, state,
                [state, order, method] { runDetached(state->setPaymentMethod(order, method), kDetailTag); });
        methods << button;
    }
    layout->addWidget(wrapRow(methods, body));

    // Shows the choice already made, with a line for each part above zero: 300 split evenly gives
    // a UPI and a Cash line of 150 each, while a part of zero is left out.
    if (!order.payment_method.isEmpty()) {
        auto* box = new QFrame(body);
        box->setObjectName(QStringLiteral("orderPaymentSelection"));
        box->setStyleSheet(QStringLiteral("QFrame#orderPaymentSelection { background: %1; border-radius: 12px; }")
                               .arg(colorCss(kobuSurfaceSoft(parent))));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(styledLabel(QStringLiteral("Selected: ") + order.payment_method, 800, 14, TextTone::Strong, box));
        if (order.payment_upi_amount > 0)
            boxLayout->addWidget(styledLabel(QStringLiteral("UPI: ") + formatCurrency(order.payment_upi_amount), 600, 13, TextTone::Body, box));
        if (order.payment_cash_amount > 0)
            boxLayout->addWidget(styledLabel(QStringLiteral("Cash: ") + formatCurrency(order.payment_cash_amount), 600, 13, TextTone::Body, box));
        layout->addWidget(box);
    }

    // An empty block reason means payment may be completed. The reason was worked out in
    // buildContent() against the bill's grand total, so the button and the text under it follow
    // the same check.
    QPushButton* pay = wideButton(paid ? QStringLiteral("Payment Completed") : QStringLiteral("Payment Complete"),
                                  !saving && !paid && blockReason.isEmpty(), kobuArgb(0xFF059669), Qt::white, kOrdersIconPayments, body);
    connect(pay, &QPushButton::clicked, state, [state, order] { runDetached(state->markPaymentComplete(order), kDetailTag); });
    layout->addWidget(pay);
    // Tells why the button above is off. During a save the button is disabled too, but no text is
    // added for that.
    if (!paid && !blockReason.isEmpty()) {
        QLabel* reason = styledLabel(blockReason, 800, 13, TextTone::Danger, body);
        reason->setObjectName(QStringLiteral("orderPaymentBlockReason"));
        layout->addWidget(reason);
    }
    return new MobileSection(QStringLiteral("Completion & Payment"),
                             QStringLiteral("Payment can be completed only after the order is completed."), body, true, false, false,
                             parent);
}

// Not a coroutine itself: the dialog is created during the call, as a child of this view, and the
// task from askDialog() is passed straight on. That is why askThroughView() has to test the view
// before calling it.
QCoro::Task<std::optional<double>> OrderDetailView::askUpiAmount(QString initialText, double billTotal)
{
    return askDialog(new UpiAmountDialog(initialText, billTotal, this));
}

} // namespace kobu
