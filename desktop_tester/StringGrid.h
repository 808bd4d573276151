// A string table addressed like a classic string grid: cell (column, row),
// with a fixed header row 0 and, optionally, a fixed header column 0. The
// header row is the table's column header and the header column its row
// header, so both stay in view while the cells scroll; the cell where they
// meet is drawn in the corner.
//
// Texts are never shortened with an ellipsis or cut off: a column that a
// written or typed text would not fit grows to fit it, and goes back to the
// width it was given when its cells are cleared, unless the user has
// resized it since.
#pragma once

#include <QString>
#include <QTableWidget>
#include <vector>

class QFont;
class QLabel;
class QStyle;

namespace harnix {

class TStringGrid : public QTableWidget {
    Q_OBJECT

public:
    TStringGrid(QWidget* parent, bool fixedColumn, bool editable);

    // Counts include the fixed header row and header column.
    int ColCount() const;
    int RowCount() const;
    void SetColCount(int count);
    void SetRowCount(int count);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    void SetColWidth(int col, int width);
    void SetRowHeight(int height);
    // Empties every cell below the header row (the header column stays);
    // columns that grew to fit a text get back the width SetColWidth gave
    // them, unless the user has resized them since.
    void ClearCells();

    // Width a column needs to show a text whole in one of its cells (the
    // text, the cell's margins on both sides and the grid line) or in its
    // header (the text and the header's margins).
    static int CellWidthFor(const QFont& font, const QStyle* style, const QString& text);
    static int HeaderWidthFor(const QFont& font, const QStyle* style, const QString& text);

protected:
    void updateGeometries() override;

private:
    int FixedCols() const { return fixedColumn_ ? 1 : 0; }
    // Widens table column `column` (header column not counted) to show
    // `text` whole.
    void Fit(int column, const QString& text, bool header);
    void SizeColumn(int column, int width);

    bool fixedColumn_;
    QLabel* corner_ = nullptr;
    // Per table column: the width SetColWidth gave it, and the width the
    // program set last (a different width is the user's).
    std::vector<int> givenWidth_;
    std::vector<int> setWidth_;
};

}  // namespace harnix
