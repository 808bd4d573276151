/*
 * Maps one coordinate system, in which header row 0 and an optional header column 0 count as
 * cells, onto a table widget that keeps its headers apart, with a label laid over the corner.
 * SetColCount and SetRowCount come first, since they create the header items and width records
 * that the cell and width methods use. Written and typed texts both reach Fit, which widens a
 * column through SizeColumn; ClearCells later compares the recorded widths to undo that growth.
 */
#include "StringGrid.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <cmath>

namespace harnix {

TStringGrid::TStringGrid(QWidget* parent, bool fixedColumn, bool editable)
    : QTableWidget(parent), fixedColumn_(fixedColumn) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                             : QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // A number cut short to "19…" reads as another number; columns grow
    // instead (Fit).
    setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setTextElideMode(Qt::ElideNone);
    verticalHeader()->setTextElideMode(Qt::ElideNone);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The user can drag column borders, which is why ClearCells compares widths before it resets
    // one.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(4);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setMinimumSectionSize(4);
    verticalHeader()->setVisible(fixedColumn);
    setCornerButtonEnabled(false);
    if (fixedColumn) {
        corner_ = new QLabel(this);
        corner_->setObjectName(QStringLiteral("corner"));
        // A label paints no background of its own by default; filled, it hides the table's corner
        // beneath it.
        corner_->setAutoFillBackground(true);
        corner_->setBackgroundRole(QPalette::Button);
        corner_->setIndent(3);
        corner_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // What the user typed.
    connect(this, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* cell) { Fit(cell->column(), cell->text(), false); });
}

int TStringGrid::ColCount() const { return columnCount() + FixedCols(); }
int TStringGrid::RowCount() const { return rowCount() + 1; }

// The count includes the header column if there is one: 5 gives 4 table columns with it and 5
// without.
void TStringGrid::SetColCount(int count) {
    const int old = columnCount();
    setColumnCount(count - FixedCols());
    // SetCell writes through these header items without a null check, so a new column must get one
    // here.
    for (int c = old; c < columnCount(); ++c) setHorizontalHeaderItem(c, new QTableWidgetItem());
    // New columns start with both records at the default width; existing columns keep their
    // entries.
    givenWidth_.resize(static_cast<std::size_t>(columnCount()), horizontalHeader()->defaultSectionSize());
    setWidth_.resize(givenWidth_.size(), horizontalHeader()->defaultSectionSize());
}

void TStringGrid::SetRowCount(int count) {
    const int old = rowCount();
    setRowCount(count - 1);
    for (int r = old; r < rowCount(); ++r) setVerticalHeaderItem(r, new QTableWidgetItem());
}

QString TStringGrid::Cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return {};
    // FixedCols() is 1 only when the constructor has made the corner label, so corner_ is not null
    // here.
    if (row == 0 && col < FixedCols()) return corner_->text();
    if (row == 0) {
        const QTableWidgetItem* h = horizontalHeaderItem(col - FixedCols());
        return h != nullptr ? h->text() : QString();
    }
    if (col < FixedCols()) {
        const QTableWidgetItem* h = verticalHeaderItem(row - 1);
        return h != nullptr ? h->text() : QString();
    }
    const QTableWidgetItem* cell = item(row - 1, col - FixedCols());
    return cell != nullptr ? cell->text() : QString();
}

// Writes beyond the last column or row are dropped.
void TStringGrid::SetCell(int col, int row, const QString& text) {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
    if (row == 0 && col < FixedCols()) {
        corner_->setText(text);
    } else if (row == 0) {
        horizontalHeaderItem(col - FixedCols())->setText(text);
        Fit(col - FixedCols(), text, true);
    } else if (col < FixedCols()) {
        verticalHeaderItem(row - 1)->setText(text);
    } else {
        // An empty text for a cell without an item creates none; Cell reads a missing item as
        // empty.
        if (QTableWidgetItem* cell = item(row - 1, col - FixedCols()))
            cell->setText(text);
        else if (!text.isEmpty())
            setItem(row - 1, col - FixedCols(), new QTableWidgetItem(text));
        // Fit only ever widens, so measuring a text again after itemChanged has done so changes
        // nothing.
        Fit(col - FixedCols(), text, false);
    }
}

// Only table columns are recorded; the header column's width is set directly and ClearCells leaves
// it alone.
void TStringGrid::SetColWidth(int col, int width) {
    if (col < FixedCols()) {
        verticalHeader()->setFixedWidth(width);
        return;
    }
    const int column = col - FixedCols();
    if (column >= columnCount()) return;
    givenWidth_[static_cast<std::size_t>(column)] = width;
    SizeColumn(column, width);
}

void TStringGrid::ClearCells() {
    clearContents();
    for (int c = 0; c < columnCount(); ++c) {
        const auto i = static_cast<std::size_t>(c);
        // A width that still equals setWidth_ was not dragged by the user. Given 60 and grown to
        // 85, both values are 85 and the column returns to 60; dragged to 100, it differs from 85
        // and stays.
        if (columnWidth(c) == setWidth_[i] && setWidth_[i] != givenWidth_[i]) SizeColumn(c, givenWidth_[i]);
    }
    viewport()->update();
}

// Rounds the text width up so that no fraction of a pixel is lost: 40.2 with a margin of 3 gives
// 41 + 6 + 1 = 48.
int TStringGrid::CellWidthFor(const QFont& font, const QStyle* style, const QString& text) {
    // The item view keeps this margin on each side of a cell's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    const int gridLine = 1;
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 2 * margin + gridLine;
}

int TStringGrid::HeaderWidthFor(const QFont& font, const QStyle* style, const QString& text) {
    const int margin = style->pixelMetric(QStyle::PM_HeaderMargin);
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 2 * margin;
}

void TStringGrid::Fit(int column, const QString& text, bool header) {
    if (column < 0 || column >= columnCount() || text.isEmpty()) return;
    // Header and cells can have different fonts and margins, so each is measured with its own.
    const int needed = header ? HeaderWidthFor(horizontalHeader()->font(), style(), text)
                              : CellWidthFor(font(), style(), text);
    if (needed > columnWidth(column)) SizeColumn(column, needed);
}

// Program changes to a table column's width must go through here; a bare setColumnWidth would look
// like the user's resize to ClearCells.
void TStringGrid::SizeColumn(int column, int width) {
    setWidth_[static_cast<std::size_t>(column)] = width;
    setColumnWidth(column, width);
}

void TStringGrid::SetRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
}

void TStringGrid::updateGeometries() {
    QTableWidget::updateGeometries();
    // There is no label without a header column, nor while the constructor has yet to create it.
    if (corner_ == nullptr) return;
    const QRect header = horizontalHeader()->geometry();
    // The base call has just placed the headers, so the label can take its height from one and its
    // width from the other.
    corner_->setGeometry(header.left() - verticalHeader()->width(), header.top(), verticalHeader()->width(),
                         header.height());
    corner_->raise();
}

}  // namespace harnix
