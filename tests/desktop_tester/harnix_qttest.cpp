// harnix driven through its real widgets on the offscreen platform. Every
// run calls the shipped library; the library's own boxes (input dump,
// errors, version) and the program's messages are closed from a timer after
// their texts have been noted. Results on screen are checked against the
// arrays the library returned into the call block.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QtTest>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "MainWindow.h"
#include "StringGrid.h"
#include "UpDown.h"
#include "WaitMsg.h"
#include "transfer_check.h"

using harnix::TCallVars;
using harnix::TMainForm;
using harnix::TStringGrid;
using harnix::TWaitMsgForm;

namespace {

struct SeenBox {
    QString Title;
    QString Text;
};

// Notes and closes, with its OK button, every modal message box that
// appears while it lives.
class BoxCloser {
public:
    BoxCloser() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }
    const std::vector<SeenBox>& Boxes() const { return boxes_; }
    QStringList Texts() const {
        QStringList t;
        for (const SeenBox& b : boxes_) t << b.Text;
        return t;
    }

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible() || box == last_) return;
        last_ = box;
        boxes_.push_back({box->windowTitle(), box->text()});
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        QVERIFY(ok != nullptr);
        ok->click();
    }
    QTimer timer_;
    std::vector<SeenBox> boxes_;
    QPointer<QMessageBox> last_;
};

// The library's pack window, when one is shown.
QWidget* PackWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("WaitForm") && w->isVisible()) return w;
    return nullptr;
}

// Runs an action on every pass through the event queue during which the
// library's pack window is up (the library pumps the queue while it works).
class DuringCall {
public:
    explicit DuringCall(std::function<void(QWidget*)> action) : action_(std::move(action)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* w = PackWindow()) {
                ++Passes;
                action_(w);
            }
        });
        timer_.start(0);
    }
    int Passes = 0;

private:
    QTimer timer_;
    std::function<void(QWidget*)> action_;
};

// Counts the calls that pass through the call block's pointers and lets a
// test change what the library returned before the program looks at it.
int PackCalls = 0;
std::function<void()> AfterCall;

template <auto Real>
struct Hook;
template <typename... A, void (*Real)(A...)>
struct Hook<Real> {
    static void Call(A... a) {
        ++PackCalls;
        Real(a...);
        if (AfterCall) AfterCall();
    }
};

void HookCalls(harnix::TLibraryCalls& c) {
    c.PackG = &Hook<&CqDPackG5>::Call;
    c.PackB = &Hook<&CqDPackB5>::Call;
    c.ScanG = &Hook<&CqDScanG5>::Call;
}

QString Num(qint64 v) { return QString::number(v); }

// The quotient value/1000 written from its digits, with the locale's
// decimal point and no trailing zeros.
QString Quotient(qint32 value) {
    const qint64 a = value < 0 ? -qint64{value} : value;
    QString text = Num(a / 1000);
    QString frac = QStringLiteral("%1").arg(a % 1000, 3, 10, QLatin1Char('0'));
    while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    if (!frac.isEmpty()) text += QLocale().decimalPoint() + frac;
    return value < 0 ? QLocale().negativeSign() + text : text;
}

// The size and quantity cells of a table, from column 1 up to the last
// non-empty one.
QStringList Cells(const TStringGrid* g) {
    QStringList cells;
    int last = 0;
    for (int c = 1; c < g->ColCount(); ++c)
        if (!g->Cell(c, 1).isEmpty() || !g->Cell(c, 2).isEmpty()) last = c;
    for (int c = 1; c <= last; ++c) cells << g->Cell(c, 1) + QLatin1Char('x') + g->Cell(c, 2);
    return cells;
}

void Fill(TStringGrid* g, const QStringList& sizeQty) {
    for (int c = 1; c < g->ColCount(); ++c) {
        g->SetCell(c, 1, QString());
        g->SetCell(c, 2, QString());
    }
    for (int i = 0; i < sizeQty.size(); ++i) {
        const QStringList p = sizeQty[i].split(QLatin1Char('x'));
        g->SetCell(i + 1, 1, p.value(0));
        g->SetCell(i + 1, 2, p.value(1));
    }
}

const char* const TotalCaptions[] = {"Stocks Used:",  "Parts Left:",    "Criterion:",    "Utilization,%:",
                                     "Used Length:",  "Used Cost:",     "Total Waste:",  "Last Stock No:",
                                     "Last Stock Wst:", "Layouts/Cuts:", "Saw gap:",      "End gap:",
                                     "Error#"};

QStringList TotalTexts(const TMainForm& f) {
    QStringList t;
    for (const QLabel* l : {f.ContLab, f.LeftLab, f.CritLab, f.UtilLab, f.VolLab, f.CostLab, f.WstLab, f.LastNoLab,
                            f.LastWstLab, f.LayCutLab, f.SawLab, f.EndLab, f.ErrLab})
        t << l->text();
    return t;
}

QStringList BareCaptions() {
    QStringList t;
    for (const char* c : TotalCaptions) t << QString::fromLatin1(c);
    return t;
}

bool GridEmpty(const TStringGrid* g) {
    for (int r = 1; r < g->RowCount(); ++r)
        for (int c = g->verticalHeader()->isVisible() ? 1 : 0; c < g->ColCount(); ++c)
            if (!g->Cell(c, r).isEmpty()) return false;
    return true;
}

// Every text of the window that is not shown whole: table cells, column and
// row headers, and labels, each measured in its own font against the room
// its widget leaves for it. A cell keeps a margin on both sides of its text
// (the focus frame's and one pixel more); a header keeps the header margin;
// a label its margin and indent. Widths are measured to the fraction of a
// pixel, as the views lay texts out; heights in the whole pixels of a line.
QStringList CutTexts(const TMainForm& f) {
    QStringList cut;
    auto check = [&cut](const QString& where, const QString& text, const QFont& font, int room, int height) {
        if (text.isEmpty()) return;
        const int needed = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
        const int lineHeight = QFontMetrics(font).height();
        if (needed > room || lineHeight > height)
            cut << QStringLiteral("%1 \"%2\": %3x%4 in %5x%6")
                       .arg(where, text)
                       .arg(needed)
                       .arg(lineHeight)
                       .arg(room)
                       .arg(height);
    };
    for (const TStringGrid* g : {f.CntGrid, f.BoxGrid, f.ResultGrid, f.ArrBoxGrid, f.ArrCntGrid}) {
        const QString name = g->objectName();
        const int cellMargin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
        const int headerMargin = g->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, g);
        for (int r = 0; r < g->rowCount(); ++r)
            for (int c = 0; c < g->columnCount(); ++c) {
                const QTableWidgetItem* cell = g->item(r, c);
                if (cell == nullptr) continue;
                const QRect rect = g->visualRect(g->model()->index(r, c));
                check(QStringLiteral("%1 cell %2,%3").arg(name).arg(c).arg(r), cell->text(), g->font(),
                      rect.width() - 2 * cellMargin, rect.height());
            }
        const QHeaderView* top = g->horizontalHeader();
        for (int c = 0; c < g->columnCount(); ++c)
            check(QStringLiteral("%1 header %2").arg(name).arg(c), g->horizontalHeaderItem(c)->text(), top->font(),
                  top->sectionSize(c) - 2 * headerMargin, top->height());
        const QHeaderView* side = g->verticalHeader();
        if (side->isVisible())
            for (int r = 0; r < g->rowCount(); ++r)
                check(QStringLiteral("%1 row header %2").arg(name).arg(r), g->verticalHeaderItem(r)->text(),
                      side->font(), side->width() - 2 * headerMargin, side->sectionSize(r));
    }
    for (const QLabel* l : f.findChildren<QLabel*>()) {
        if (!l->isVisible()) continue;
        const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        check(l->objectName(), l->text(), l->font(), room.width() - std::max(l->indent(), 0), room.height());
    }
    return cut;
}

// A table's column widths, the header column first where it has one.
QList<int> ColumnWidths(const TStringGrid* g) {
    QList<int> widths;
    if (g->verticalHeader()->isVisible()) widths << g->verticalHeader()->width();
    for (int c = 0; c < g->columnCount(); ++c) widths << g->columnWidth(c);
    return widths;
}

// The same as the window design gives them.
QList<int> DesignWidths(const TStringGrid* g, const TMainForm& f) {
    if (g == f.CntGrid) return QList<int>{37} + QList<int>(14, 39);
    if (g == f.BoxGrid) return QList<int>{37} + QList<int>(24, 39);
    if (g == f.ResultGrid) return {31, 42, 42, 1000};
    if (g == f.ArrBoxGrid) return {40, 40, 32};
    return {32, 40, 32, 34, 42};
}

// The result view against the arrays the library returned. Part and stock
// lengths come from the tables as typed (expected), not from the program's
// own bookkeeping; the layout wastes must agree with the library's own
// waste figures, as the examples have no gaps.
void VerifyResultView(const TMainForm& f, const std::vector<int>& partLengths, const std::vector<int>& stockLengths) {
    const TCallVars& v = f.CallVars;
    QCOMPARE(int(v.PartStockNo[0]), int(partLengths.size()));
    QCOMPARE(int(v.StockLayNo[0]), int(stockLengths.size()));
    QCOMPARE(v.PartCount, int(partLengths.size()));
    QCOMPARE(v.StockCount, int(stockLengths.size()));
    const int nP = v.PartCount;
    const int nS = v.StockCount;

    // Layouts: one row per stock that holds parts, ascending stock numbers.
    int row = 0;
    int placed = 0;
    for (int s = 1; s <= nS; ++s) {
        QString layout = QStringLiteral(" ");
        int used = 0;
        int parts = 0;
        for (int j = 1; j <= nP; ++j) {
            if (v.PartStockNo[size_t(j)] != s) continue;
            layout += Num(partLengths[size_t(j - 1)]) + QStringLiteral("   ");
            used += partLengths[size_t(j - 1)];
            ++parts;
        }
        QCOMPARE(int(v.StockParts[size_t(s)]), parts);
        if (parts == 0) continue;
        ++row;
        placed += parts;
        const int length = stockLengths[size_t(s - 1)];
        QCOMPARE(f.ResultGrid->Cell(0, row), Num(s));
        QCOMPARE(f.ResultGrid->Cell(1, row), Num(length));
        QCOMPARE(f.ResultGrid->Cell(2, row), Num(length - used));
        QCOMPARE(f.ResultGrid->Cell(2, row), Num(v.StockWaste[size_t(s)]));
        QCOMPARE(f.ResultGrid->Cell(3, row), layout);
    }
    QVERIFY(row > 0);
    for (int r = row + 1; r < f.ResultGrid->RowCount(); ++r)
        for (int c = 0; c < 4; ++c) QVERIFY(f.ResultGrid->Cell(c, r).isEmpty());
    QCOMPARE(placed, v.RetPartsUsed + v.RetLastParts);

    // The result arrays element by element.
    for (int r = 1; r <= nP; ++r) {
        QCOMPARE(f.ArrBoxGrid->Cell(1, r), Num(partLengths[size_t(r - 1)]));
        QCOMPARE(f.ArrBoxGrid->Cell(2, r), Num(v.PartStockNo[size_t(r)]));
    }
    QVERIFY(f.ArrBoxGrid->Cell(1, nP + 1).isEmpty());
    for (int r = 1; r <= nS; ++r) {
        QCOMPARE(f.ArrCntGrid->Cell(1, r), Num(stockLengths[size_t(r - 1)]));
        QCOMPARE(f.ArrCntGrid->Cell(2, r), Num(v.StockLayNo[size_t(r)]));
        QCOMPARE(f.ArrCntGrid->Cell(3, r), Num(v.StockParts[size_t(r)]));
        QCOMPARE(f.ArrCntGrid->Cell(4, r), Num(v.StockWaste[size_t(r)]));
    }
    QVERIFY(f.ArrCntGrid->Cell(1, nS + 1).isEmpty());
    QCOMPARE(f.ArrCntGrid->Cell(0, 100), QStringLiteral("100"));

    // Totals.
    QCOMPARE(f.StockTotEd->text(), Num(nS));
    QCOMPARE(f.PartTotEd->text(), Num(nP));
    const QString sep = QStringLiteral("  ");
    const QStringList expected = {
        QStringLiteral("Stocks Used:") + sep + Num(v.RetStocksUsed),
        QStringLiteral("Parts Left:") + sep + Num(nP - v.RetPartsUsed),
        QStringLiteral("Criterion:") + sep + Quotient(v.RetCriterion),
        QStringLiteral("Utilization,%:") + sep + Quotient(v.RetUtilization),
        QStringLiteral("Used Length:") + sep + Num(v.RetUsedLength),
        QStringLiteral("Used Cost:") + sep + Num(v.RetUsedCost),
        QStringLiteral("Total Waste:") + sep + Num(v.RetTotalWaste),
        QStringLiteral("Last Stock No:") + sep + Num(v.RetLastStockNo),
        QStringLiteral("Last Stock Wst:") + sep + Num(v.RetLastWaste),
        QStringLiteral("Layouts/Cuts:") + sep + Num(v.RetLayouts) + QLatin1Char('/') + Num(v.RetCuts),
        QStringLiteral("Saw gap:  0"),
        QStringLiteral("End gap:  0"),
        QStringLiteral("Error#  0"),
    };
    QCOMPARE(TotalTexts(f), expected);
    // The stocks counted plus the last stock are the stocks in the layouts.
    QCOMPARE(v.RetStocksUsed + (v.RetLastStockNo != 0 ? 1 : 0), row);
}

std::vector<int> Expand(const std::vector<std::pair<int, int>>& groups) {
    std::vector<int> items;
    for (auto [size, qty] : groups) items.insert(items.end(), size_t(qty), size);
    return items;
}

}  // namespace

class HarnixTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TWaitMsgForm> waitForm;
    int waitShows = 0;
    QString waitCaption;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == waitForm.get() && event->type() == QEvent::Show) {
            ++waitShows;
            waitCaption = waitForm->windowTitle();
        }
        return false;
    }

    TMainForm& F() { return *form; }

    void Run() { QTest::mouseClick(form->RunButton, Qt::LeftButton); }

    // Clicks the example spinner until it shows n.
    void SpinTo(int n) {
        while (form->IniExUpDown->Position() < n) form->IniExUpDown->UpBtn->click();
        while (form->IniExUpDown->Position() > n) form->IniExUpDown->DownBtn->click();
    }

    // Runs example 0 with the grouped call so that results are on screen.
    void RunExampleZero() {
        BoxCloser boxes;
        Run();
        QCOMPARE(boxes.Boxes().size(), size_t(2));
        QVERIFY(!GridEmpty(form->ResultGrid));
    }

private slots:
    void init() {
        form = std::make_unique<TMainForm>();
        waitForm = std::make_unique<TWaitMsgForm>();
        waitForm->installEventFilter(this);
        form->WaitMsgForm = waitForm.get();
        HookCalls(form->Calls);
        PackCalls = 0;
        AfterCall = nullptr;
        waitShows = 0;
        waitCaption.clear();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() {
        AfterCall = nullptr;
        form.reset();
        waitForm.reset();
        QLocale::setDefault(QLocale::c());
    }

    // ---- creation ----

    void opensWithExampleZeroAndTheGroupedCall() {
        QCOMPARE(F().windowTitle(), QStringLiteral("Quillfen - 1D Stock Cutting DLL Tester,  ver. 5.x"));
        QCOMPARE(F().RunButton->text(), QStringLiteral("Call  DLL"));
        QCOMPARE(F().IniExEdit->text(), QStringLiteral("0"));
        QVERIFY(F().RadioButtonG->isChecked());
        QVERIFY(!F().RadioButtonSRS->isEnabled());
        QCOMPARE(Cells(F().CntGrid), QStringList({"350x10"}));
        QCOMPARE(Cells(F().BoxGrid), QStringList({"162x5", "94x5", "48x10"}));
        QCOMPARE(F().CntGrid->ColCount(), 15);
        QCOMPARE(F().BoxGrid->ColCount(), 25);
        QCOMPARE(F().CntGrid->Cell(0, 0) + F().CntGrid->Cell(0, 1) + F().CntGrid->Cell(0, 2),
                 QStringLiteral("TypeSizeQty"));
        QCOMPARE(F().BoxGrid->Cell(0, 0), QStringLiteral("Kind"));
        QCOMPARE(F().BoxGrid->Cell(24, 0), QStringLiteral("24"));
        QCOMPARE(F().ResultGrid->Cell(3, 0), QStringLiteral("    Cutting Layouts"));
        QCOMPARE(F().ArrCntGrid->Cell(4, 0), QStringLiteral("Waste"));
        QCOMPARE(F().ArrBoxGrid->Cell(0, 100), QStringLiteral("100"));
        QCOMPARE(F().StockTotEd->text(), QStringLiteral("Sum"));
        QCOMPARE(TotalTexts(F()), BareCaptions());
        QVERIFY(GridEmpty(F().ResultGrid));
        QVERIFY(!waitForm->isVisible());
    }

    // ---- the three calls ----

    // Example 0 with the grouped call: the library gets the tables with the
    // transfer-check values behind them, and the plan it returns is shown.
    void groupedCallShowsTheReturnedPlan() {
        BoxCloser boxes;
        Run();
        QCOMPARE(PackCalls, 1);
        const QStringList texts = boxes.Texts();
        QCOMPARE(texts.size(), 2);  // the library's input dump
        QVERIFY(texts[0].startsWith(QStringLiteral("DLL input arguments received: \n\nErrorNumb:     0\n"
                                                   "ErrorMsgs:     2\nCostOptim:     0\nIgnoreLast:    1\n"
                                                   "Intensity:     5\nReduceLays:    1\n")));
        QVERIFY(texts[0].endsWith(QStringLiteral("OptimTime:     555\nIterMult:      20\nLayByMark:     0\n"
                                                 "RunMsgMode:    2")));
        // Each array is shown as far as its count promises elements: up to
        // the transfer-check value behind the last group.
        QCOMPARE(texts[1], QStringLiteral("DLL input array data[0,1,2,3,4,5...] received:\n\n"
                                          "StockGrLth:  1, 350, 12345, ...\n"
                                          "StockGrCst:  1, 0, 12345, ...\n"
                                          "StockGrQty:  1, 10, 12345, ...\n"
                                          "PartGrLth:    3, 162, 94, 48, 13579, ...\n"
                                          "PartGrMrkID: 3, 0, 0, 0, 13579, ...\n"
                                          "PartGrQty:    3, 5, 5, 10, 13579, ..."));
        QCOMPARE(waitShows, 1);
        QCOMPARE(waitCaption, QStringLiteral("Quillfen:  100/20 : 100/10"));
        QVERIFY(!waitForm->isVisible());
        VerifyResultView(F(), Expand({{162, 5}, {94, 5}, {48, 10}}), Expand({{350, 10}}));
    }

    void perPieceCallOnExampleTwo() {
        SpinTo(2);
        QTest::mouseClick(F().RadioButtonB, Qt::LeftButton);
        QVERIFY(F().RadioButtonB->isChecked());
        BoxCloser boxes;
        Run();
        QCOMPARE(PackCalls, 1);
        QCOMPARE(boxes.Boxes().size(), size_t(2));
        QCOMPARE(boxes.Texts()[1], QStringLiteral("DLL input array data[0,1,2,3,4,5...] received:\n\n"
                                                  "StockLength:  10, 3850, 3850, 3850, 3850, 3850, ...\n"
                                                  "StockCost:   10, 0, 0, 0, 0, 0, ...\n"
                                                  "PartLength:    25, 1030, 1030, 1030, 830, 830, ...\n"
                                                  "PartMarkID:  25, 0, 0, 0, 0, 0, ..."));
        QVERIFY(F().CallVars.PerPieceMode);
        QCOMPARE(F().CallVars.StockLength[11], cqcut_testers::StockTransferCheck);
        QCOMPARE(F().CallVars.PartLength[26], cqcut_testers::PartTransferCheck);
        VerifyResultView(F(), Expand({{1030, 3}, {830, 4}, {630, 5}, {430, 6}, {230, 7}}), Expand({{3850, 10}}));
    }

    // The scan example: the best size and the stocks it needs land in column
    // 5 of the stock table, and the layouts are cut from that size.
    void scanWritesColumnFive() {
        SpinTo(-1);
        QVERIFY(F().RadioButtonSRS->isChecked());
        QCOMPARE(Cells(F().CntGrid), QStringList({"600x0", "10x0", "300x0"}));
        BoxCloser boxes;
        Run();
        QCOMPARE(PackCalls, 1);
        QCOMPARE(boxes.Boxes().size(), size_t(2));  // one dump for the whole scan
        const TCallVars& v = F().CallVars;
        QVERIFY(v.ScanMode);
        const int best = v.StockGrLth[1];
        QVERIFY(best >= 300 && best <= 600 && (600 - best) % 10 == 0);
        const int stocks = v.RetStocksUsed + (v.RetLastStockNo != 0 ? 1 : 0);
        QCOMPARE(Cells(F().CntGrid), QStringList({"600x0", "10x0", "300x0", "x", Num(best) + "x" + Num(stocks)}));
        VerifyResultView(F(), Expand({{103, 3}, {83, 4}, {63, 5}, {43, 6}, {23, 7}}),
                         std::vector<int>(size_t(v.StockLayNo[0]), best));
    }

    void scanRefusesQuantities() {
        SpinTo(-1);
        F().CntGrid->SetCell(2, 2, QStringLiteral("3"));
        BoxCloser boxes;
        Run();
        QCOMPARE(PackCalls, 0);
        QCOMPARE(boxes.Texts(), QStringList({"Incorrect Qty input for CqDScanG() - SRS mode"}));
        QCOMPARE(boxes.Boxes()[0].Title, QStringLiteral("1D Stock Cutting DLL Tester"));
        QVERIFY(!waitForm->isVisible());
        QCOMPARE(TotalTexts(F()), BareCaptions());
    }

    // ---- reading the tables ----

    void readingEndsAtTheFirstUnusableCell_data() {
        QTest::addColumn<bool>("stockTable");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("groups");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("part size no number") << false << QStringList{"162x5", "94x5", "abcx10", "48x2"} << 2
                                             << QStringList{"162x5", "94x5"};
        QTest::newRow("part quantity empty") << false << QStringList{"162x5", "94x", "48x2"} << 1
                                             << QStringList{"162x5"};
        QTest::newRow("stock quantity 0") << true << QStringList{"350x10", "300x0", "200x5"} << 1
                                          << QStringList{"350x10"};
        QStringList twelve;
        for (int c = 1; c <= 12; ++c) twelve << QStringLiteral("%1x1").arg(400 - c);
        QTest::newRow("twelve stock columns") << true << twelve << 10 << twelve.mid(0, 10);
    }

    void readingEndsAtTheFirstUnusableCell() {
        QFETCH(bool, stockTable);
        QFETCH(QStringList, typed);
        QFETCH(int, groups);
        QFETCH(QStringList, kept);
        TStringGrid* grid = stockTable ? F().CntGrid : F().BoxGrid;
        Fill(grid, typed);
        BoxCloser boxes;
        Run();
        QCOMPARE(PackCalls, 1);
        QCOMPARE(stockTable ? F().CallVars.StockGroupCount : F().CallVars.PartGroupCount, groups);
        QCOMPARE(Cells(grid), kept);
        QCOMPARE(stockTable ? F().CallVars.StockGrLth[0] : F().CallVars.PartGrLth[0], groups);
    }

    // A quantity that does not fit the 16-bit arrays stops the run before
    // anything is sent; 32767 still goes to the library.
    void quantityBeyondRangeIsRefused_data() {
        QTest::addColumn<bool>("stockTable");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("message");
        QTest::newRow("stock 32768") << true << 1 << "32768"
                                     << "Range error in the stock table, column 1, Qty row: 32768 exceeds the "
                                        "limit 32767.";
        QTest::newRow("part 99999999999999999999")
            << false << 3 << "99999999999999999999"
            << "Range error in the part table, column 3, Qty row: 99999999999999999999 exceeds the limit 32767.";
        QTest::newRow("part 32767") << false << 2 << "32767" << QString();
    }

    void quantityBeyondRangeIsRefused() {
        QFETCH(bool, stockTable);
        QFETCH(int, col);
        QFETCH(QString, qty);
        QFETCH(QString, message);
        RunExampleZero();
        PackCalls = 0;
        waitShows = 0;
        (stockTable ? F().CntGrid : F().BoxGrid)->SetCell(col, 2, qty);
        BoxCloser boxes;
        Run();
        QVERIFY(GridEmpty(F().ResultGrid));
        QCOMPARE(TotalTexts(F()), BareCaptions());
        if (message.isEmpty()) {
            QCOMPARE(PackCalls, 1);
            QCOMPARE(int(F().CallVars.PartGrQty[size_t(col)]), 32767);
            return;
        }
        QCOMPARE(boxes.Texts(), QStringList{message});
        QCOMPARE(PackCalls, 0);
        QCOMPARE(waitShows, 0);
        QCOMPARE((stockTable ? F().CntGrid : F().BoxGrid)->Cell(col, 2), qty);
    }

    // ---- examples and small commands ----

    void spinnerChoosesTheCall() {
        SpinTo(-1);
        QVERIFY(F().RadioButtonSRS->isChecked());
        F().IniExUpDown->DownBtn->click();  // no wrap-around
        QCOMPARE(F().IniExEdit->text(), QStringLiteral("-1"));
        SpinTo(0);
        QVERIFY(F().RadioButtonG->isChecked());
        QCOMPARE(Cells(F().BoxGrid), QStringList({"162x5", "94x5", "48x10"}));

        // Between examples 0..10 the user's choice stays.
        QTest::mouseClick(F().RadioButtonB, Qt::LeftButton);
        SpinTo(3);
        QVERIFY(F().RadioButtonB->isChecked());
        QCOMPARE(Cells(F().CntGrid), QStringList({"38500x5", "33500x5", "28500x5"}));

        SpinTo(5);
        QCOMPARE(F().CallVars.Intensity, 1);
        QCOMPARE(Cells(F().BoxGrid), QStringList({"103x4006", "83x4003", "63x4000", "43x3997", "23x3994"}));
        SpinTo(6);
        QCOMPARE(F().CallVars.Intensity, 5);
        QVERIFY(F().RadioButtonB->isChecked());

        // Example 7 overflows the visible columns.
        SpinTo(7);
        QCOMPARE(Cells(F().BoxGrid).size(), 24);
        QCOMPARE(F().BoxGrid->Cell(24, 1), QStringLiteral("186"));
        QCOMPARE(F().CntGrid->Cell(14, 1), QStringLiteral("421"));
        SpinTo(10);
        F().IniExUpDown->UpBtn->click();
        QCOMPARE(F().IniExEdit->text(), QStringLiteral("10"));
        QCOMPARE(Cells(F().CntGrid), QStringList({"1x1"}));
        QCOMPARE(Cells(F().BoxGrid), QStringList({"1x1"}));
    }

    void resetButtons_data() {
        QTest::addColumn<bool>("stocks");
        QTest::newRow("stock reset") << true;
        QTest::newRow("part reset") << false;
    }

    void resetButtons() {
        QFETCH(bool, stocks);
        RunExampleZero();
        const QStringList otherCells = Cells(stocks ? F().BoxGrid : F().CntGrid);
        const QString otherTotal = (stocks ? F().PartTotEd : F().StockTotEd)->text();
        const QString layout = F().ResultGrid->Cell(3, 1);
        QTest::mouseClick(stocks ? F().StockButton : F().PartButton, Qt::LeftButton);
        QCOMPARE(Cells(stocks ? F().CntGrid : F().BoxGrid), QStringList({"1x1"}));
        QCOMPARE(Cells(stocks ? F().BoxGrid : F().CntGrid), otherCells);
        QCOMPARE((stocks ? F().StockTotEd : F().PartTotEd)->text(), QStringLiteral("Sum"));
        QCOMPARE((stocks ? F().PartTotEd : F().StockTotEd)->text(), otherTotal);
        QCOMPARE(TotalTexts(F()), BareCaptions());
        QCOMPARE(F().ResultGrid->Cell(3, 1), layout);
        QCOMPARE(F().IniExEdit->text(), QStringLiteral("0"));
    }

    void versionAndRunTexts() {
        {
            BoxCloser boxes;
            QTest::mouseClick(F().VerButton, Qt::LeftButton);
            QCOMPARE(boxes.Boxes().size(), size_t(1));
            QVERIFY(boxes.Texts()[0].startsWith(QStringLiteral("cqcut.dll, ver. 5.00\n\nArrays:\n")));
            QCOMPARE(boxes.Boxes()[0].Title, QStringLiteral("1D Stock Cutting DLL Tester"));
        }
        {
            BoxCloser boxes;
            QTest::mouseClick(F().RunTextsButton, Qt::LeftButton);
            QCOMPARE(boxes.Texts(), QStringList({"Run message caption/text modified"}));
        }
        // The library's progress window of the next run shows the new texts.
        QString title, runText;
        DuringCall watch([&](QWidget* w) {
            title = w->windowTitle();
            runText = w->findChild<QLabel*>(QStringLiteral("ProgLab"))->text();
        });
        RunExampleZero();
        CqDRunMessage(nullptr, nullptr, nullptr, nullptr);
        CqDRunMessageSRS(nullptr, nullptr, nullptr, nullptr);
        QVERIFY(watch.Passes > 0);
        QCOMPARE(title, QStringLiteral("NewCaption"));
        QCOMPARE(runText, QStringLiteral("NewOptRun"));
    }

    void enterRunsAndEscCloses() {
        F().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // In a cell editor the two keys end the editing only.
        F().CntGrid->setFocus();
        F().CntGrid->setCurrentCell(1, 0);  // quantity of stock group 1
        QTest::keyClick(F().CntGrid, Qt::Key_7);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(F().CntGrid->Cell(1, 2), QStringLiteral("7"));
        QTest::keyClick(F().CntGrid, Qt::Key_9);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(F().CntGrid));
        QCOMPARE(F().CntGrid->Cell(1, 2), QStringLiteral("7"));
        QCOMPARE(PackCalls, 0);
        QVERIFY(F().isVisible());
        F().CntGrid->setFocus();
        {
            BoxCloser boxes;
            QTest::keyClick(F().CntGrid, Qt::Key_Return);
            QCOMPARE(PackCalls, 1);
            QCOMPARE(int(F().CallVars.StockGrQty[1]), 7);
        }
        QVERIFY(!GridEmpty(F().ResultGrid));
        F().CntGrid->setFocus();
        QTest::keyClick(F().CntGrid, Qt::Key_Escape);
        QVERIFY(!F().isVisible());
    }

    // ---- failures ----

    // All quantities 0: nothing is read, the library refuses, its error box
    // and the program's message follow each other and the results of the
    // previous run are gone.
    void libraryErrorLeavesResultsCleared() {
        RunExampleZero();
        for (TStringGrid* g : {F().CntGrid, F().BoxGrid})
            for (int c = 1; c < g->ColCount(); ++c)
                if (!g->Cell(c, 2).isEmpty()) g->SetCell(c, 2, QStringLiteral("0"));
        BoxCloser boxes;
        Run();
        const int code = F().CallVars.ErrorNumb;
        QVERIFY(code > 0);
        const QStringList texts = boxes.Texts();
        // The input dump, the library's error boxes (the first with the
        // code returned), then the program's message.
        QVERIFY(texts.size() >= 4);
        QVERIFY(texts[2].startsWith(QStringLiteral("CqD: ")));
        QVERIFY(texts[2].endsWith(QStringLiteral(" (#%1).").arg(code)));
        for (const QString& t : texts.mid(3, texts.size() - 4)) QVERIFY(t.startsWith(QStringLiteral("CqD: ")));
        QCOMPARE(texts.last(), QStringLiteral("DLL reports error %1").arg(code));
        QCOMPARE(boxes.Boxes().back().Title, QStringLiteral("1D Stock Cutting DLL Tester"));
        for (const TStringGrid* g : {F().ResultGrid, F().ArrBoxGrid, F().ArrCntGrid}) QVERIFY(GridEmpty(g));
        QCOMPARE(F().ArrBoxGrid->Cell(0, 1), QStringLiteral("1"));
        QCOMPARE(TotalTexts(F()), BareCaptions());
        QCOMPARE(F().StockTotEd->text(), QStringLiteral("Sum"));
    }

    // What the program makes of returned values that it checks: a negative
    // error number is success, a damaged end element is reported once per
    // group of arrays and the plan is shown all the same.
    void returnedValuesChecked_data() {
        QTest::addColumn<int>("damage");
        QTest::addColumn<int>("messages");
        QTest::newRow("ErrorNumb -1") << 0 << 0;
        QTest::newRow("StockWaste end element") << 1 << 1;
        QTest::newRow("PartGrNo and StockParts end elements") << 2 << 2;
    }

    void returnedValuesChecked() {
        QFETCH(int, damage);
        QFETCH(int, messages);
        TCallVars& v = F().CallVars;
        AfterCall = [&v, damage] {
            const auto s = size_t(v.StockLayNo[0]) + 1;
            const auto p = size_t(v.PartStockNo[0]) + 1;
            if (damage == 0) v.ErrorNumb = -1;
            if (damage == 1) v.StockWaste[s] += 65536;  // equal in its low 16 bits
            if (damage == 2) {
                v.PartGrNo[p] = 0;
                v.StockParts[s] = 0;
                v.StockPatNo[s] = 0;
            }
        };
        BoxCloser boxes;
        Run();
        QStringList expected(messages, QStringLiteral("DLL transfer check ReturnCode error"));
        QCOMPARE(boxes.Texts().mid(2), expected);
        QVERIFY(!GridEmpty(F().ResultGrid));
        QCOMPARE(F().ErrLab->text(), damage == 0 ? QStringLiteral("Error#  -1") : QStringLiteral("Error#  0"));
        QCOMPARE(F().StockTotEd->text(), QStringLiteral("10"));
    }

    // ---- the library's window inside the program ----

    // Esc goes to the library's progress window, which has the focus: it
    // ends the optimization early, the plan found so far is shown, and the
    // program's close button (Esc) is not pressed.
    void escInTheProgressWindowEndsOnlyTheRun() {
        F().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        bool escSent = false;
        int passesAfterEsc = 0;
        int barAfterEsc = 0;
        bool closeClicked = false;
        connect(F().CloseBut, &QPushButton::clicked, [&] { closeClicked = true; });
        DuringCall watch([&](QWidget* w) {
            if (escSent) {
                ++passesAfterEsc;
                barAfterEsc = w->findChild<QProgressBar*>(QStringLiteral("MultiProgBar"))->value();
                return;
            }
            // The window takes the focus when it appears; the key goes
            // wherever the focus is, as a typed key would.
            QWindow* focus = QGuiApplication::focusWindow();
            if (focus != w->windowHandle()) return;
            QTest::keyClick(focus, Qt::Key_Escape);
            escSent = true;
        });
        SpinTo(2);  // a task that takes several levels
        BoxCloser boxes;
        Run();
        QVERIFY(escSent);
        QVERIFY(!closeClicked);
        QVERIFY(F().isVisible());
        QCOMPARE(boxes.Boxes().size(), size_t(2));
        QVERIFY2(passesAfterEsc <= 4, qPrintable(Num(passesAfterEsc)));
        QVERIFY(barAfterEsc < 100);
        VerifyResultView(F(), Expand({{1030, 3}, {830, 4}, {630, 5}, {430, 6}, {230, 7}}), Expand({{3850, 10}}));
    }

    // While the library works it pumps the program's messages: Esc, Enter,
    // the call, version and close buttons of the program are ignored then,
    // so nothing calls the library a second time or ends the program.
    void commandsDuringACallAreIgnored() {
        bool done = false;
        DuringCall watch([&](QWidget*) {
            if (done) return;
            done = true;
            QTest::keyClick(F().windowHandle(), Qt::Key_Escape);
            QTest::keyClick(F().windowHandle(), Qt::Key_Return);
            F().RunButton->click();
            F().VerButton->click();
            F().CloseBut->click();
            F().close();
        });
        BoxCloser boxes;
        Run();
        QVERIFY(done);
        QCOMPARE(PackCalls, 1);
        QCOMPARE(boxes.Boxes().size(), size_t(2));
        QVERIFY(F().isVisible());
        VerifyResultView(F(), Expand({{162, 5}, {94, 5}, {48, 10}}), Expand({{350, 10}}));
        QTest::mouseClick(F().CloseBut, Qt::LeftButton);
        QVERIFY(!F().isVisible());
    }

    // ---- what the window shows ----

    // The window's font comes from the fonts the platform finds (fontconfig
    // on the offscreen platform as on a desktop), so the measurements below
    // are those a user sees. Where the narrow family is installed it is
    // used at the design's 13 pixels.
    void fontIsARealNarrowFace() {
        const QFontInfo info(F().font());
        QVERIFY(QFontDatabase::families().contains(info.family()));
        if (!QFontDatabase::hasFamily(QStringLiteral("Liberation Sans Narrow")))
            QSKIP("Liberation Sans Narrow is not installed; the window uses a smaller stand-in");
        QCOMPARE(info.family(), QStringLiteral("Liberation Sans Narrow"));
        QCOMPARE(info.pixelSize(), 13);
    }

    // Every example solved: the tables keep the widths of the window design,
    // and every number, header and total is shown whole. Examples 5 to 7
    // hold more part items than the library takes in one grouped call; the
    // per-piece call gets their first 100.
    void examplesShowWholeTexts_data() {
        QTest::addColumn<int>("example");
        QTest::addColumn<bool>("perPiece");
        for (int n = 0; n <= harnix::ExampleMax; ++n) {
            const bool perPiece = n >= 5 && n <= 7;
            QTest::addRow("example %d%s", n, perPiece ? " per piece" : "") << n << perPiece;
        }
    }

    void examplesShowWholeTexts() {
        QFETCH(int, example);
        QFETCH(bool, perPiece);
        SpinTo(example);
        if (perPiece) QTest::mouseClick(F().RadioButtonB, Qt::LeftButton);
        QStringList cut = CutTexts(F());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        BoxCloser boxes;
        Run();
        QCOMPARE(PackCalls, 1);
        QCOMPARE(F().CallVars.ErrorNumb, 0);
        QVERIFY(!GridEmpty(F().ResultGrid));
        QVERIFY(F().VolLab->text() != QStringLiteral("Used Length:"));
        cut = CutTexts(F());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        for (const TStringGrid* g : {F().CntGrid, F().BoxGrid, F().ResultGrid, F().ArrBoxGrid, F().ArrCntGrid})
            QCOMPARE(ColumnWidths(g), DesignWidths(g, F()));
    }

    // Numbers longer than the design's columns allow widen their column
    // rather than lose digits; the next run gives the design widths back,
    // except to a column the user resized by hand. Ten digits still fit the
    // total labels.
    void longNumbersWidenTheirColumn() {
        TCallVars& v = F().CallVars;
        AfterCall = [&v] {
            v.StockGrLth[1] = INT32_MAX;  // the layouts' stock size and waste
            v.StockLength[1] = INT32_MAX;
            v.PartLength[1] = INT32_MAX;
            v.StockWaste[1] = INT32_MAX;
            v.RetUsedLength = v.RetUsedCost = v.RetTotalWaste = v.RetLastWaste = INT32_MAX;
        };
        {
            BoxCloser boxes;
            Run();
        }
        AfterCall = nullptr;
        const QString max = QStringLiteral("2147483647");
        QCOMPARE(F().ResultGrid->Cell(1, 1), max);
        QCOMPARE(F().ArrBoxGrid->Cell(1, 1), max);
        QCOMPARE(F().ArrCntGrid->Cell(1, 1), max);
        QCOMPARE(F().ArrCntGrid->Cell(4, 1), max);
        QCOMPARE(F().VolLab->text(), QStringLiteral("Used Length:  ") + max);
        QCOMPARE(F().LastWstLab->text(), QStringLiteral("Last Stock Wst:  ") + max);
        QStringList cut = CutTexts(F());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY(F().ArrCntGrid->columnWidth(0) > 40);
        QVERIFY(F().ArrCntGrid->columnWidth(3) > 42);

        // Typed into the stock table.
        F().CntGrid->item(0, 0)->setText(max);
        cut = CutTexts(F());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));

        F().ArrCntGrid->setColumnWidth(3, 90);  // "Waste", widened further by hand
        {
            BoxCloser boxes;
            SpinTo(1);
            Run();
        }
        QCOMPARE(ColumnWidths(F().ResultGrid), DesignWidths(F().ResultGrid, F()));
        QCOMPARE(ColumnWidths(F().ArrBoxGrid), DesignWidths(F().ArrBoxGrid, F()));
        QCOMPARE(ColumnWidths(F().ArrCntGrid), QList<int>({32, 40, 32, 34, 90}));
        QCOMPARE(ColumnWidths(F().CntGrid), DesignWidths(F().CntGrid, F()));
    }

    // A new plan is shown from its first row and column, wherever the user
    // had scrolled the result tables to.
    void newPlanStartsInView() {
        RunExampleZero();
        for (TStringGrid* g : {F().ResultGrid, F().ArrBoxGrid, F().ArrCntGrid}) {
            g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
            g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
            QVERIFY(g->verticalScrollBar()->value() > 0);
        }
        QVERIFY(F().ResultGrid->horizontalScrollBar()->value() > 0);
        RunExampleZero();
        for (TStringGrid* g : {F().ResultGrid, F().ArrBoxGrid, F().ArrCntGrid}) {
            QCOMPARE(g->verticalScrollBar()->value(), 0);
            QCOMPARE(g->horizontalScrollBar()->value(), 0);
            QCOMPARE(g->rowAt(0), 0);
        }
    }

    // ---- numbers ----

    void quotientsFollowTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("750") << "C" << 750 << "0.75";
        QTest::newRow("3000") << "C" << 3000 << "3";
        QTest::newRow("97512") << "C" << 97512 << "97.512";
        QTest::newRow("-1") << "C" << -1 << "-0.001";
        QTest::newRow("2147483647") << "C" << 2147483647 << "2147483.647";
        QTest::newRow("de 750") << "de_DE" << 750 << "0,75";
        QTest::newRow("de 1234567") << "de_DE" << 1234567 << "1234,567";
    }

    void quotientsFollowTheLocale() {
        QFETCH(QString, locale);
        QFETCH(int, value);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(harnix::QuotientText(value), text);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(harnix::ApplicationTitle));
    HarnixTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "harnix_qttest.moc"
