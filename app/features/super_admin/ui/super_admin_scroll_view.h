#pragma once

#include <QHash>
#include <QScrollArea>
#include <QSet>

class QBoxLayout;
class QVBoxLayout;

namespace kobu {

class KobuCollapsible;
class SuperAdminPageState;

// One of the console's views: a scrolling column drawn from the page state,
// drawn again (rebuild) whenever the state changes while it is shown.
// Entries animate the first time their index appears, and parts that open
// and close animate from how the last drawing left them.
class SuperAdminScrollView : public QScrollArea {
    Q_OBJECT
public:
    SuperAdminScrollView(SuperAdminPageState& state, QWidget* parent = nullptr);
    virtual void rebuild() = 0;

protected:
    QVBoxLayout* column() const { return m_column; }
    // Removes everything from the layout (and deletes the widgets), from
    // index `from` on.
    static void clearLayout(QBoxLayout* layout, int from = 0);
    // Wraps child in the staggered entry of this list's index.
    QWidget* entry(const QString& list, int index, QWidget* child);
    // A part shown while expanded, animating when that changed since the
    // last drawing.
    KobuCollapsible* collapsible(const QString& key, bool expanded, QWidget* child);
    // The arrow of an expanding header: half a turn while expanded.
    QWidget* expandArrow(const QString& key, bool expanded, QWidget* parent);

    SuperAdminPageState& m_state;

private:
    QVBoxLayout* m_column;
    QSet<QString> m_entered;
    QHash<QString, bool> m_expanded;
    QHash<QString, bool> m_turned;
};

} // namespace kobu
