/*
 * Builds the printer connection panel and registers it both as a tool panel and behind a settings
 * card. The panel has five cards: active mode, automatic KOT printing, LAN, USB and Wi-Fi. Control
 * runs in a circle: widgets pass edits and clicks to SettingsNexaPrinterWork, and the frame's
 * changed signal runs follow(), which writes the work object's values back into the widgets. The
 * build methods store the widget pointers that follow() uses without checking, so every card must
 * exist before follow() first runs.
 */
#include "app/features/settings/ui/nexa_printer_panel.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kPrinterTag = QStringLiteral("[Kobu Printers]");

// A button of the profile cards: outlined, or filled for the tests, with
// its icon; an optional spinner sits at its left while it works.
QPushButton* cardButton(const QString& text, const QString& icon, bool filled, KobuSpinner** spinner = nullptr)
{
    auto* button = new QPushButton(text);
    button->setFlat(!filled);
    button->setMinimumHeight(44);
    button->setFont(kobuWindowsFont(800, 14));
    setToneIcon(button, icon, 18, filled ? TextTone::OnPrimary : TextTone::Strong);
    // The caller's pointer is written only in this branch, so a button made without a spinner
    // leaves nothing for showWorking() to use. The spinner is a child of the button, which owns
    // it, and starts hidden until work begins.
    if (spinner) {
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(14, 0, 14, 0);
        *spinner = new KobuSpinner(16, 2, button);
        (*spinner)->hide();
        row->addWidget(*spinner);
        row->addStretch(1);
    }
    return button;
}

// The starting value is normalized so that it can match one of the two stored values, "58" or
// "80". The change callback gets that stored value, not the label with "mm".
KobuDropdownFormField* paperDropdown(const QString& value, std::function<void(const QString&)> onChanged, QWidget* parent)
{
    KobuDropdownOptions options;
    options.labelText = QStringLiteral("Paper Size");
    return new KobuDropdownFormField(normalizeNexaPaperSize(value),
                                     {{QStringLiteral("58"), QStringLiteral("58mm")}, {QStringLiteral("80"), QStringLiteral("80mm")}},
                                     [onChanged](const QVariant& chosen) { onChanged(chosen.toString()); }, options, parent);
}

// Looks the size up by stored value rather than by label, and leaves the combo box alone when it
// already shows it, so the frequent calls from follow() do not disturb it.
void showPaper(KobuDropdownFormField* field, const QString& paper)
{
    QComboBox* combo = field->comboBox();
    const int index = combo->findData(normalizeNexaPaperSize(paper));
    if (combo->currentIndex() != index)
        combo->setCurrentIndex(index);
}

// Puts a button into its idle or working look. The button is disabled while working whatever the
// enabled argument says, which stops a second click from starting the same job again.
void showWorking(QPushButton* button, KobuSpinner* spinner, bool working, const QString& idle, const QString& busy,
                 bool enabled)
{
    // A filled button needs its spinner in the colour used on the primary background. It is read
    // on every call because a theme change also arrives here through follow().
    if (!button->isFlat())
        spinner->setColor(kobuOnPrimary(button));
    button->setText(working ? busy : idle);
    // The spinner takes the icon's place while the button works.
    button->setIconSize(working ? QSize(0, 0) : QSize(18, 18));
    spinner->setVisible(working);
    button->setEnabled(enabled && !working);
}

// The frame every profile card shares: icon tile, title with its amber
// pill, the description, then the card's own fields.
QFrame* setupCard(const QString& title, const QString& pill, const QString& description, const QString& icon,
                  const QList<QWidget*>& children, QWidget* parent)
{
    // The shared header gets an empty title because this card builds its own title row, with the
    // pill beside it, and inserts that row further down.
    const SettingsHeadedCard parts = settingsHeadedCard(icon, QString(), description, 12, parent);
    QFrame* card = parts.card;
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    // A wrapping label beside a stretch breaks early; the titles are short.
    QLabel* titleLabel = settingsLabel(title, 900, 15, TextTone::Strong, card);
    titleLabel->setWordWrap(false);
    titleRow->addWidget(titleLabel, 0);
    titleRow->addWidget(new StatusPill(pill, QColor(0xFFFEF3C7), QColor(0xFF92400E), card), 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    // The title row with its pill goes above the description.
    parts.text->insertLayout(0, titleRow);
    // Children are stacked in list order. Adding them to the layout also gives them their parent,
    // which is why the callers may create them without one.
    for (QWidget* child : children)
        parts.column->addWidget(child);
    return card;
}

// Equal stretch factors give both buttons the same claim on the width, however long their labels
// are. The row has no parent until setupCard() adds it to a card.
QWidget* twoButtons(QWidget* left, QWidget* right)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

// The icon member is a reference, so an option borrows its string and serves only while the chips
// are being built. Each chip keeps its own copy in a property.
struct ModeOption {
    const char* value;
    const char* label;
    const QString& icon;
};

} // namespace

// The tool lookup is dereferenced directly, so the frame must hold a SettingsNexaPrinterWork
// before this panel is created.
NexaPrinterConnectionContent::NexaPrinterConnectionContent(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsNexaPrinterWork>())
{
    setObjectName(QStringLiteral("nexaPrinterConnectionContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildModeCard());
    column->addWidget(buildKotCard());
    column->addWidget(buildNetworkCard(NexaNetworkProfile::lan));
    column->addWidget(buildUsbCard());
    column->addWidget(buildNetworkCard(NexaNetworkProfile::wifi));
    // Connected after the five cards are built, because follow() touches the widgets of all of
    // them.
    connect(&state, &SettingsFrame::changed, this, &NexaPrinterConnectionContent::follow);
    // Chip icons and spinner colours are computed in follow() from the current theme, so a theme
    // change needs the same full pass.
    redrawOnThemeChange(this, [this] { follow(); });
    follow();
}

QWidget* NexaPrinterConnectionContent::buildModeCard()
{
    QFrame* card = settingsSurface(SurfaceTone::Card, this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SettingsToolIcon(settings_icon::route, card), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(settingsLabel(QStringLiteral("Active Printer Mode"), 900, 15, TextTone::Strong, card));
    column->addWidget(settingsLabel(QStringLiteral("Choose whether Windows prints through the saved USB printer or a saved "
                                           "LAN/Wi-Fi printer profile. Bluetooth is Android-only."),
                            600, 12, TextTone::Muted, card));
    auto* chips = new QWidget(card);
    auto* wrap = new KobuWrapLayout(8, 8, chips);
    wrap->setContentsMargins(0, 0, 0, 0);
    // The first string of each option is the mode value: it is sent to the work object on a click
    // and serves as the chip's key, which follow() compares with the normalized mode. The second
    // is only the label.
    const ModeOption options[] = {{"usb", "USB", settings_icon::usb},
                                  {"lan", "LAN", settings_icon::lan},
                                  {"wifi", "Wi-Fi", settings_icon::wifi}};
    QPointer<SettingsNexaPrinterWork> work(&m_work);
    for (const ModeOption& option : options) {
        const QString value = QLatin1String(option.value);
        auto* chip = new QPushButton(QLatin1String(option.label));
        // follow() reads the icon path back from this property whenever it has to tint the icon
        // again.
        chip->setProperty("kobuIcon", option.icon);
        chip->setFont(kobuWindowsFont(800, 13));
        chip->setCursor(Qt::PointingHandCursor);
        // A click only requests the mode. The chip does not mark itself as selected; that happens
        // in follow(), from what the work object then reports.
        connect(chip, &QPushButton::clicked, this, [work, value] {
            if (work)
                runDetached(work->setActivePrinterConnectionMode(value), kPrinterTag);
        });
        m_chips.insert(value, chip);
        wrap->addWidget(settingsMotionButton(chip));
    }
    column->addWidget(chips);
    // Starts empty; follow() writes the mode text at the end of construction and after each
    // change.
    m_currentMode = settingsLabel(QString(), 700, 12, TextTone::Body, card);
    column->addWidget(m_currentMode);
    row->addLayout(column, 1);
    return card;
}

QWidget* NexaPrinterConnectionContent::buildKotCard()
{
    QFrame* card = settingsSurface(SurfaceTone::Card, this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SettingsToolIcon(settings_icon::restaurantMenu, card, {}, {}, 42), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* title = new KobuElidedLabel(QStringLiteral("Auto Print KOT on Accept"), 1, card);
    kobuStyleLabel(title, kobuWindowsFont(900, 15), TextTone::Strong);
    column->addWidget(title);
    column->addWidget(settingsLabel(QStringLiteral("For Nexa printer routing. Kept on this computer only."), 600, 12, TextTone::Muted, card));
    column->addSpacing(10);
    m_kotStatus = settingsLabel(QString(), 800, 12, TextTone::Body, card);
    column->addWidget(m_kotStatus);
    row->addLayout(column, 1);
    m_kotSwitch = new SettingsSwitch(card);
    m_kotSwitch->setAccessibleName(QStringLiteral("Auto Print KOT on Accept"));
    QPointer<SettingsNexaPrinterWork> work(&m_work);
    // clicked is used instead of toggled because setChecked() in follow() can emit toggled but not
    // clicked. Listening to toggled would send a mere refresh back as a new setting.
    connect(m_kotSwitch, &QAbstractButton::clicked, this, [work](bool checked) {
        if (work)
            runDetached(work->setNexaAutoPrintKotOnAccept(checked), kPrinterTag);
    });
    row->addWidget(m_kotSwitch, 0, Qt::AlignVCenter);
    return card;
}

// Serves both network profiles, which differ in wording, icon and where their widgets are kept.
// The profile is captured by value in every handler, so the LAN and Wi-Fi cards edit, save and
// test their own form.
QWidget* NexaPrinterConnectionContent::buildNetworkCard(NexaNetworkProfile profile)
{
    const bool lan = profile == NexaNetworkProfile::lan;
    // Must be a reference: the pointers assigned below have to land in m_lan or m_wifi, where
    // follow() looks for them.
    NetworkCard& card = lan ? m_lan : m_wifi;
    const NexaNetworkForm& form = m_work.networkForm(profile);
    QPointer<SettingsNexaPrinterWork> work(&m_work);
    card.name = new SettingsTextField(lan ? QStringLiteral("Printer Name") : QStringLiteral("Profile Name"), form.name,
                                      [work, profile](const QString& text) {
                                          if (work)
                                              work->setNetworkName(profile, text);
                                      });
    card.host = new SettingsTextField(QStringLiteral("IP Address / Host"), form.host, [work, profile](const QString& text) {
        if (work)
            work->setNetworkHost(profile, text);
    });
    // Input hints guide on-screen keyboards and do not validate what a physical keyboard types.
    // Host and port are passed on as the text entered, so any checking belongs to the work object.
    card.host->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    card.port = new SettingsTextField(QStringLiteral("Port"), form.port, [work, profile](const QString& text) {
        if (work)
            work->setNetworkPort(profile, text);
    });
    card.port->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // With the port at a fixed width, the stretch on the host field gives it the rest of the row.
    card.port->setFixedWidth(112);
    auto* addressRow = new QWidget;
    auto* address = new QHBoxLayout(addressRow);
    address->setContentsMargins(0, 0, 0, 0);
    address->setSpacing(10);
    address->addWidget(card.host, 1);
    address->addWidget(card.port);
    card.paper = paperDropdown(form.paper, [work, profile](const QString& paper) {
        if (work)
            work->setNetworkPaper(profile, paper);
    }, nullptr);
    card.save = cardButton(lan ? QStringLiteral("Save LAN") : QStringLiteral("Save Wi-Fi"), settings_icon::save, false);
    // Passing the spinner's address makes cardButton() create one and store it in the card. Save
    // passes none, so it is only enabled or disabled and never shows a working state.
    card.test = cardButton(lan ? QStringLiteral("Test LAN") : QStringLiteral("Test Wi-Fi"), settings_icon::receipt, true,
                           &card.spinner);
    connect(card.save, &QPushButton::clicked, this, [work, profile] {
        if (work)
            runDetached(work->saveNetworkPrinterProfileFromButton(profile), kPrinterTag);
    });
    connect(card.test, &QPushButton::clicked, this, [work, profile] {
        if (work)
            runDetached(work->testNetworkPrinter(profile), kPrinterTag);
    });
    QWidget* buttons = twoButtons(settingsMotionButton(card.save), settingsMotionButton(card.test));
    if (lan)
        return setupCard(QStringLiteral("LAN / Ethernet ESC/POS"), QStringLiteral("Network ESC/POS"),
                         QStringLiteral("Use a fixed kitchen or billing printer connected to the same router. Most ESC/POS "
                                        "network printers use port 9100."),
                         settings_icon::lan, {card.name, addressRow, card.paper, buttons}, this);
    return setupCard(QStringLiteral("Wi-Fi / Network Printer Profile"), QStringLiteral("Saved Profile"),
                     QStringLiteral("Save a named network printer profile such as counter printer, kitchen printer, billing "
                                    "printer, or bar printer."),
                     settings_icon::wifi, {card.name, addressRow, card.paper, buttons}, this);
}

// Builds the card for a printer installed in Windows. Name and paper size are edited as on the
// network cards, but the device is only displayed, since it comes from detection.
QWidget* NexaPrinterConnectionContent::buildUsbCard()
{
    QPointer<SettingsNexaPrinterWork> work(&m_work);
    const NexaUsbForm& form = m_work.usbForm();
    m_usbName = new SettingsTextField(QStringLiteral("Printer Name"), form.name, [work](const QString& text) {
        if (work)
            work->setUsbName(text);
    });
    m_usbPaper = paperDropdown(form.paper, [work](const QString& paper) {
        if (work)
            work->setUsbPaper(paper);
    }, nullptr);
    QFrame* deviceBox = settingsSurface(SurfaceTone::Soft, nullptr);
    auto* deviceRow = new QHBoxLayout(deviceBox);
    deviceRow->setContentsMargins(12, 10, 12, 10);
    deviceRow->setSpacing(10);
    auto* cable = new KobuSharpSvgIcon(settings_icon::cable, std::nullopt, 20, 20, deviceBox);
    cable->setColorTone(TextTone::Muted);
    deviceRow->addWidget(cable, 0, Qt::AlignTop);
    // Left blank here; follow() puts in either the detected device or the hint to install a
    // driver.
    m_usbDevice = settingsLabel(QString(), 700, 12, TextTone::Body, deviceBox);
    deviceRow->addWidget(m_usbDevice, 1);
    m_detect = cardButton(QStringLiteral("Detect USB"), settings_icon::usb, false, &m_detectSpinner);
    m_usbTest = cardButton(QStringLiteral("Test USB"), settings_icon::receipt, true, &m_usbTestSpinner);
    m_usbSave = cardButton(QStringLiteral("Save USB Profile"), settings_icon::save, false);
    // Nothing is done with the outcome at this point. A detected device reaches the label through
    // the work object's USB form on the next follow().
    connect(m_detect, &QPushButton::clicked, this, [work] {
        if (work)
            runDetached(work->detectUsbPrinter(), kPrinterTag);
    });
    connect(m_usbTest, &QPushButton::clicked, this, [work] {
        if (work)
            runDetached(work->testUsbPrinter(), kPrinterTag);
    });
    connect(m_usbSave, &QPushButton::clicked, this, [work] {
        if (work)
            runDetached(work->saveUsbPrinterProfileFromButton(), kPrinterTag);
    });
    return setupCard(QStringLiteral("Windows USB ESC/POS"), QStringLiteral("Windows USB"),
                     QStringLiteral("Use an installed Windows receipt printer through the Windows spooler. Install the printer "
                                    "driver first, then press Detect USB."),
                     settings_icon::usb,
                     {m_usbName, m_usbPaper, deviceBox, twoButtons(settingsMotionButton(m_detect), settingsMotionButton(m_usbTest)),
                      settingsMotionButton(m_usbSave)},
                     this);
}

// Redraws the whole panel from the frame and the work object. It only reads from them, so it can
// run any number of times, and the code that starts a job does not need to know which widgets show
// it.
void NexaPrinterConnectionContent::follow()
{
    const bool busy = m_state.isBusy();
    // Normalizing first lets the result be compared with the chip keys "usb", "lan" and "wifi". A
    // mode equal to none of them would leave every chip plain.
    const QString mode = kobuNormalizePrinterConnectionMode(m_work.activePrinterConnectionMode());
    for (auto it = m_chips.constBegin(); it != m_chips.constEnd(); ++it) {
        const bool selected = it.key() == mode;
        QPushButton* chip = it.value();
        const QString choice = selected ? QStringLiteral("selected") : QStringLiteral("plain");
        // Qt does not reapply style rules by itself when a dynamic property changes, so the chip
        // is unpolished and polished again. This happens only on a real change: going from usb to
        // lan restyles those two chips and leaves wifi alone. On the first pass the property is
        // unset, so all three are styled.
        if (chip->property("kobuChoice").toString() != choice) {
            chip->setProperty("kobuChoice", choice);
            chip->style()->unpolish(chip);
            chip->style()->polish(chip);
        }
        chip->setIconSize(QSize(16, 16));
        // Set on every pass, outside the check above, because the tint depends on the theme as
        // well as on the selection.
        chip->setIcon(toneIcon(chip->property("kobuIcon").toString(), 16, selected ? TextTone::OnPrimary : TextTone::Body,
                               chip->devicePixelRatioF()));
    }
    m_currentMode->setText(QStringLiteral("Current mode: ") + kobuPrinterConnectionModeLabel(mode));

    const bool kot = m_work.autoPrintKotOnAccept();
    // Shows the stored setting, not the last click. If a requested change did not take effect,
    // this puts the switch back at the next refresh.
    m_kotSwitch->setChecked(kot);
    m_kotSwitch->setEnabled(!busy);
    m_kotStatus->setText(kot ? QStringLiteral("Enabled for Nexa printer routing on this computer.")
                             : QStringLiteral("Disabled on this computer. Nexa printer KOT printing stays manual."));

    // Both network cards take the same path, each with its own form and widgets, so a field added
    // to buildNetworkCard() needs its refresh only once here.
    for (const NexaNetworkProfile profile : {NexaNetworkProfile::lan, NexaNetworkProfile::wifi}) {
        const bool lan = profile == NexaNetworkProfile::lan;
        NetworkCard& card = lan ? m_lan : m_wifi;
        const NexaNetworkForm& form = m_work.networkForm(profile);
        card.name->setText(form.name);
        card.host->setText(form.host);
        card.port->setText(form.port);
        showPaper(card.paper, form.paper);
        // Save follows the frame's general busy state, while Test depends only on whether its own
        // profile is being tested.
        card.save->setEnabled(!busy);
        showWorking(card.test, card.spinner, m_work.isTestingNetwork(profile), lan ? QStringLiteral("Test LAN")
                                                                                  : QStringLiteral("Test Wi-Fi"),
                    QStringLiteral("Testing..."), true);
    }

    const NexaUsbForm& usb = m_work.usbForm();
    m_usbName->setText(usb.name);
    showPaper(m_usbPaper, usb.paper);
    // Trimming makes a device name of nothing but spaces count as no device, so the hint appears
    // instead of a line that looks blank.
    const QString device = usb.device.trimmed();
    m_usbDevice->setText(device.isEmpty() ? QStringLiteral("No installed Windows USB receipt printer detected yet. Install the "
                                                           "printer driver, then press Detect USB.")
                                          : device);
    // Detect and Test each have their own working state and spinner, so one can show progress
    // while the other stays idle.
    showWorking(m_detect, m_detectSpinner, m_work.isDetectingUsb(), QStringLiteral("Detect USB"), QStringLiteral("Detecting..."),
                true);
    showWorking(m_usbTest, m_usbTestSpinner, m_work.isTestingUsb(), QStringLiteral("Test USB"), QStringLiteral("Testing..."), true);
    m_usbSave->setEnabled(!busy);
}

void registerNexaPrinterWidgets(SettingsPageTable& table)
{
    // One factory serves both tool names registered below, so either name opens the same kind of
    // panel, with a new instance for each call.
    const auto content = [](SettingsFrame& state, QWidget* parent) -> QWidget* {
        return new NexaPrinterConnectionContent(state, parent);
    };
    table.addToolPanel(QStringLiteral("settingsNexaPrintersTool"), content);
    table.addToolPanel(QStringLiteral("settingsThermalPrinterTool"), content);
    table.addCard(settings_card::printers, [](SettingsFrame& state, bool desktop, QWidget* parent) {
        SettingsDesktopToolCard card;
        card.title = QStringLiteral("Nexa Printer Connections");
        card.description = QStringLiteral("Set up LAN/Ethernet, USB/OTG, and Wi-Fi/network ESC/POS printer profiles.");
        card.icon = settings_icon::print;
        card.desktopAction = QStringLiteral("Open Nexa Printers");
        card.toolView = QStringLiteral("settingsNexaPrintersTool");
        QPointer<SettingsNexaPrinterWork> work(state.tool<SettingsNexaPrinterWork>());
        // Yields false once the work object is gone, so the card then reads as closed, and the
        // toggle below does nothing.
        card.inPlace.isOpen = [work] { return work && work->isPanelOpen(); };
        card.inPlace.toggle = [work] {
            if (work)
                work->togglePanel();
        };
        card.inPlace.openLabel = QStringLiteral("Open Nexa Printers");
        card.inPlace.closeLabel = QStringLiteral("Close Nexa Printers");
        // The panel callback keeps this address and uses it after the registration callback has
        // returned, so the frame must outlive the card.
        SettingsFrame* frame = &state;
        // Builds the panel only when the callback is called. The constructor needs the printer
        // tool to be present in the frame at that moment.
        card.panel = [frame](QWidget* panelParent) -> QWidget* { return new NexaPrinterConnectionContent(*frame, panelParent); };
        return settingsDesktopToolCard(state, desktop, card, parent);
    });
}

} // namespace kobu
