#pragma once

#include <QVBoxLayout>
#include <QVarLengthArray>


namespace kobu {

// A card's vertical layout that measures its height for a width once and
// keeps it. Qt throws a layout's measures away each time it is activated:
// when its card is shown, placed or resized, or one of its parts shown,
// which measured each new card of a list several times over. Kept measures are dropped when the card's font, style, direction
// or widget children change; any other change of what the card shows must
// call forget().
class KobuKeptHeightLayout : public QVBoxLayout {
public:
    explicit KobuKeptHeightLayout(QWidget* parent);

    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override;
    // What the card shows changed: its heights are measured again.
    void forget();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Kept {
        int width;
        int height;
        int minimum;
    };
    const Kept& kept(int width) const;
    void drop();

    static constexpr int kKeptWidths = 4;
    mutable QVarLengthArray<Kept, kKeptWidths> m_heights;
    // A change reached the card while it held measures: its parts may hear
    // of the same change after it, so whatever was measured before its next
    // layout pass is measured again then.
    bool m_recheck = false;
};

} // namespace kobu
