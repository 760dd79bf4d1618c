#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace kobu {

class KobuResponsiveGrid;

// Puts a list's cards into its grid with the first screen made at once and
// the cards below it made a few per turn of the event loop: the first frame
// waits for no card nobody can see yet. The grid always shows the leading
// cards that exist, in order.
class KobuCardFiller : public QObject {
    Q_OBJECT
public:
    // A kept card, or how to make a new one.
    struct Entry {
        QWidget* card = nullptr;
        std::function<QWidget*()> make;
    };

    // Cards made per turn of the event loop below the first screen.
    static constexpr int kSliceSize = 24;
    // Never fewer at once: a short list is made whole.
    static constexpr int kLeastEager = 12;

    explicit KobuCardFiller(KobuResponsiveGrid* grid);

    // Replaces what an unfinished fill had left to make; its makers are
    // dropped. The first `eager` new cards (and the kept cards among and
    // right after them) are in the grid before this returns.
    void fill(QList<Entry> entries, int eager);
    bool isFilling() const { return m_next < m_entries.size(); }
    // Makes every card left now (a test or a measurement may want them all).
    void finish();

    // How many cards the first screen of a grid needs: the columns times
    // the rows of the shortest card that fit above the visible bottom.
    static int firstScreenCount(int columns, int visibleBottom, int shortestCard);

private:
    // Makes up to this many new cards in order, and adds them to the grid.
    void makeSome(int newCards);
    void scheduleSlice();

    KobuResponsiveGrid* m_grid;
    QList<Entry> m_entries;
    QList<QWidget*> m_made;
    int m_next = 0;
    quint64 m_generation = 0;
};

} // namespace kobu
