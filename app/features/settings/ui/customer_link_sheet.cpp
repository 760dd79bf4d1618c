/*
 * Shows a sheet with the customer ordering link and the ways to pass it on, and registers it as
 * the "share" action. The sheet holds no link logic: each button calls a method of
 * SettingsCustomerLinkWork through a guarded pointer, so a click after that object is gone does
 * nothing. The three send buttons come from sheetButton(), which closes the sheet before acting,
 * while Copy and Open act and leave it up. On showing, the sheet places itself near the bottom of
 * its owner window.
 */
#include "app/features/settings/ui/customer_link_sheet.h"

#include "app/features/settings/customer_link_work.h"
#include "app/features/settings/help_content.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/features/settings/ui/support_parts.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/themed_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kCopyIcon = QStringLiteral(":/icons/console/copy.svg");
const QString kOpenIcon = QStringLiteral(":/icons/console/open_in_new.svg");

// A plain function taking the pointer by value gives the coroutine its own copy, so it does not
// depend on the registering lambda staying alive.
QCoro::Task<> showSheet(CustomerLinkSheet* sheet)
{
    co_await openDialog(sheet);
}

} // namespace

CustomerLinkSheet::CustomerLinkSheet(SettingsCustomerLinkWork& work, QWidget* parent)
    : QDialog(parent)
{
    // Closing also disposes of the sheet, so nobody may keep using a raw pointer to it afterwards.
    // Qt defers that deletion to the event loop, which matters to the handler in sheetButton().
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("customerLinkSheet"));
    setMinimumWidth(360);
    setMaximumWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);
    QLabel* title = addDialogTitle(this, column, QStringLiteral("Share customer menu"));
    title->setAlignment(Qt::AlignCenter);

    // The address is read once here, so an open sheet does not follow a later change of the link.
    auto* url = new QLabel(work.customerOrderUrl(), this);
    url->setObjectName(QStringLiteral("customerLinkUrl"));
    url->setAlignment(Qt::AlignCenter);
    url->setWordWrap(true);
    url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    kobuStyleLabel(url, kobuWindowsFont(500, 12), TextTone::Muted);
    column->addWidget(url);

    QPointer<SettingsCustomerLinkWork> tool(&work);
    column->addWidget(sheetButton(settings_icon::whatsapp, QStringLiteral("WhatsApp"), [tool] {
        if (tool)
            tool->shareViaWhatsApp();
    }));
    column->addWidget(sheetButton(settings_icon::email, QStringLiteral("Email"), [tool] {
        if (tool)
            tool->shareViaEmail();
    }));
    column->addWidget(sheetButton(settingsMessageIcon(), QStringLiteral("Message"), [tool] {
        if (tool)
            tool->shareViaSms();
    }));

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    setSurfaceTone(divider, SurfaceTone::Soft);
    column->addWidget(divider);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setFlat(true);
    setToneIcon(copy, kCopyIcon, 18, TextTone::Strong);
    auto* open = new QPushButton(QStringLiteral("Open"), this);
    setToneIcon(open, kOpenIcon, 18, TextTone::OnPrimary);
    for (QPushButton* button : {copy, open}) {
        button->setMinimumHeight(44);
        button->setFont(kobuWindowsFont(800, 14));
        button->setCursor(Qt::PointingHandCursor);
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter would
        // then trigger one of them without a click.
        button->setAutoDefault(false);
        actions->addWidget(button, 1);
    }
    connect(copy, &QPushButton::clicked, this, [tool] {
        if (tool)
            tool->copyCustomerOrderLink();
    });
    connect(open, &QPushButton::clicked, this, [tool] {
        if (tool)
            tool->openCustomerOrderPage();
    });
    column->addLayout(actions);
}

QPushButton* CustomerLinkSheet::sheetButton(const QString& icon, const QString& label, std::function<void()> action)
{
    auto* button = new QPushButton(label, this);
    button->setFlat(true);
    button->setMinimumHeight(46);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setFont(kobuWindowsFont(800, 14));
    button->setStyleSheet(QStringLiteral("text-align: left; padding-left: 12px; border: none;"));
    setTextTone(button, TextTone::Strong);
    // The pixmap is rendered once for the device pixel ratio at construction, at the same 24 by 24
    // size that setIconSize() asks for below.
    button->setIcon(QIcon(kobuSvgPixmap(icon, QSizeF(24, 24), std::nullopt, devicePixelRatioF())));
    button->setIconSize(QSize(24, 24));
    // The sheet goes first; the link opens once it is closed.
    connect(button, &QPushButton::clicked, this, [this, action] {
        close();
        action();
    });
    return button;
}

// Finds a button at any depth by its exact, case-sensitive text, such as "Email" or "Copy". The
// first match wins, and an unknown label gives nullptr, which the caller must handle.
QPushButton* CustomerLinkSheet::button(const QString& label) const
{
    for (QPushButton* candidate : findChildren<QPushButton*>()) {
        if (candidate->text() == label)
            return candidate;
    }
    return nullptr;
}

void CustomerLinkSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A sheet rising from the bottom edge of the window it belongs to.
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
        // The size has to be settled first, since the position below is worked out from width()
        // and height().
        adjustSize();
        const QRect area = owner->geometry();
        // Centres the sheet and leaves a gap of about 12 pixels at the bottom. For an owner at
        // (100, 50) sized 1000 by 800, center().x() is 599 and bottom() is 849, so a 400 by 300
        // sheet moves to (399, 537).
        move(area.center().x() - width() / 2, area.bottom() - height() - 12);
    }
}

void registerCustomerLinkWidgets(SettingsPageTable& table)
{
    table.addAction(QStringLiteral("share"), [](SettingsFrame& state, QWidget* context) {
        SettingsCustomerLinkWork* work = state.tool<SettingsCustomerLinkWork>();
        if (!work)
            return;
        // Without a context widget the sheet has no parent, and showEvent() then leaves its
        // placement to Qt.
        auto* sheet = new CustomerLinkSheet(*work, context ? context->window() : nullptr);
        runDetached(showSheet(sheet), QStringLiteral("[Kobu Settings]"));
    });
}

} // namespace kobu
