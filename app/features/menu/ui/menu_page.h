#pragma once

#include <QMargins>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace kobu {

class AdminMenuTabState;
class KobuScrollPlace;

// The margins with another bottom: content followed by a lasting widget
// leaves only the gap between them.
inline QMargins withBottom(QMargins margins, int bottom)
{
    margins.setBottom(bottom);
    return margins;
}

// One inner view of the Menu tab: a scrolling page drawn from the state.
// The tab keeps one page per view key and redraws the one shown.
class MenuPage : public QWidget {
    Q_OBJECT
public:
    MenuPage(AdminMenuTabState* state, const QString& storageKey, QWidget* parent = nullptr);

    virtual void rebuild() = 0;
    QScrollArea* scrollArea() const { return m_scroll; }
    KobuScrollPlace* place() const { return m_place; }

protected:
    // Replaces the page's content, keeping the reader's place.
    void replaceContent(QWidget* content);
    // A column with the page list's padding, for new content.
    QWidget* newContent(QVBoxLayout** layout);
    bool desktop() const;
    // A widget that stays below every content, kept across redraws.
    void addLastingWidget(QWidget* widget);
    // True while the reader's place is put back.
    bool isRestoringScroll() const;

    AdminMenuTabState* m_state;

private:
    QScrollArea* m_scroll;
    QWidget* m_page;
    QVBoxLayout* m_pageLayout;
    KobuScrollPlace* m_place;
    QWidget* m_content = nullptr;
};

} // namespace kobu
