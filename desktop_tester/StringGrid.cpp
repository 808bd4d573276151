#include "StringGrid.h"

#include <QHeaderView>
#include <QLabel>

namespace harnix {

TStringGrid::TStringGrid(QWidget* parent, bool fixedColumn, bool editable)
    : QTableWidget(parent), fixedColumn_(fixedColumn) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                             : QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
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
        corner_->setAutoFillBackground(true);
        corner_->setBackgroundRole(QPalette::Button);
        corner_->setIndent(3);
        corner_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

int TStringGrid::ColCount() const { return columnCount() + FixedCols(); }
int TStringGrid::RowCount() const { return rowCount() + 1; }

void TStringGrid::SetColCount(int count) {
    const int old = columnCount();
    setColumnCount(count - FixedCols());
    for (int c = old; c < columnCount(); ++c) setHorizontalHeaderItem(c, new QTableWidgetItem());
}

void TStringGrid::SetRowCount(int count) {
    const int old = rowCount();
    setRowCount(count - 1);
    for (int r = old; r < rowCount(); ++r) setVerticalHeaderItem(r, new QTableWidgetItem());
}

QString TStringGrid::Cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return {};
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
    } else if (col < FixedCols()) {
        verticalHeaderItem(row - 1)->setText(text);
    } else if (QTableWidgetItem* cell = item(row - 1, col - FixedCols())) {
        cell->setText(text);
    } else if (!text.isEmpty()) {
        setItem(row - 1, col - FixedCols(), new QTableWidgetItem(text));
    }
}

void TStringGrid::SetColWidth(int col, int width) {
    if (col < FixedCols())
        verticalHeader()->setFixedWidth(width);
    else
        setColumnWidth(col - FixedCols(), width);
}

void TStringGrid::SetRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
}

void TStringGrid::updateGeometries() {
    QTableWidget::updateGeometries();
    if (corner_ == nullptr) return;
    const QRect header = horizontalHeader()->geometry();
    corner_->setGeometry(header.left() - verticalHeader()->width(), header.top(), verticalHeader()->width(),
                         header.height());
    corner_->raise();
}

}  // namespace harnix
