#include "app/shared/widgets/card_filler.h"

#include "app/shared/widgets/responsive_grid.h"

#include <QLayout>
#include <QTimer>

#include <algorithm>

namespace kobu {

namespace {

// Shows the grid's hidden cards and lays the page out once. Shown one by
// one, each card laid out every container up to the window again, and one
// the grid had not placed yet was painted for a frame at its corner.
void showPlaced(KobuResponsiveGrid* grid, const QList<QWidget*>& cards)
{
    QList<QWidget*> hidden;
    for (QWidget* card : cards) {
        if (card->isHidden())
            hidden << card;
    }
    if (hidden.isEmpty())
        return;
    QLayout* layout = grid->layout();
    layout->setEnabled(false);
    for (QWidget* card : std::as_const(hidden)) {
        // Where the grid grows, off the cards already shown.
        card->move(0, grid->height());
        card->show();
    }
    layout->setEnabled(true);
    layout->invalidate();
    // As showing a widget does for its containers, once.
    for (QWidget* up = grid; up && up->isVisible() && up->layout(); up = up->parentWidget()) {
        up->layout()->activate();
        if (up->isWindow())
            break;
    }
}

} // namespace

KobuCardFiller::KobuCardFiller(KobuResponsiveGrid* grid)
    : QObject(grid)
    , m_grid(grid)
{
}

int KobuCardFiller::firstScreenCount(int columns, int visibleBottom, int shortestCard)
{
    const int rows = std::max(0, visibleBottom) / std::max(1, shortestCard) + 1;
    return std::max(kLeastEager, std::max(1, columns) * rows);
}

void KobuCardFiller::fill(QList<Entry> entries, int eager)
{
    ++m_generation;
    m_entries = std::move(entries);
    m_made.clear();
    m_made.reserve(m_entries.size());
    m_next = 0;
    makeSome(std::max(0, eager));
    // Kept cards further down wait hidden until the cards above them exist.
    for (int index = m_next; index < m_entries.size(); ++index) {
        if (m_entries.at(index).card)
            m_entries.at(index).card->hide();
    }
    scheduleSlice();
}

void KobuCardFiller::finish()
{
    makeSome(int(m_entries.size()));
}

void KobuCardFiller::makeSome(int newCards)
{
    // Kept cards cost nothing: only new ones count against the budget.
    int made = 0;
    for (; m_next < m_entries.size(); ++m_next) {
        Entry& entry = m_entries[m_next];
        if (!entry.card && made == newCards)
            break;
        if (!entry.card) {
            entry.card = entry.make();
            ++made;
        }
        entry.make = nullptr;
        m_made << entry.card;
    }
    m_grid->setCards(m_made);
    showPlaced(m_grid, m_made);
    if (!isFilling()) {
        m_entries.clear();
        m_next = 0;
    }
}

void KobuCardFiller::scheduleSlice()
{
    if (!isFilling())
        return;
    const quint64 generation = m_generation;
    QPointer<KobuCardFiller> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (!self || self->m_generation != generation)
            return;
        self->makeSome(kSliceSize);
        self->scheduleSlice();
    });
}

} // namespace kobu
