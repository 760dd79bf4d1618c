#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QString>
#include <QStringList>

class QIODevice;

#include <functional>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

// A small page-layout engine over QPdfWriter: documents are trees of plain
// data elements, measured against the page width, cut into pages and then
// painted. Sizes are PDF points.
namespace kobu {

struct PdfNode;
using PdfElement = std::shared_ptr<const PdfNode>;
using PdfElements = std::vector<PdfElement>;

enum class PdfAlign { Start, Center, End };
enum class PdfOverflow { Clip, Ellipsis };

struct PdfTextStyle {
    double size = 10;
    bool bold = false;
    QColor color = Qt::black;
    // A multiple of the font size; 0 keeps the font's own line height.
    double lineHeight = 0;
};

struct PdfText {
    QString text;
    PdfTextStyle style;
    int maxLines = 0; // 0: no limit
    PdfOverflow overflow = PdfOverflow::Clip;
    PdfAlign align = PdfAlign::Start;
};

struct PdfBox {
    PdfElement child;
    double width = -1; // -1: from the content (or the full width)
    double height = -1;
    bool fullWidth = false;
    double minHeight = 0;
    QMarginsF padding;
    QMarginsF margin;
    QColor fill; // invalid: none
    double borderWidth = 0;
    QColor borderColor;
    double radius = 0;
    PdfAlign alignX = PdfAlign::Start;
    PdfAlign alignY = PdfAlign::Start;
    bool clip = false; // clips the content to the rounded outline
};

struct PdfRow {
    PdfElements children;
    bool spaceBetween = false;
    PdfAlign crossAlign = PdfAlign::Center;
};

// Stacks its children; a column is the unit the page flow may cut between.
struct PdfColumn {
    PdfElements children;
    PdfAlign crossAlign = PdfAlign::Start;
};

struct PdfWrap {
    PdfElements children;
    double spacing = 0;
    double runSpacing = 0;
};

struct PdfTableRow {
    PdfElements cells;
    QColor fill;
    double minHeight = 0;
    // When not empty, the row's cells instead: each is drawn as the table's
    // text cell of its column showing this text, so that a long report table
    // needs no elements of its own for every cell.
    QStringList texts;
};

// Column widths are flex factors of the table's width; cells are centred
// vertically in their row.
struct PdfTable {
    std::vector<double> columnFlex;
    std::vector<PdfTableRow> rows;
    double ruleWidth = 0;
    QColor ruleColor;
    // For rows given as texts: a box around a text for each column, whose
    // own text is replaced by the row's.
    PdfElements textCells;
};

// Scaled to fit the box and centred.
struct PdfImage {
    QImage image;
    double width = 0;
    double height = 0;
};

struct PdfSpacer {
    double width = 0;
    double height = 0;
};

// In a row: takes a share of the width left by the other children.
struct PdfExpanded {
    PdfElement child;
    double flex = 1;
};

// Never cut across pages unless it is taller than a whole page.
struct PdfKeep {
    PdfElement child;
};

// Starts a new page when less than minFreeSpace is left on the current one.
struct PdfPageBreak {
    double minFreeSpace = std::numeric_limits<double>::infinity();
};

// Made when the document lays it out and freed with its layout, so that a
// long report holds how to make its parts rather than the parts. It stands
// for what it makes: pages fall as they would for that element in its place.
// make may run more than once, on any thread, and must give the same element.
struct PdfDeferred {
    std::function<PdfElement()> make;
};

struct PdfNode {
    std::variant<PdfText, PdfBox, PdfRow, PdfColumn, PdfWrap, PdfTable, PdfImage, PdfSpacer,
        PdfExpanded, PdfKeep, PdfPageBreak, PdfDeferred>
        value;
};

template <typename T>
PdfElement pdfElement(T value)
{
    return std::make_shared<const PdfNode>(PdfNode{std::move(value)});
}

// The two weights of the document's font.
struct PdfTheme {
    QString baseFamily;
    QString boldFamily;
};

struct PdfPageFormat {
    double width = 0;
    double height = 0; // 0: one page as tall as its content (receipt rolls)
    QMarginsF margins;

    static PdfPageFormat a4(double margin);
    static PdfPageFormat roll(double widthMillimetres, double margin);
};

struct PdfPageContext {
    int pageNumber = 1; // from 1, across the document
    int pagesCount = 1;
};

using PdfFooterBuilder = std::function<PdfElement(const PdfPageContext&)>;

class PdfDocument {
public:
    explicit PdfDocument(PdfTheme theme = {});

    // Content flows over as many pages as it needs; the footer is drawn at
    // the bottom of every page.
    void addMultiPage(const PdfPageFormat& format, PdfElements content, PdfFooterBuilder footer = {});

    QByteArray save() const;
    // The same file written to `out` page by page, so that a long document
    // is never held whole; a failed write throws.
    void save(QIODevice& out) const;

private:
    QByteArray write(QIODevice* sink) const;
    struct Flow {
        PdfPageFormat format;
        PdfElements content;
        PdfFooterBuilder footer;
    };
    PdfTheme m_theme;
    std::vector<Flow> m_flows;
};

} // namespace kobu
