// A string table addressed like a classic string grid: cell (column, row),
// with a fixed header row 0 and, optionally, a fixed header column 0. The
// header row is the table's column header and the header column its row
// header, so both stay in view while the cells scroll; the cell where they
// meet is drawn in the corner.
#pragma once

#include <QString>
#include <QTableWidget>

class QLabel;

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

protected:
    void updateGeometries() override;

private:
    int FixedCols() const { return fixedColumn_ ? 1 : 0; }

    bool fixedColumn_;
    QLabel* corner_ = nullptr;
};

}  // namespace harnix
