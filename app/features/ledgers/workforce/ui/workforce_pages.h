#pragma once

#include "app/shared/widgets/card_frame.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

class QFrame;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace kobu {

class KobuWrapLayout;
class SettingsPageTable;
class SettingsScrollPage;
class SettingsFrame;
class SettingsTavinOperationsWork;
class SettingsTool;
class TavinPanelCard;

// Every ledger button: outlined, or filled in the primary colours.
QPushButton* tavinLedgerButton(const QString& text, const QString& svg, bool filled, QWidget* parent);
// Runs a flow from a button without holding the page: the page may be
// rebuilt while a dialog is open. The flow gets the button's window.
void tavinOnClick(QPushButton* button, std::function<QCoro::Task<>(QWidget*)> flow);

// The large filled button that starts a page's main action ("Add Staff").
QPushButton* tavinLargeButton(const QString& text, const QString& svg, QWidget* parent);
// A row of ledger buttons that wraps on narrow windows. Parent the buttons
// to its widget and place that widget (the layout's parentWidget()).
KobuWrapLayout* tavinButtonRow(QWidget* parent, int gap = 8);

// A record's card on a ledger list: the soft surface and its column.
struct TavinRecordCard {
    QFrame* card;
    QVBoxLayout* column;
};
TavinRecordCard tavinRecordCard(const QString& objectName, const QString& name, QWidget* parent);
// A record card's heading: the tool icon, the name and a muted detail line.
QHBoxLayout* tavinRecordHeading(const QString& svg, const QString& name, const QString& detail, QWidget* parent);

// How far a ledger list's records have loaded.
enum class TavinListLoad { Idle, Loading, Loaded, Failed };
template <typename Load>
TavinListLoad tavinListLoad(Load load)
{
    switch (load) {
    case Load::Idle:
        return TavinListLoad::Idle;
    case Load::Loading:
        return TavinListLoad::Loading;
    case Load::Loaded:
        return TavinListLoad::Loaded;
    case Load::Failed:
        break;
    }
    return TavinListLoad::Failed;
}

// The records part of a ledger page. It is drawn again only when what it
// shows changes (the page describes that as a shape), and shows the loading
// or failure card until the records are there.
class TavinRecordList {
public:
    explicit TavinRecordList(int spacing);
    QVBoxLayout* layout() const { return m_layout; }
    // The widget the list's cards belong to.
    QWidget* holder() const;
    // Redraws with `redraw` when `tool` changes, and in full on a theme
    // change; draws once now.
    void follow(QWidget* page, SettingsTool* tool, std::function<void()> redraw);
    // False when `shape` is what is shown; otherwise empties the list for
    // the redraw.
    bool startRedraw(const QStringList& shape);
    // Shows the loading or failure card and answers false until the records
    // are loaded. An idle load (a write emptied the cache) is read again
    // with `reload` from the event loop, so no load starts inside a redraw.
    bool showLoad(TavinListLoad load, QObject* context, std::function<void()> reload, const QString& loading,
                  const QString& ledger, const QString& error);
    void showEmpty(const QString& title, const QString& text);
    void add(QWidget* widget);
    // Places the list in `panel` under the page's main button, and the panel
    // on the page.
    void placeIn(TavinPanelCard* panel, QPushButton* main, SettingsScrollPage* page);

private:
    QVBoxLayout* m_layout;
    QString m_shown;
};

// A ledger page's scrolling column, holding its hero card.
SettingsScrollPage* tavinLedgerPage(QWidget* page, SettingsFrame& state, const QString& title, const QString& subtitle);

// A ledger panel: surface, border, large radius; title, subtitle, content.
class TavinPanelCard : public KobuCardFrame {
    Q_OBJECT
public:
    TavinPanelCard(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }

protected:
    void applyTheme() override;

private:
    QVBoxLayout* m_content;
};

// The ledger home: its hero card and the four ledger tools.
QWidget* buildTavinOperationsView(SettingsFrame& state, QWidget* parent);

// Staff Payroll: the report buttons, "Add Staff" and the staff cards, which
// follow the staff list as it loads and changes.
class TavinStaffPage : public QWidget {
    Q_OBJECT
public:
    TavinStaffPage(SettingsFrame& state, QWidget* parent = nullptr);

private:
    void rebuildList();
    QWidget* staffCard(int index, QWidget* parent);

    SettingsFrame& m_state;
    SettingsTavinOperationsWork& m_work;
    TavinRecordList m_list {10};
};

// The ledger's entry card and pages, by key.
void registerWorkforceWidgets(SettingsPageTable& table);

} // namespace kobu
