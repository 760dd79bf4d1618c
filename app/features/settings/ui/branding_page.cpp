/*
 * Shows either a passcode card or the branding form, depending on the tab's unlock flag, inside
 * one panel that is thrown away and rebuilt when its inputs change. What the user types goes
 * straight into the tab or the two work objects, so a new panel can be filled from them again. The
 * tab's changed signal leads to rebuildIfChanged(), which compares a fingerprint of the inputs
 * before it rebuilds; an edit of the form only refreshes the two previews. Buttons start
 * coroutines on the work objects and do not wait for them.
 */
#include "app/features/settings/ui/branding_page.h"

#include "app/features/settings/admin_passcode_work.h"
#include "app/features/settings/branding_images.h"
#include "app/features/settings/branding_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/branding_previews.h"
#include "app/features/settings/ui/settings_pages.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/models/restaurant_branding_settings.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/character_limit.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "backend/client/text_limits.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kBrandingTag = QStringLiteral("[Kobu Branding]");

QPushButton* filledButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kobuWindowsFont(800, 14));
    button->setMinimumHeight(44);
    button->setProperty("kobuChoice", QStringLiteral("selected"));
    setTextTone(button, TextTone::OnPrimary);
    return button;
}

QPushButton* outlinedButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kobuWindowsFont(800, 13));
    button->setMinimumHeight(38);
    button->setFlat(true);
    return button;
}

// A hidden four-digit field.
QWidget* passcodeField(const QString& label, const QString& text, std::function<void(const QString&)> onEdited, QWidget* parent)
{
    // The line edit enforces the length of four, while the digits hint merely advises input
    // methods which keyboard to offer. Code behind onEdited must therefore not assume that the
    // text is numeric.
    auto* field = new SettingsTextField(label, text, std::move(onEdited), parent);
    QLineEdit* edit = field->lineEdit();
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(4);
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // The property takes a decimal Unicode code point; 8226 is U+2022, the bullet.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    return field;
}

// Equal stretch gives both widgets the same share of the width. The row has no parent, so the
// caller must add it to a layout, which then takes it over.
QHBoxLayout* pairRow(QWidget* first, QWidget* second)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(first, 1);
    row->addWidget(second, 1);
    return row;
}

} // namespace

// Both tools are dereferenced here, so the tab must already have created them, and they must
// outlive the page because it keeps references to them.
SettingsBrandingPage::SettingsBrandingPage(SettingsTabState& state, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsBrandingWork>())
    , m_passcode(*state.tool<SettingsAdminPasscodeWork>())
    , m_page(new SettingsScrollPage(this))
{
    setObjectName(QStringLiteral("settings-branding-view-%1").arg(state.viewOpenCount()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    // A blank name falls back to "Restaurant"; a name with any other character is passed on as
    // stored, outer spaces included.
    const QString restaurantName = state.restaurant().name.trimmed().isEmpty() ? QStringLiteral("Restaurant") : state.restaurant().name;
    m_page->column()->addWidget(new SettingsIntroCard(
        restaurantName, QStringLiteral("Branding"),
        QStringLiteral("Manage the restaurant banner, logo, bill logo, business details, payment details, social links, and "
                       "protected admin passcode."),
        m_page));
    // The gap and the stretch follow the intro card in this order because rebuildIfChanged()
    // inserts the panel at index 2: below the card (0) and the gap (1), and above the stretch that
    // takes up the spare height.
    m_page->column()->addSpacing(12);
    m_page->column()->addStretch(1);
    // The tab may report changes that do not concern this page; the fingerprint check in the slot
    // filters those out.
    connect(&state, &SettingsTabState::changed, this, &SettingsBrandingPage::rebuildIfChanged);
    // Typing refreshes the previews alone. Rebuilding the panel here would destroy the field being
    // typed in, and with it the focus and the cursor position.
    connect(&m_work, &SettingsBrandingWork::formEdited, this, &SettingsBrandingPage::updatePreviews);
    // Kept last, since applying the theme needs the column laid out above to place the panel in.
    refreshTheme();
}

// Clearing the fingerprint forces a rebuild even when no input changed: shape() joins ten parts
// with separators, so its result is never empty and cannot equal the cleared value.
void SettingsBrandingPage::applyTheme()
{
    m_shape.clear();
    rebuildIfChanged();
}

// Fingerprint of the inputs that call for a new panel. An unlocked, idle desktop page without
// uploads starts with "1|1|0|0|0|0|", followed by the three stored images and the font. Typed form
// text and passcodes are left out on purpose, as they would cause a rebuild at each keystroke. A
// new input that the panel reads while being built, such as another flag that disables a button,
// has to be added here or its change will not show.
QString SettingsBrandingPage::shape() const
{
    const RestaurantBrandingSettings& stored = m_work.branding();
    return QStringList{QString::number(m_state.isBrandingUnlocked()), QString::number(isDesktop()), QString::number(m_state.isBusy()),
                       QString::number(m_work.isUploading(QStringLiteral("banner"))),
                       QString::number(m_work.isUploading(QStringLiteral("logo"))),
                       QString::number(m_work.isUploading(QStringLiteral("billLogo"))), stored.bannerImage, stored.logoImage,
                       stored.billLogoImage, m_work.restaurantNameFont()}
        .join(QLatin1Char('|'));
}

void SettingsBrandingPage::rebuildIfChanged()
{
    const QString next = shape();
    // Without a panel the build goes ahead whatever the fingerprint says, which covers the first
    // call.
    if (m_panel && next == m_shape)
        return;
    m_shape = next;
    // The old panel leaves the screen at once but is deleted later, because this can run inside a
    // signal of one of its own widgets: a click on Unlock Branding that changes the busy flag
    // would otherwise destroy the button while it is still emitting.
    if (m_panel) {
        m_panel->hide();
        m_page->column()->removeWidget(m_panel);
        m_panel->deleteLater();
    }
    // Both previews belonged to the old panel. The lock card creates no new ones, so the null
    // values are what tells updatePreviews() to do nothing while the page is locked.
    m_header = nullptr;
    m_bill = nullptr;
    // Created without a parent; insertWidget() below gives it to the page.
    QFrame* surface = settingsSurface(SurfaceTone::Card, nullptr);
    surface->setObjectName(QStringLiteral("brandingPanel"));
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(m_state.isBrandingUnlocked() ? unlockedPanel(isDesktop()) : lockCard());
    m_panel = surface;
    m_page->column()->insertWidget(2, m_panel);
    // Newly created previews are still empty, so they are filled here instead of waiting for the
    // next edit.
    updatePreviews();
}

QWidget* SettingsBrandingPage::lockCard()
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("brandingLockCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(settingsLabel(QStringLiteral("Branding is protected"), 900, 18, TextTone::Strong, card));
    column->addWidget(settingsLabel(QStringLiteral("Enter the 4-digit admin passcode before changing restaurant branding and billing "
                                                   "details."),
                                    600, 13, TextTone::Muted, card));
    QPointer<SettingsTabState> frame(&m_state);
    // The text starts from and is written back to the tab, so a rebuild during the unlock, for
    // instance when the busy flag flips, keeps what was typed.
    QWidget* field = passcodeField(QStringLiteral("Admin Passcode"), m_state.brandingPasscode(),
                                   [frame](const QString& typed) {
                                       if (frame)
                                           frame->setBrandingPasscode(typed);
                                   },
                                   card);
    column->addWidget(field);
    QPushButton* unlock = filledButton(QStringLiteral("Unlock Branding"), card);
    // Set only at build time. It follows the busy flag because that flag is part of shape() and a
    // change of it builds a new card.
    unlock->setEnabled(!m_state.isBusy());
    QPointer<SettingsAdminPasscodeWork> passcode(&m_passcode);
    connect(unlock, &QPushButton::clicked, unlock, [passcode] {
        if (passcode)
            runDetached(passcode->unlockBranding(), kBrandingTag);
    });
    // Enter goes through click(), which does nothing on a disabled button, so the busy state
    // blocks the keyboard in the same way as the mouse. The lookup relies on passcodeField()
    // containing a line edit.
    connect(field->findChild<QLineEdit*>(), &QLineEdit::returnPressed, unlock, &QPushButton::click);
    column->addWidget(unlock);
    return card;
}

// Builds the editor for one column of the form from its entry in the field table, with a
// single-line or a three-line input. The column must have an entry there, because the result of
// the lookup is used without a check.
QWidget* SettingsBrandingPage::formField(const QString& column, QWidget* parent)
{
    const BrandingFormField* field = brandingFormField(column);
    QPointer<SettingsBrandingWork> work(&m_work);
    // The table entry holds a pointer to a member of the form, so one function can read whichever
    // field the column names.
    const QString text = m_work.form().*field->field;
    if (field->lines == 1) {
        auto* widget = new SettingsTextField(field->label, text,
                                             [work, column](const QString& typed) {
                                                 if (work)
                                                     work->setFormText(column, typed);
                                             },
                                             parent);
        widget->setObjectName(QStringLiteral("brandingField-") + column);
        // One line each: no control characters, and no more than the store keeps.
        keepNameLine(widget->lineEdit(), textLimitOf(QStringLiteral("restaurant_branding"), column));
        return widget;
    }
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("brandingField-") + column);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(settingsLabel(field->label, 700, 12, TextTone::Muted, widget));
    auto* edit = new QPlainTextEdit(text, widget);
    edit->setAccessibleName(field->label);
    // Tab moves on to the next field instead of inserting a tab character.
    edit->setTabChangesFocus(true);
    // The height is fixed at three text lines plus 34 pixels, whatever number of lines the entry
    // gives: a line spacing of 18 makes 3 * 18 + 34 = 88.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 34);
    // Connected after the initial text is set, so building the field does not count as an edit.
    connect(edit, &QPlainTextEdit::textChanged, edit, [work, column, edit] {
        if (work)
            work->setFormText(column, edit->toPlainText());
    });
    layout->addWidget(edit);
    return widget;
}

// The value kept and reported is the option's name; its label is only for display, both in the
// list and for the selected item. Unlike the text fields, the chosen font is part of shape(), so
// the tab's next change signal rebuilds the panel.
QWidget* SettingsBrandingPage::fontField(QWidget* parent)
{
    QList<KobuDropdownItem> items;
    for (const QString& option : kobuBrandingFontNames())
        items.append({option, settingsFontLabelForOption(option)});
    QPointer<SettingsBrandingWork> work(&m_work);
    KobuDropdownOptions options;
    options.labelText = QStringLiteral("Restaurant Name Font");
    options.selectedItemBuilder = [](const QVariant& value) { return settingsFontLabelForOption(value.toString()); };
    auto* field = new KobuDropdownFormField(m_work.restaurantNameFont(), items,
                                            [work](const QVariant& value) {
                                                if (work)
                                                    work->setRestaurantNameFont(value.toString());
                                            },
                                            options, parent);
    field->setObjectName(QStringLiteral("brandingFontField"));
    return field;
}

// Builds the card of one image with its preview and the Upload and Remove buttons. Keys other than
// "banner" and "logo" are treated as the bill logo, both for the title and for the image shown.
QWidget* SettingsBrandingPage::imageCard(const QString& kindKey, QWidget* parent)
{
    const BrandingImageKind kind = *brandingImageKind(kindKey);
    const bool banner = kindKey == QLatin1String("banner");
    const QString title = banner ? QStringLiteral("Banner Image")
                                 : kindKey == QLatin1String("logo") ? QStringLiteral("Logo Image (1:1 Square)")
                                                                    : QStringLiteral("Bill Logo (1:1 Square)");
    const RestaurantBrandingSettings& stored = m_work.branding();
    // Taken from the stored branding and not from the form. These three values are in shape(), so
    // a finished upload or removal shows up through a rebuild.
    const QString image = banner ? stored.bannerImage : kindKey == QLatin1String("logo") ? stored.logoImage : stored.billLogoImage;
    const bool present = !image.trimmed().isEmpty();
    // Read from the title: "Logo Image (1:1 Square)" and "Bill Logo (1:1 Square)" match, "Banner
    // Image" does not. Rewording a title can therefore change the margin and the ground colour of
    // its card.
    const bool logoCard = title.toLower().contains(QLatin1String("logo"));
    const bool desktop = isDesktop();

    QFrame* card = settingsSurface(SurfaceTone::Soft, parent);
    card->setObjectName(QStringLiteral("brandingImageCard-") + kindKey);
    card->setAccessibleName(title);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(settingsLabel(title, 800, 13, TextTone::Strong, card));
    auto* box = new SettingsAspectBox(banner ? 5.0 / 3.0 : 1.0, card);
    auto* ground = new QFrame;
    ground->setObjectName(QStringLiteral("imageGround"));
    auto* groundLayout = new QVBoxLayout(ground);
    const int margin = logoCard ? 10 : 0;
    groundLayout->setContentsMargins(margin, margin, margin, margin);
    if (logoCard) {
        // Logos sit on paper-grey in both themes.
        ground->setStyleSheet(QStringLiteral("QFrame#imageGround { background: #F4F4F5; border-radius: 12px; }"));
    }
    // The fallback text tells two cases apart: an image is stored but cannot be shown, or none is
    // stored. A value of only spaces counts as none.
    auto* preview = new SettingsImagePreview(present ? image : QString(), present ? QStringLiteral("Preview unavailable") : QStringLiteral("No image"),
                                             banner ? KobuImageFit::Cover : KobuImageFit::Contain, ground);
    // The ground keeps its light colour in a dark theme, so the text on it needs a fixed dark
    // colour too.
    if (logoCard)
        preview->fallbackLabel()->setStyleSheet(QStringLiteral("color: #52525B;"));
    groundLayout->addWidget(preview);
    box->setContent(ground);
    column->addWidget(box);

    const bool uploading = m_work.isUploading(kindKey);
    QPushButton* upload = outlinedButton(uploading ? QStringLiteral("Uploading...") : QStringLiteral("Upload"), card);
    upload->setObjectName(QStringLiteral("upload-") + kindKey);
    // Blocks only this image's button while it uploads; the other two images can still be changed.
    upload->setEnabled(!uploading);
    QPushButton* remove = outlinedButton(QStringLiteral("Remove"), card);
    remove->setObjectName(QStringLiteral("remove-") + kindKey);
    remove->setEnabled(present);
    setTextTone(remove, TextTone::Danger);
    QPointer<SettingsBrandingWork> work(&m_work);
    connect(upload, &QPushButton::clicked, upload, [work, kindKey] {
        if (work)
            runDetached(work->uploadBrandingImage(kindKey), kBrandingTag);
    });
    connect(remove, &QPushButton::clicked, remove, [work, kindKey] {
        if (work)
            runDetached(work->removeBrandingImage(kindKey), kBrandingTag);
    });
    // The desktop banner has both buttons in one row, where Remove stays visible but disabled
    // without an image. The other cards stack them and hide Remove instead, so no empty action
    // takes up height.
    if (desktop && banner) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(upload, 1);
        remove->setFixedWidth(108);
        row->addWidget(remove);
        column->addLayout(row);
    } else {
        column->addWidget(upload);
        column->addWidget(remove);
        remove->setVisible(present);
    }
    (void)kind;
    return card;
}

QPushButton* SettingsBrandingPage::saveButton(QWidget* parent)
{
    const bool busy = m_state.isBusy();
    QPushButton* save = filledButton(busy ? QStringLiteral("Saving...") : QStringLiteral("Save Branding"), parent);
    save->setObjectName(QStringLiteral("saveBranding"));
    save->setEnabled(!busy);
    QPointer<SettingsBrandingWork> work(&m_work);
    connect(save, &QPushButton::clicked, save, [work] {
        if (!work)
            return;
        // The tool is passed as a parameter because a coroutine copies its parameters into its own
        // frame. A capture would live in the lambda object, which is destroyed when the click
        // handler returns, possibly while the save is still suspended.
        auto save = [](QPointer<SettingsBrandingWork> target) -> QCoro::Task<> {
            if (target)
                co_await target->saveBranding();
        };
        runDetached(save(work), kBrandingTag);
    });
    return save;
}

// Holds the three passcode fields and their save button. The fields must be created in the order
// current, new, confirm, since the refresh at the end matches them to the tool's values by
// position.
QWidget* SettingsBrandingPage::passcodeCard(QWidget* parent)
{
    QFrame* card = settingsSurface(SurfaceTone::Soft, parent);
    card->setObjectName(QStringLiteral("passcodeChangeCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(settingsLabel(QStringLiteral("Change Admin Passcode"), 900, 15, TextTone::Strong, card));
    column->addWidget(settingsLabel(QStringLiteral("Use a 4-digit numeric passcode for protected admin actions such as branding access, "
                                                   "order cancellation, and clearing order data."),
                                    600, 12, TextTone::Muted, card));
    QPointer<SettingsAdminPasscodeWork> passcode(&m_passcode);
    column->addWidget(passcodeField(QStringLiteral("Current Passcode"), m_passcode.currentPasscode(),
                                    [passcode](const QString& typed) {
                                        if (passcode)
                                            passcode->setCurrentPasscode(typed);
                                    },
                                    card));
    column->addWidget(passcodeField(QStringLiteral("New Passcode"), m_passcode.newPasscode(),
                                    [passcode](const QString& typed) {
                                        if (passcode)
                                            passcode->setNewPasscode(typed);
                                    },
                                    card));
    column->addWidget(passcodeField(QStringLiteral("Confirm New Passcode"), m_passcode.confirmPasscode(),
                                    [passcode](const QString& typed) {
                                        if (passcode)
                                            passcode->setConfirmPasscode(typed);
                                    },
                                    card));
    QPushButton* save = filledButton(QStringLiteral("Save Admin Passcode"), card);
    save->setEnabled(!m_state.isBusy());
    connect(save, &QPushButton::clicked, save, [passcode] {
        if (passcode)
            runDetached(passcode->saveCancelOverridePasscode(), kBrandingTag);
    });
    column->addWidget(save);
    // The fields empty after every attempt.
    connect(&m_passcode, &SettingsTool::changed, card, [card, passcode] {
        if (!passcode)
            return;
        const QList<QLineEdit*> edits = card->findChildren<QLineEdit*>();
        const QStringList texts{passcode->currentPasscode(), passcode->newPasscode(), passcode->confirmPasscode()};
        for (qsizetype i = 0; i < edits.size() && i < texts.size(); ++i) {
            // Writing only a differing text leaves the field being typed in alone: its text
            // already equals the tool's value, and setting it again would move the cursor to the
            // end.
            if (edits[i]->text() != texts[i])
                edits[i]->setText(texts[i]);
        }
    });
    return card;
}

// Lays out the same fields, image cards and previews in two columns on desktop and in one column
// otherwise. A new form field has to be added to both branches, or it will be missing from one
// layout.
QWidget* SettingsBrandingPage::unlockedPanel(bool desktop)
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("brandingForm"));
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    // Both previews start without a parent, so each branch below must place both of them; the
    // layout then makes them children of the panel. The members are kept for updatePreviews().
    m_header = new CustomerHeaderPreview;
    m_bill = new BillHeaderPreview;
    const auto field = [this](const char* column, QWidget* parent) { return formField(QLatin1String(column), parent); };
    if (desktop) {
        auto* columns = new QHBoxLayout;
        columns->setSpacing(16);
        auto* left = new QVBoxLayout;
        left->setSpacing(12);
        left->addWidget(field("restaurant_name", panel));
        left->addWidget(fontField(panel));
        left->addWidget(field("hero_tagline", panel));
        left->addWidget(field("hero_description", panel));
        left->addWidget(field("upi_id", panel));
        left->addWidget(field("business_address", panel));
        left->addLayout(pairRow(field("gstin", panel), field("fssai", panel)));
        left->addLayout(pairRow(field("phone_number", panel), field("whatsapp", panel)));
        left->addWidget(field("email", panel));
        left->addWidget(field("instagram", panel));
        left->addWidget(field("google_maps", panel));
        left->addWidget(field("apple_maps", panel));
        left->addWidget(field("x_link", panel));
        left->addWidget(m_bill);
        left->addStretch(1);
        auto* rightHolder = new QWidget(panel);
        rightHolder->setMaximumWidth(520);
        auto* right = new QVBoxLayout(rightHolder);
        right->setContentsMargins(0, 0, 0, 0);
        right->setSpacing(12);
        right->addWidget(settingsLabel(QStringLiteral("Live customer header preview"), 800, 13, TextTone::Strong, rightHolder));
        right->addWidget(m_header);
        right->addWidget(imageCard(QStringLiteral("banner"), rightHolder));
        auto* logos = pairRow(imageCard(QStringLiteral("logo"), rightHolder), imageCard(QStringLiteral("billLogo"), rightHolder));
        right->addLayout(logos);
        right->addStretch(1);
        // The columns share the width 7 to 5: 1200 pixels after spacing give 700 and 500, if the
        // minimum sizes allow it. The right holder itself stays within 520 pixels and sits centred
        // at the top of its share.
        columns->addLayout(left, 7);
        columns->addWidget(rightHolder, 5, Qt::AlignTop | Qt::AlignHCenter);
        outer->addLayout(columns);
    } else {
        // In one column the customer header comes first and the bill preview last, with the image
        // cards between the fields.
        outer->addWidget(m_header, 0, Qt::AlignHCenter);
        outer->addWidget(field("restaurant_name", panel));
        outer->addWidget(fontField(panel));
        outer->addWidget(field("hero_tagline", panel));
        outer->addWidget(field("hero_description", panel));
        outer->addWidget(imageCard(QStringLiteral("banner"), panel));
        outer->addLayout(pairRow(imageCard(QStringLiteral("logo"), panel), imageCard(QStringLiteral("billLogo"), panel)));
        outer->addWidget(field("upi_id", panel));
        outer->addWidget(field("business_address", panel));
        outer->addLayout(pairRow(field("gstin", panel), field("fssai", panel)));
        outer->addWidget(field("instagram", panel));
        outer->addWidget(field("email", panel));
        outer->addLayout(pairRow(field("phone_number", panel), field("whatsapp", panel)));
        outer->addWidget(field("google_maps", panel));
        outer->addWidget(field("apple_maps", panel));
        outer->addWidget(field("x_link", panel));
        outer->addWidget(m_bill);
    }
    outer->addWidget(saveButton(panel));
    outer->addWidget(passcodeCard(panel));
    return panel;
}

// Hands both previews the values as the form has them now, so unsaved edits are visible before a
// save. It touches no input widget and can run at every keystroke.
void SettingsBrandingPage::updatePreviews()
{
    if (!m_header || !m_bill)
        return;
    const RestaurantBrandingSettings next = m_work.brandingFromForm();
    BrandingPreviewValues values;
    values.restaurantName = next.restaurantName;
    // The restaurant's own name goes along separately, as the previews' fallback beside the name
    // typed in the form.
    values.fallbackName = m_state.restaurant().name;
    values.heroTagline = next.heroTagline;
    values.heroDescription = next.heroDescription;
    values.bannerImage = next.bannerImage;
    values.logoImage = next.logoImage;
    values.billLogoImage = next.billLogoImage;
    values.businessAddress = next.businessAddress;
    values.gstin = next.gstin;
    values.fssai = next.fssai;
    values.upiId = next.upiId;
    values.fontFamily = m_work.activeRestaurantNameFontFamily();
    m_header->setValues(values);
    m_bill->setValues(values);
}

} // namespace kobu
