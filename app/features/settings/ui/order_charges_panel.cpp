/*
 * Shows the form for packaging, delivery and GST split charges, with two worked example amounts,
 * and registers it both as a tool panel and inside a desktop card. The work object owns the
 * values: each edit is passed to one of its setters, and follow() copies its texts, example
 * amounts and the frame's busy flag back into the widgets. The widgets are built once and updated
 * in place. Saving therefore takes nothing from the form, as the work already has what was typed.
 */
#include "app/features/settings/ui/order_charges_panel.h"

#include "app/shared/widgets/field_refusal.h"

#include "app/features/settings/order_charge_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/themed_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

// A field with its prefix or suffix and the line below it.
QWidget* fieldWithNote(SettingsTextField* field, const QString& note, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The constructor below creates its fields without passing a parent; from here on the box owns
    // the field and deletes it.
    field->setParent(box);
    column->addWidget(field);
    column->addWidget(settingsLabel(note, 600, 11, TextTone::Faint, box));
    return box;
}

// The row has no parent until the caller adds it to a layout. Both sides have stretch 1, so a row
// of 412 pixels gives 200 to each after the 12 pixel gap, as long as neither needs more. Top
// alignment keeps a shorter side from being centred against a taller one.
QHBoxLayout* sideBySide(QWidget* left, QWidget* right)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(left, 1, Qt::AlignTop);
    row->addWidget(right, 1, Qt::AlignTop);
    return row;
}

// The two labels start empty and are handed back through the pointers, so the caller can fill them
// later; the card owns them. Both pointers must be valid, as they are written without a check.
QFrame* previewCard(const QString& title, QLabel** amount, QLabel** caption, QWidget* parent)
{
    QFrame* card = settingsSurface(SurfaceTone::Soft, parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(settingsLabel(title, 800, 11, TextTone::Muted, card));
    *amount = settingsLabel(QString(), 900, 20, TextTone::Strong, card);
    column->addWidget(*amount);
    *caption = settingsLabel(QString(), 600, 11, TextTone::Faint, card);
    column->addWidget(*caption);
    return card;
}

} // namespace

// The frame must already hold a SettingsOrderChargeWork, because the pointer is dereferenced
// before the body runs. Both the frame and the work are kept as references, so follow() relies on
// them being alive.
SettingsOrderChargesPanel::SettingsOrderChargesPanel(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsOrderChargeWork>())
{
    setObjectName(QStringLiteral("orderChargesPanel"));
    QPointer<SettingsOrderChargeWork> work(&m_work);
    // Makes the edit callback for a field from the setter it should call, so one lambda serves all
    // four fields. QPointer has no ->* operator, which is why the raw pointer is fetched with
    // data() after the null check.
    const auto edited = [work](void (SettingsOrderChargeWork::*setter)(const QString&)) {
        return [work, setter](const QString& text) {
            if (work)
                (work.data()->*setter)(text);
        };
    };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(settingsLabel(
        QStringLiteral("These values are used by the customer ordering page and POS bills. Pickup adds packaging per item. "
                       "Delivery adds packaging per item plus one delivery charge. Add GST in Bill keeps menu food prices "
                       "unchanged and adds GST separately in the bill total. Use it only when item SAC/GST values are ready "
                       "and approved for billing."),
        600, 12, TextTone::Muted, this));

    m_packaging = new SettingsTextField(QStringLiteral("Packaging / Item"), m_work.packagingText(),
                                        edited(&SettingsOrderChargeWork::setPackagingText));
    m_delivery = new SettingsTextField(QStringLiteral("Delivery Charge"), m_work.deliveryText(),
                                       edited(&SettingsOrderChargeWork::setDeliveryText));
    // A placeholder shows only while the field is empty and is not part of its text, so INR never
    // reaches the setter.
    m_packaging->lineEdit()->setPlaceholderText(QStringLiteral("INR "));
    m_delivery->lineEdit()->setPlaceholderText(QStringLiteral("INR "));
    column->addLayout(sideBySide(fieldWithNote(m_packaging, QStringLiteral("Applied per item for pickup and delivery."), this),
                                 fieldWithNote(m_delivery, QStringLiteral("Applied once per delivery order."), this)));

    QFrame* split = settingsSurface(SurfaceTone::Soft, this);
    auto* splitColumn = new QVBoxLayout(split);
    splitColumn->setContentsMargins(14, 12, 14, 12);
    splitColumn->setSpacing(10);
    splitColumn->addWidget(settingsLabel(QStringLiteral("GST split for bills"), 900, 14, TextTone::Strong, split));
    splitColumn->addWidget(settingsLabel(QStringLiteral("Default split is 50% CGST and 50% SGST of each item GST percentage. "
                                                    "Change only if your accountant advises it."),
                                     600, 12, TextTone::Muted, split));
    m_cgst = new SettingsTextField(QStringLiteral("CGST share"), m_work.cgstText(), edited(&SettingsOrderChargeWork::setCgstText));
    m_sgst = new SettingsTextField(QStringLiteral("SGST share"), m_work.sgstText(), edited(&SettingsOrderChargeWork::setSgstText));
    m_cgst->lineEdit()->setPlaceholderText(QStringLiteral("%"));
    m_sgst->lineEdit()->setPlaceholderText(QStringLiteral("%"));
    splitColumn->addLayout(sideBySide(fieldWithNote(m_cgst, QStringLiteral("Default 50% of item GST."), split),
                                      fieldWithNote(m_sgst, QStringLiteral("Default 50% of item GST."), split)));
    // Stays empty until follow() runs at the end of the constructor.
    m_splitLine = settingsLabel(QString(), 700, 12, TextTone::Body, split);
    splitColumn->addWidget(m_splitLine);
    QFrame* gstRow = settingsSurface(SurfaceTone::Card, split);
    auto* gstLayout = new QHBoxLayout(gstRow);
    gstLayout->setContentsMargins(12, 10, 12, 10);
    auto* gstText = new QVBoxLayout;
    gstText->addWidget(settingsLabel(QStringLiteral("Add GST in Bill"), 900, 13, TextTone::Strong, gstRow));
    gstText->addWidget(settingsLabel(QStringLiteral("When enabled, Kobu keeps food prices unchanged and adds grouped SAC-wise GST, "
                                                "CGST and SGST as separate bill amounts."),
                                 600, 11, TextTone::Muted, gstRow));
    gstLayout->addLayout(gstText, 1);
    m_gstSwitch = new SettingsSwitch(gstRow);
    m_gstSwitch->setAccessibleName(QStringLiteral("Add GST in Bill"));
    // Uses clicked and not toggled: setChecked() in follow() does not emit clicked, so showing the
    // stored value does not write it back to the work.
    connect(m_gstSwitch, &QAbstractButton::clicked, this, [work](bool checked) {
        if (work)
            work->setGstBillEnabled(checked);
    });
    gstLayout->addWidget(m_gstSwitch, 0, Qt::AlignVCenter);
    splitColumn->addWidget(gstRow);
    column->addWidget(split);
    connect(&m_work, &SettingsOrderChargeWork::fieldRefused, this, [this](const QString& field, const QString& message) {
        // Maps the refused field's name to its input, so that the message appears where the text
        // was typed. The last branch takes every name that is not one of the three tested, so a
        // new field needs its own case here.
        SettingsTextField* shown = field == QLatin1String("packaging") ? m_packaging
                                   : field == QLatin1String("delivery") ? m_delivery
                                   : field == QLatin1String("cgst")     ? m_cgst
                                                                        : m_sgst;
        showFieldRefusal(shown->lineEdit(), message);
    });

    // A local is enough for this caption, since its text is the same for all values. The pickup
    // caption is a member because follow() rewrites it.
    QLabel* deliveryCaption = nullptr;
    QFrame* pickup = previewCard(QStringLiteral("Pickup example"), &m_pickupAmount, &m_pickupCaption, this);
    QFrame* delivery = previewCard(QStringLiteral("Delivery example"), &m_deliveryAmount, &deliveryCaption, this);
    // Must come after previewCard(), which creates the label this pointer refers to.
    deliveryCaption->setText(QStringLiteral("Packaging + delivery"));
    column->addLayout(sideBySide(pickup, delivery));

    m_save = new QPushButton(QStringLiteral("Save Pre-assigned Charges"), this);
    m_save->setFont(kobuWindowsFont(800, 14));
    m_save->setMinimumHeight(46);
    setToneIcon(m_save, settings_icon::save, 18, TextTone::OnPrimary);
    // The layout inside the button places only the spinner; the button still paints its own text
    // and icon. The spinner is made once and then shown or hidden.
    auto* saveRow = new QHBoxLayout(m_save);
    saveRow->setContentsMargins(14, 0, 14, 0);
    m_spinner = new KobuSpinner(16, 2, m_save);
    m_spinner->hide();
    saveRow->addWidget(m_spinner);
    saveRow->addStretch(1);
    connect(m_save, &QPushButton::clicked, this, [work] {
        if (work)
            runDetached(work->saveOrderChargeSettings(), QStringLiteral("[Kobu Charges]"));
    });
    column->addWidget(settingsMotionButton(m_save));

    // Two sources are watched because the busy flag comes from the frame, while the texts and
    // amounts come from the work.
    connect(&state, &SettingsFrame::changed, this, &SettingsOrderChargesPanel::follow);
    connect(&m_work, &SettingsTool::changed, this, &SettingsOrderChargesPanel::follow);
    redrawOnThemeChange(this, [this] { follow(); });
    // Has to stay last: follow() uses the fields, labels, switch, button and spinner without null
    // checks, so they must all exist by now.
    follow();
}

// Copies everything on each call instead of tracking what changed, so it may be called at any time
// and in any number. The work's text wins over what a field shows.
void SettingsOrderChargesPanel::follow()
{
    m_packaging->setText(m_work.packagingText());
    m_delivery->setText(m_work.deliveryText());
    m_cgst->setText(m_work.cgstText());
    m_sgst->setText(m_work.sgstText());
    m_gstSwitch->setChecked(m_work.gstBillEnabled());
    m_splitLine->setText(m_work.splitLine());
    m_pickupAmount->setText(m_work.pickupExampleAmount());
    m_pickupCaption->setText(m_work.pickupExampleCaption());
    m_deliveryAmount->setText(m_work.deliveryExampleAmount());
    const bool busy = m_state.isBusy();
    // Read again on each call, so a theme change, which also leads here, recolours the spinner.
    m_spinner->setColor(kobuOnPrimary(m_save));
    m_spinner->setVisible(busy);
    m_save->setText(busy ? QStringLiteral("Saving...") : QStringLiteral("Save Pre-assigned Charges"));
    // A zero size hides the icon while the spinner takes its place. The icon itself stays set, and
    // 18 by 18, the size it was given in the constructor, brings it back.
    m_save->setIconSize(busy ? QSize(0, 0) : QSize(18, 18));
    // Blocks a second save while the frame is busy.
    m_save->setEnabled(!busy);
}

void registerOrderChargesWidgets(SettingsPageTable& table)
{
    // This name must match the card's toolView below, which refers to the same panel.
    table.addToolPanel(QStringLiteral("settingsOrderChargesTool"), [](SettingsFrame& state, QWidget* parent) -> QWidget* {
        return new SettingsOrderChargesPanel(state, parent);
    });
    table.addCard(settings_card::charges, [](SettingsFrame& state, bool desktop, QWidget* parent) {
        SettingsDesktopToolCard card;
        card.title = QStringLiteral("Pre-assigned Charges");
        card.description = QStringLiteral("Set packaging, delivery, and GST split settings for customer orders.");
        card.icon = settings_icon::receipt;
        card.desktopAction = QStringLiteral("Open Charges");
        card.toolView = QStringLiteral("settingsOrderChargesTool");
        // The closures below outlive this call, so they capture a pointer to the frame and their
        // own copy of the panel key. The frame has to outlive the card.
        SettingsFrame* frame = &state;
        const QString panel = SettingsTabState::kOrderChargesPanel;
        // The open state is asked from the frame at each call and not stored in the card, so it
        // stays right when the panel is toggled elsewhere.
        card.inPlace.isOpen = [frame, panel] { return frame->isPanelOpen(panel); };
        card.inPlace.toggle = [frame, panel] { frame->togglePanel(panel); };
        card.inPlace.openLabel = QStringLiteral("Open Charges");
        card.inPlace.closeLabel = QStringLiteral("Close Charges");
        // Each call makes a new panel. Panels opened from the card and from the tool view read the
        // same work, so they show the same values.
        card.panel = [frame](QWidget* panelParent) -> QWidget* { return new SettingsOrderChargesPanel(*frame, panelParent); };
        return settingsDesktopToolCard(state, desktop, card, parent);
    });
}

} // namespace kobu
