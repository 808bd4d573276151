/*
 * Runs the tester's main window: it turns two editable tables into the library's input arrays,
 * makes one call and shows the returned plan. An example fills the settings and tables; the call
 * button then clears the call block, reads the groups, expands them into items, adds counts and
 * check values, calls the library and, if the returned counts are usable, fills the result tables
 * and totals. CallVars carries the data between these steps, so their order matters. The running_
 * flag keeps a second call, or closing the window, out of a run in progress.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <span>

#include "StringGrid.h"
#include "UpDown.h"
#include "WaitMsg.h"
#include "transfer_check.h"

namespace harnix {

namespace {

using cqcut_testers::PartTransferCheck;
using cqcut_testers::ReturnCode;
using cqcut_testers::StockTransferCheck;

// The tables are wider than the library's capacity of 10 stock and 20 part groups. ReadGroups
// stops at the capacity and empties the columns beyond it, so stock columns 11 to 14 and part
// columns 21 to 24 never reach a call.
constexpr int StockColumns = 15;  // header column and 14 groups
constexpr int PartColumns = 25;   // header column and 24 groups
// The 100 rows match CntMax and BoxMax, so each stock and part number has its own row in the array
// tables; raising a capacity needs more rows here.
constexpr int ResultRows = 101;   // header row and 100 rows
constexpr int SizeRow = 1;
constexpr int QtyRow = 2;

// A table cell read as a decimal integer. Digits that do not fit 64 bits
// still count as a number, one beyond every limit.
struct CellNumber {
    bool IsNumber = false;
    std::int64_t Value = 0;
};

// The pattern is tested first, so a failed conversion afterwards can only mean too many digits,
// and the sign then picks the end of the range. " 350 " gives 350, while an empty cell or "12.5"
// gives IsNumber false.
CellNumber ReadCell(const QString& text) {
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!integer.match(t).hasMatch()) return {};
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok, 10);
    if (ok) return {true, value};
    return {true, t.startsWith(QLatin1Char('-')) ? INT64_MIN : INT64_MAX};
}

QString Num(std::int64_t value) { return QString::number(value); }

// Pairs a label with its bare caption. The label is a pointer to member, so the table can be a
// compile-time constant shared by DesignTextsFit, which is given no window, and DefaultTotals,
// which applies it to this.
struct TotalCaption {
    QLabel* TMainForm::*Label;
    const char* Caption;
};

constexpr TotalCaption TotalCaptions[] = {
    {&TMainForm::ContLab, "Stocks Used:"},       {&TMainForm::LeftLab, "Parts Left:"},
    {&TMainForm::CritLab, "Criterion:"},         {&TMainForm::UtilLab, "Utilization,%:"},
    {&TMainForm::VolLab, "Used Length:"},        {&TMainForm::CostLab, "Used Cost:"},
    {&TMainForm::WstLab, "Total Waste:"},        {&TMainForm::LastNoLab, "Last Stock No:"},
    {&TMainForm::LastWstLab, "Last Stock Wst:"}, {&TMainForm::LayCutLab, "Layouts/Cuts:"},
    {&TMainForm::SawLab, "Saw gap:"},            {&TMainForm::EndLab, "End gap:"},
    {&TMainForm::ErrLab, "Error#"},
};

// Column headers and widths of the result tables; the stock and part
// tables have a header column 37 pixels wide and size columns of 39.
struct ColumnHead {
    const char* Text;
    int Width;
};
constexpr ColumnHead ResultHeads[] = {{"Stk#", 31}, {" Size", 42}, {"Waste", 42}, {"    Cutting Layouts", 1000}};
constexpr ColumnHead ArrBoxHeads[] = {{"#", 40}, {" Size", 40}, {"Stk#", 32}};
constexpr ColumnHead ArrCntHeads[] = {{"#", 32}, {" Size", 40}, {"Lay#", 32}, {"Parts", 34}, {"Waste", 42}};
constexpr std::span<const ColumnHead> ResultTableHeads[] = {ResultHeads, ArrBoxHeads, ArrCntHeads};
constexpr int HeaderColumnWidth = 37;
constexpr int SizeColumnWidth = 39;
constexpr int TotalLabelWidth = 140;

constexpr int DesignFontPixels = 13;
constexpr int SmallestFontPixels = 9;

// The design's texts at their widths: a five-digit size in a size column,
// every header in its column, and each total with a ten-digit value in its
// label.
bool DesignTextsFit(const QFont& font, const QStyle* style) {
    const QFontMetricsF metrics(font);
    // Digits can differ in width in a proportional font, so the widest one stands for the worst
    // five-digit size.
    QChar widestDigit = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d)
        if (metrics.horizontalAdvance(QLatin1Char(d)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(d);
    if (TStringGrid::CellWidthFor(font, style, QString(5, widestDigit)) > SizeColumnWidth) return false;
    for (const char* t : {"Type", "Kind", "Size", "Qty"})
        if (TStringGrid::HeaderWidthFor(font, style, QString::fromLatin1(t)) > HeaderColumnWidth) return false;
    for (std::span<const ColumnHead> heads : ResultTableHeads)
        for (const ColumnHead& h : heads)
            if (TStringGrid::HeaderWidthFor(font, style, QString::fromLatin1(h.Text)) > h.Width) return false;
    for (const TotalCaption& t : TotalCaptions) {
        // This label is placed 64 pixels wide, not TotalLabelWidth, so the test below does not
        // apply to it.
        if (t.Label == &TMainForm::ErrLab) continue;  // error numbers are short
        // The two spaces are the separator ShowResults puts before a value, and 2147483647 is the
        // largest 32-bit result.
        const QString text = QString::fromLatin1(t.Caption) + QStringLiteral("  2147483647");
        if (std::ceil(metrics.horizontalAdvance(text)) > TotalLabelWidth) return false;
    }
    return true;
}

// The window's font. The design's is 13 pixels high and narrow enough for
// a five-digit size in a 39-pixel column, which the usual sans-serifs of a
// Linux desktop are not (DejaVu Sans at 13 pixels needs 48). Liberation
// Sans Narrow (Debian's fonts-liberation) fits at the design's size. Where
// it is missing, the first of its stand-ins found, or else the system's
// sans-serif, is made smaller until the design's texts fit.
QFont DesignFont(const QStyle* style) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    for (const char* family :
         {"Liberation Sans Narrow", "Arial Narrow", "Nimbus Sans Narrow", "DejaVu Sans Condensed"}) {
        // Qt accepts the name of a missing family and substitutes another font, so presence is
        // checked before the name is set. If none is installed, the family stays Sans Serif.
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
            font.setFamily(QString::fromLatin1(family));
            break;
        }
    }
    // Sizes 13 down to 9 are tried. The size is set before the test, so when nothing fits the font
    // keeps 9 pixels.
    for (int pixels = DesignFontPixels; pixels >= SmallestFontPixels; --pixels) {
        font.setPixelSize(pixels);
        if (DesignTextsFit(font, style)) break;
    }
    return font;
}

}  // namespace

// The criterion and utilization are shown as thousandths: 87650 becomes 87.65 and 95000 becomes
// 95, since the g format drops trailing zeros. Dividing by 1000.0 keeps the fraction that an
// integer division would lose.
QString QuotientText(std::int32_t value) {
    // The default locale is the system's unless the program chose another.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value / 1000.0, 'g', 15);
}

TMainForm::TMainForm() : QWidget(nullptr) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(MainCaption));
    // The font comes before the controls because AddLabel sizes labels from their text, and child
    // widgets inherit the window's font. FormCreate comes last, since it fills tables that
    // CreateControls makes.
    setFont(DesignFont(style()));
    resize(DesignWidth, DesignHeight);
    setMinimumSize(716, 490);
    CreateControls();
    FormCreate();
}

TMainForm::~TMainForm() = default;

// ---- controls ----

void TMainForm::Place(QWidget* control, QRect design, int anchors) {
    // Only records the design position; nothing moves until PlaceAll runs. The control must be a
    // child of this window, as design coordinates are relative to it.
    placed_.push_back({control, design, anchors});
}

// Anchored edges keep their distance to the window's edges; a control
// anchored on both sides of an axis stretches along it.
void TMainForm::PlaceAll() {
    // Each pass starts from the stored design rectangles rather than the current ones, so repeated
    // resizing adds up no drift. With a window 50 pixels wider than the design, CntGrid grows from
    // 386 to 436, while a control anchored right but not left moves 50 to the right. A smaller
    // window gives negative differences.
    const int dx = width() - DesignWidth;
    const int dy = height() - DesignHeight;
    for (const Placed& p : placed_) {
        QRect r = p.Design;
        const bool left = p.Anchors & AnchorLeft;
        const bool right = p.Anchors & AnchorRight;
        const bool top = p.Anchors & AnchorTop;
        const bool bottom = p.Anchors & AnchorBottom;
        if (left && right)
            r.setWidth(r.width() + dx);
        else if (right)
            r.moveLeft(r.left() + dx);
        if (top && bottom)
            r.setHeight(r.height() + dy);
        else if (bottom)
            r.moveTop(r.top() + dy);
        p.Control->setGeometry(r);
    }
}

QLabel* TMainForm::AddLabel(const char* name, int left, int top, int width, const char* text,
                            Qt::GlobalColor colour, int anchors) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    // A width of 0 takes the width of the text. Labels that start empty and get their text later
    // need a fixed width, because Place records it once and later texts do not widen it.
    const int w = width > 0 ? width : label->sizeHint().width();
    Place(label, QRect(left, top, w, label->sizeHint().height()), anchors);
    return label;
}

QPushButton* TMainForm::AddButton(const char* name, QRect design, const char* caption, const char* hint) {
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    if (hint != nullptr) button->setToolTip(QString::fromLatin1(hint));
    // Enter presses the focused button, as in a dialog.
    button->setAutoDefault(true);
    Place(button, design, AnchorLeft | AnchorTop);
    return button;
}

// Makes the controls in tab order, since Qt follows the order of creation, and records their
// places; PlaceAll at the end positions them together. New controls belong before that call, or
// they stay unplaced until the next resize.
void TMainForm::CreateControls() {
    constexpr int topLeft = AnchorLeft | AnchorTop;
    constexpr int widthStretch = AnchorLeft | AnchorTop | AnchorRight;
    constexpr int bothStretch = AnchorLeft | AnchorTop | AnchorRight | AnchorBottom;
    constexpr int rightEdge = AnchorTop | AnchorRight | AnchorBottom;

    RunButton = AddButton("RunButton", {8, 8, 132, 25}, "Call  Proc", "Call DLL to solve this task");
    RunButton->setDefault(true);
    connect(RunButton, &QPushButton::clicked, this, &TMainForm::RunButtonClick);

    CntGrid = new TStringGrid(this, true, true);
    CntGrid->setObjectName(QStringLiteral("CntGrid"));
    CntGrid->setToolTip(QStringLiteral("Stock sizes and quantities"));
    Place(CntGrid, {146, 8, 386, 90}, widthStretch);
    BoxGrid = new TStringGrid(this, true, true);
    BoxGrid->setObjectName(QStringLiteral("BoxGrid"));
    BoxGrid->setToolTip(QStringLiteral("Part sizes and quantities"));
    Place(BoxGrid, {146, 103, 386, 88}, widthStretch);
    for (TStringGrid* g : {CntGrid, BoxGrid}) {
        // Provisional; FormCreate sets the final 15 and 25 columns. The three rows are the header,
        // SizeRow and QtyRow.
        g->SetColCount(3);
        g->SetRowCount(3);
        g->SetRowHeight(22);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    Label1 = AddLabel("Label1", 4, 50, 0, "STOCKS", Qt::darkBlue);
    StockTotEd = new QLineEdit(this);
    StockTotEd->setObjectName(QStringLiteral("StockTotEd"));
    StockTotEd->setToolTip(QStringLiteral("Stock item total number"));
    Place(StockTotEd, {60, 47, 38, 24}, topLeft);
    StockButton = AddButton("StockButton", {100, 48, 42, 22}, "reset", "Reset stock table");
    connect(StockButton, &QPushButton::clicked, this, &TMainForm::StockButtonClick);

    Label2 = AddLabel("Label2", 4, 107, 0, "PARTS", Qt::darkBlue);
    PartTotEd = new QLineEdit(this);
    PartTotEd->setObjectName(QStringLiteral("PartTotEd"));
    PartTotEd->setToolTip(QStringLiteral("Part item total number"));
    Place(PartTotEd, {54, 104, 44, 24}, topLeft);
    PartButton = AddButton("PartButton", {100, 105, 42, 22}, "reset", "Reset part table");
    connect(PartButton, &QPushButton::clicked, this, &TMainForm::PartButtonClick);

    ResultGrid = new TStringGrid(this, false, false);
    ResultGrid->setObjectName(QStringLiteral("ResultGrid"));
    ResultGrid->setToolTip(QStringLiteral("Used stock layouts"));
    ResultGrid->SetColCount(4);
    Place(ResultGrid, {146, 198, 386, 360}, bothStretch);
    ArrBoxGrid = new TStringGrid(this, true, false);
    ArrBoxGrid->setObjectName(QStringLiteral("ArrBoxGrid"));
    ArrBoxGrid->SetColCount(3);
    Place(ArrBoxGrid, {538, 30, 140, 530}, rightEdge);
    ArrCntGrid = new TStringGrid(this, true, false);
    ArrCntGrid->setObjectName(QStringLiteral("ArrCntGrid"));
    ArrCntGrid->SetColCount(5);
    Place(ArrCntGrid, {684, 30, 210, 530}, rightEdge);
    for (TStringGrid* g : {ArrBoxGrid, ArrCntGrid}) g->setToolTip(QStringLiteral("DLL return array arguments"));
    for (TStringGrid* g : {ResultGrid, ArrBoxGrid, ArrCntGrid}) {
        g->SetRowCount(2);
        g->SetRowHeight(18);
        // Click focus keeps the result tables out of the Tab order.
        g->setFocusPolicy(Qt::ClickFocus);
    }
    Label3 = AddLabel("Label3", 582, 8, 0, "Part arrays", Qt::darkBlue, AnchorTop | AnchorRight);
    Label4 = AddLabel("Label4", 750, 8, 0, "Stock arrays", Qt::darkBlue, AnchorTop | AnchorRight);

    ContLab = AddLabel("ContLab", 4, 73, TotalLabelWidth, "", Qt::black);
    LeftLab = AddLabel("LeftLab", 4, 130, TotalLabelWidth, "", Qt::black);
    CritLab = AddLabel("CritLab", 4, 164, TotalLabelWidth, "", Qt::black);
    UtilLab = AddLabel("UtilLab", 4, 184, TotalLabelWidth, "", Qt::black);
    VolLab = AddLabel("VolLab", 4, 204, TotalLabelWidth, "", Qt::black);
    CostLab = AddLabel("CostLab", 4, 224, TotalLabelWidth, "", Qt::black);
    WstLab = AddLabel("WstLab", 4, 244, TotalLabelWidth, "", Qt::black);
    LastNoLab = AddLabel("LastNoLab", 4, 264, TotalLabelWidth, "", Qt::black);
    LastWstLab = AddLabel("LastWstLab", 4, 284, TotalLabelWidth, "", Qt::black);
    LayCutLab = AddLabel("LayCutLab", 4, 304, TotalLabelWidth, "", Qt::black);
    SawLab = AddLabel("SawLab", 4, 324, TotalLabelWidth, "", Qt::darkGray);
    EndLab = AddLabel("EndLab", 4, 344, TotalLabelWidth, "", Qt::darkGray);
    for (QLabel* l : {ContLab, LeftLab, CritLab, UtilLab, VolLab, CostLab, WstLab})
        l->setToolTip(QStringLiteral("Without Last Stock"));
    ErrLab = AddLabel("ErrLab", 4, 481, 64, "", Qt::red, AnchorLeft | AnchorBottom);
    ErrLab->setToolTip(QStringLiteral("Error code returned"));

    ExamplLab = AddLabel("ExamplLab", 30, 372, 0, "Example", Qt::darkCyan);
    IniExEdit = new QLineEdit(QStringLiteral("0"), this);
    IniExEdit->setObjectName(QStringLiteral("IniExEdit"));
    Place(IniExEdit, {92, 368, 28, 24}, topLeft);
    IniExUpDown = new TUpDown(this, ExampleMin, ExampleMax);
    IniExUpDown->setObjectName(QStringLiteral("IniExUpDown"));
    IniExUpDown->SetAssociate(IniExEdit);
    Place(IniExUpDown, {120, 368, 20, 24}, topLeft);
    connect(IniExUpDown, &TUpDown::Click, this, &TMainForm::IniExUpDownClick);
    for (QLineEdit* e : {StockTotEd, PartTotEd, IniExEdit}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::ClickFocus);
    }

    // The three buttons share this window as parent, so Qt makes them exclusive: checking one
    // unchecks the others. The run relies on it when it tests RadioButtonSRS and RadioButtonB and
    // takes the grouped call otherwise.
    auto radio = [this](const char* name, int top, const char* text, Qt::GlobalColor colour) {
        auto* b = new QRadioButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QStringLiteral("Choose the DLL procedure"));
        QPalette pal = b->palette();
        pal.setColor(QPalette::WindowText, colour);
        b->setPalette(pal);
        Place(b, QRect(8, top, 132, 20), AnchorLeft | AnchorTop);
        return b;
    };
    RadioButtonB = radio("RadioButtonB", 406, "CqDPackB()", Qt::darkCyan);
    RadioButtonG = radio("RadioButtonG", 426, "CqDPackG()", Qt::darkCyan);
    RadioButtonSRS = radio("RadioButtonSRS", 446, "CqDScanG()", Qt::darkYellow);
    // Disabling blocks the user's click but not setChecked from code. Once the user has picked
    // another procedure, only the example control brings the scan back.
    RadioButtonSRS->setEnabled(false);  // checked only by the scan example
    RadioButtonG->setChecked(true);

    VerButton = AddButton("VerButton", {69, 478, 71, 22}, "DLL Ver?", "Get the DLL version");
    connect(VerButton, &QPushButton::clicked, this, &TMainForm::VerButtonClick);
    RunTextsButton = AddButton("RunTextsButton", {69, 506, 71, 22}, "RunTexts", nullptr);
    connect(RunTextsButton, &QPushButton::clicked, this, &TMainForm::RunTextsButtonClick);
    CloseBut = AddButton("CloseBut", {8, 534, 132, 25}, "Close", "Exit program (Esc)");
    connect(CloseBut, &QPushButton::clicked, this, &TMainForm::CloseButClick);

    PlaceAll();
}

// ---- creation, examples, small commands ----

void TMainForm::FormCreate() {
    // The final sizes must be set before GridHeaders, whose loops number columns and rows up to
    // the current count, and before the example writes into the columns.
    CntGrid->SetColCount(StockColumns);
    BoxGrid->SetColCount(PartColumns);
    for (TStringGrid* g : {ResultGrid, ArrBoxGrid, ArrCntGrid}) g->SetRowCount(ResultRows);
    GridHeaders();
    DefaultTotals(true, true);
    IniExUpDown->SetPosition(ExampleIndex);
    if (ExampleIndex < 0)
        RadioButtonSRS->setChecked(true);
    else
        RadioButtonG->setChecked(true);
    InputExample(ExampleIndex);
    RunButton->setText(QStringLiteral("Call  DLL"));
}

void TMainForm::DefaultCells(bool stocks, bool parts) {
    // A table that was not asked for becomes a null entry and is skipped. A reset table keeps one
    // group of size 1 and quantity 1, a complete input that ReadGroups accepts.
    for (TStringGrid* g : {stocks ? CntGrid : nullptr, parts ? BoxGrid : nullptr}) {
        if (g == nullptr) continue;
        g->ClearCells();
        g->SetCell(1, SizeRow, QStringLiteral("1"));
        g->SetCell(1, QtyRow, QStringLiteral("1"));
    }
}

// Writes over tables that DefaultCells has just reset, so columns an example does not name stay
// empty and end the reading there. An unknown number leaves the default single group.
void TMainForm::ExampleCells(int n) {
    // Columns beyond the table's last are dropped by SetCell.
    auto put = [](TStringGrid* g, int c, std::int64_t size, std::int64_t qty) {
        g->SetCell(c, SizeRow, Num(size));
        g->SetCell(c, QtyRow, Num(qty));
    };
    auto smallParts = [&] {
        // Gives sizes 103, 83, 63, 43 and 23 with quantities 3 to 7.
        for (int c = 1; c <= 5; ++c) put(BoxGrid, c, 123 - 20 * c, c + 2);
    };
    switch (n) {
    case -1: {
        smallParts();
        // Largest size, size step, smallest size of the scan.
        const char* sizes[] = {"600", "10", "300"};
        for (int c = 1; c <= 3; ++c) {
            CntGrid->SetCell(c, SizeRow, QString::fromLatin1(sizes[c - 1]));
            // RunButtonClick refuses a scan unless these three quantities are 0; the sizes above
            // them are bounds and a step, not stock.
            CntGrid->SetCell(c, QtyRow, QStringLiteral("0"));
        }
        break;
    }
    case 0:
        put(BoxGrid, 1, 162, 5);
        put(BoxGrid, 2, 94, 5);
        put(BoxGrid, 3, 48, 10);
        put(CntGrid, 1, 350, 10);
        break;
    case 1:
        smallParts();
        for (int c = 1; c <= 3; ++c) put(CntGrid, c, 435 - 50 * c, 5);
        break;
    case 2:
        for (int c = 1; c <= 5; ++c) put(BoxGrid, c, 1230 - 200 * c, c + 2);
        put(CntGrid, 1, 3850, 10);
        break;
    case 3:
        for (int c = 1; c <= 5; ++c) put(BoxGrid, c, 12300 - 2000 * c, c + 2);
        for (int c = 1; c <= 3; ++c) put(CntGrid, c, 43500 - 5000 * c, 5);
        break;
    case 4:
        for (int c = 1; c <= 5; ++c) put(BoxGrid, c, 12300 - 1000 * c, c + 2);
        for (int c = 1; c <= 3; ++c) put(CntGrid, c, 22000 - 2500 * c, 5);
        break;
    case 5:
        // Part quantities run from 4006 down to 3994 and each stock has 3333, far over the
        // capacity of 100 items. In the per-piece call UnGroupInput therefore fills all 100 places
        // from the first group of each table, parts of 103 and stocks of 385.
        for (int c = 1; c <= 5; ++c) put(BoxGrid, c, 123 - 20 * c, 4009 - 3 * c);
        for (int c = 1; c <= 3; ++c) put(CntGrid, c, 435 - 50 * c, 3333);
        // Must follow DefaultSettings, which sets 5; InputExample keeps that order. The 1 stays
        // until another example is loaded.
        CallVars.Intensity = 1;
        break;
    case 6:
        for (int c = 1; c <= 6; ++c) put(BoxGrid, c, 3300 - 500 * c, 600 * c + 1200);
        for (int c = 1; c <= 6; ++c) put(CntGrid, c, 10000 - 800 * c, 800);
        break;
    case 7:
        // The tables hold 24 and 14 of these columns, and a run reads 20 and 10. That leaves parts
        // 232 to 194 with quantities 11 to 30, 410 in all, and stocks 434 to 425 at ten each,
        // which is exactly 100 items.
        for (int c = 1; c <= 80; ++c) put(BoxGrid, c, 234 - 2 * c, c + 10);
        for (int c = 1; c <= 100; ++c) put(CntGrid, c, 435 - c, 10);
        break;
    default:
        break;
    }
}

void TMainForm::InputExample(int n) {
    // Settings go first because an example may change one afterwards; the cells are reset before
    // the example so that no column of the previous one survives.
    DefaultSettings();
    DefaultCells(true, true);
    ExampleCells(n);
}

void TMainForm::IniExUpDownClick() {
    const int position = IniExUpDown->Position();
    // Entering the scan example selects the scan; leaving it returns to the
    // grouped call; between other examples the user's choice stays.
    if (position < 0)
        RadioButtonSRS->setChecked(true);
    else if (ExampleIndex < 0)
        RadioButtonG->setChecked(true);
    // Stored after the tests above, which need the index of the example being left.
    ExampleIndex = static_cast<std::int16_t>(position);
    InputExample(ExampleIndex);
}

void TMainForm::StockButtonClick() {
    // Only the cells go back to a single group; the settings in CallVars stay as the last example
    // set them.
    DefaultCells(true, false);
    DefaultTotals(true, false);
}

void TMainForm::PartButtonClick() {
    DefaultCells(false, true);
    DefaultTotals(false, true);
}

void TMainForm::VerButtonClick() {
    // Events are handled during a run, while the wait window is drawn and while a message box is
    // open, so a click can arrive here then; this test keeps it from making a second library call.
    if (running_) return;
    Calls.DisplayVersion();
}

void TMainForm::RunTextsButtonClick() {
    if (running_) return;
    Calls.RunMessage("NewCaption", "NewOptRun", "NewEscAbort", "NewCritTime");
    Calls.RunMessageSRS("NewCaptionRS", "NewOptRunRS", "NewEscAbortRS", "NewCritTimeRS");
    ShowMessage(QStringLiteral("Run message caption/text modified"));
}

void TMainForm::CloseButClick() {
    if (running_) return;
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The library is still working on our arrays: the program ends only
    // after the run.
    if (running_)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

// Enter presses the call button and Esc the close button, unless a control
// in the window used the key itself (a cell editor, a focused button).
void TMainForm::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the number pad carries KeypadModifier, so that bit is masked out; with
    // Shift, Ctrl or Alt held, the key goes to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // click() goes through the button's signal, so the running_ test in RunButtonClick applies
        // to the key as well.
        RunButton->click();
        break;
    case Qt::Key_Escape:
        CloseBut->click();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    PlaceAll();
    QWidget::resizeEvent(event);
}

// Centred on the screen when first shown.
void TMainForm::showEvent(QShowEvent* event) {
    // A window can be shown more than once, for example after being hidden, and the flag keeps it
    // where the user has moved it since.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r = frameGeometry();
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void TMainForm::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, this);
    // Range messages quote text typed into a cell; plain text keeps Qt from reading any message as
    // markup.
    box.setTextFormat(Qt::PlainText);
    // Blocks the caller until the box is closed but still handles events, so a run that shows a
    // message stays marked as running meanwhile.
    box.exec();
}

// ---- call block ----

void TMainForm::DefaultSettings() {
    // Loaded with each example and not by a run, so a setting changed in between lasts until the
    // next example. CostOptim 0 makes ReadGroups store 0 for each stock cost.
    TCallVars& v = CallVars;
    v.ErrorMsgs = 2;  // errors in boxes, and the library's input dump before each call
    v.CostOptim = 0;
    v.IgnoreLast = 1;
    v.Intensity = 5;
    v.ReduceLays = 1;
    v.PrefShort = 0;
    v.DiffStocks = 0;
    v.DiffPieces = 0;
    v.MaxPieces = 0;
    v.StockBundle = 0;
    v.ReusLength = 0;
    v.ReusAbility = 0;
    v.GapItIt = 0;
    v.GapItEnd = 0;
    v.GapGripEnd = 0;
    v.OptimTime = 555;
    v.IterMult = 20;
    v.LayByMark = 0;
    v.RunMsgMode = 2;
    v.Reserved1 = 0;
    v.Reserved2 = 0;
    v.Reserved3 = 0;
    v.Reserved4 = 0;
}

void TMainForm::ClearCqDCallVarsDLL() {
    // Has to run before the tables are read, since it also empties the input arrays and counts.
    // CntGrid and BoxGrid hold the user's input and are not touched.
    ClearCallData(CallVars);
    ClearResultGrids();
}

// Copies columns from the left until the first unusable one and stores the count. With sizes 385,
// 335, empty, 285 it takes two groups and empties columns 3 and 4, so the table shows what was
// used. A value above its limit instead reports the cell and returns false, leaving this table as
// typed for correction.
bool TMainForm::ReadGroups(TStringGrid* grid, bool stocks, std::int64_t lowerBound) {
    TCallVars& v = CallVars;
    const int maxGroups = stocks ? CntGrMax : BoxGrMax;
    const QString table = stocks ? QStringLiteral("stock") : QStringLiteral("part");
    auto rangeError = [&](int col, const char* row, const QString& text, std::int64_t limit) {
        ShowMessage(QStringLiteral("Range error in the %1 table, column %2, %3 row: %4 exceeds the limit %5.")
                        .arg(table)
                        .arg(col)
                        .arg(QString::fromLatin1(row), text.trimmed())
                        .arg(limit));
    };
    int k = 0;
    // k counts the accepted columns and column k + 1 is the one being read; column 0 holds the row
    // names.
    while (k < grid->ColCount() - 1 && k < maxGroups) {
        const int col = k + 1;
        const QString sizeText = grid->Cell(col, SizeRow);
        const CellNumber size = ReadCell(sizeText);
        if (!size.IsNumber || size.Value < lowerBound) break;
        // The limit is tested on the 64-bit value, before the casts below narrow it. The INT64_MAX
        // that ReadCell gives for an overlong number is caught here instead of wrapping into some
        // other size.
        if (size.Value > SizeLimit) {
            rangeError(col, "Size", sizeText, SizeLimit);
            return false;
        }
        const QString qtyText = grid->Cell(col, QtyRow);
        const CellNumber qty = ReadCell(qtyText);
        if (!qty.IsNumber || qty.Value < lowerBound) break;
        if (qty.Value > QuantityLimit) {
            rangeError(col, "Qty", qtyText, QuantityLimit);
            return false;
        }
        // Advances only after size and quantity have both passed, so a valid size with an empty
        // quantity is not counted. Group g sits at index g, which leaves element 0 for the count.
        k = col;
        const auto g = static_cast<std::size_t>(k);
        if (stocks) {
            v.StockGrLth[g] = static_cast<std::int32_t>(size.Value);
            // The cost is the length times CostOptim: 0 with the default setting, the length
            // itself with 1.
            v.StockGrCst[g] = static_cast<std::int32_t>(size.Value * v.CostOptim);
            v.StockGrQty[g] = static_cast<std::int16_t>(qty.Value);
        } else {
            v.PartGrLth[g] = static_cast<std::int32_t>(size.Value);
            v.PartGrMrkID[g] = 0;
            v.PartGrQty[g] = static_cast<std::int16_t>(qty.Value);
        }
    }
    (stocks ? v.StockGroupCount : v.PartGroupCount) = k;
    // The column that ended the reading and all to its right are emptied.
    for (int c = k + 1; c < grid->ColCount(); ++c) {
        grid->SetCell(c, SizeRow, QString());
        grid->SetCell(c, QtyRow, QString());
    }
    return true;
}

// False when a cell exceeded its range; the message is shown then.
bool TMainForm::ReadGridGroups() {
    // The scan takes stock quantities of 0 (and a size step of any size).
    const std::int64_t stockBound = RadioButtonSRS->isChecked() ? 0 : 1;
    // The && stops at a stock error, so the parts are not read and a single message appears.
    return ReadGroups(CntGrid, true, stockBound) && ReadGroups(BoxGrid, false, 1);
}

// Expands groups into single items in group order: 5 of 385 and 5 of 335 become stocks 1 to 5 and
// 6 to 10. It runs in every mode, because the array tables show item lengths after a grouped call
// too.
bool TMainForm::UnGroupInput() {
    TCallVars& v = CallVars;
    int n = 0;
    for (int g = 1; g <= v.StockGroupCount && n < CntMax; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        // Both loops test the capacity, so items beyond 100 are left out and the element behind
        // the last item stays free for the check value.
        for (int q = 0; q < v.StockGrQty[gi] && n < CntMax; ++q) {
            ++n;
            v.StockLength[static_cast<std::size_t>(n)] = v.StockGrLth[gi];
            v.StockCost[static_cast<std::size_t>(n)] = v.StockGrCst[gi];
        }
    }
    v.StockCount = n;
    n = 0;
    for (int g = 1; g <= v.PartGroupCount && n < BoxMax; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        for (int q = 0; q < v.PartGrQty[gi] && n < BoxMax; ++q) {
            ++n;
            v.PartLength[static_cast<std::size_t>(n)] = v.PartGrLth[gi];
            v.PartMarkID[static_cast<std::size_t>(n)] = v.PartGrMrkID[gi];
        }
    }
    v.PartCount = n;
    return true;
}

// ---- the run ----

void TMainForm::RunButtonClick() {
    if (running_) return;  // the library takes one call at a time
    running_ = true;
    // The destructor clears the flag on every way out, including the early returns after a range
    // or result error.
    struct EndRun {
        bool& Flag;
        ~EndRun() { Flag = false; }
    } endRun{running_};

    TCallVars& v = CallVars;
    // ClearCallData leaves both flags alone, so they can be set before it. The result view reads
    // the mode from the block, not from the buttons.
    v.ScanMode = RadioButtonSRS->isChecked();
    v.PerPieceMode = RadioButtonB->isChecked();
    ClearCqDCallVarsDLL();
    DefaultTotals(true, true);
    if (!ReadGridGroups()) return;
    UnGroupInput();

    // Counts in element 0, transfer-check values behind the last element.
    if (!v.PerPieceMode) {
        // Three groups give element 0 = 3, data in 1 to 3 and the check value in 4. With the full
        // 10 stock groups the check value goes to index 11, the last element, which is why the
        // arrays hold two more than the capacity. The quantity arrays are 16 bits wide, so count
        // and check value are narrowed for them.
        const auto s = static_cast<std::size_t>(v.StockGroupCount);
        v.StockGrLth[0] = v.StockGrCst[0] = v.StockGroupCount;
        v.StockGrQty[0] = static_cast<std::int16_t>(v.StockGroupCount);
        v.StockGrLth[s + 1] = v.StockGrCst[s + 1] = StockTransferCheck;
        v.StockGrQty[s + 1] = static_cast<std::int16_t>(StockTransferCheck);
        const auto p = static_cast<std::size_t>(v.PartGroupCount);
        v.PartGrLth[0] = v.PartGrMrkID[0] = v.PartGroupCount;
        v.PartGrQty[0] = static_cast<std::int16_t>(v.PartGroupCount);
        v.PartGrLth[p + 1] = v.PartGrMrkID[p + 1] = PartTransferCheck;
        v.PartGrQty[p + 1] = static_cast<std::int16_t>(PartTransferCheck);
    } else {
        // The items use the same layout: 100 stocks put the check value at index 101. The group
        // arrays get neither count nor check value here, as CallPackB does not pass them.
        const auto s = static_cast<std::size_t>(v.StockCount);
        v.StockLength[0] = v.StockCost[0] = v.StockCount;
        v.StockLength[s + 1] = v.StockCost[s + 1] = StockTransferCheck;
        const auto p = static_cast<std::size_t>(v.PartCount);
        v.PartLength[0] = v.PartMarkID[0] = v.PartCount;
        v.PartLength[p + 1] = v.PartMarkID[p + 1] = PartTransferCheck;
    }
    // ClearCallData leaves this field alone, so without the reset an earlier error number could be
    // taken for this run's.
    v.ErrorNumb = 0;

    // The wait window names the library's capacities: parts and part
    // groups, then stocks and stock groups.
    if (WaitMsgForm != nullptr) {
        // The title is set back before it is extended; otherwise each run would append the
        // capacities again. With the present constants the added text is ":  100/20 : 100/10".
        WaitMsgForm->setWindowTitle(QStringLiteral("Quillfen"));
        QString caption = WaitMsgForm->windowTitle();
        caption += QStringLiteral(":  ");
        caption += Num(BoxMax);
        caption += QStringLiteral("/");
        caption += Num(BoxGrMax);
        caption += QStringLiteral(" : ");
        caption += Num(CntMax);
        caption += QStringLiteral("/");
        caption += Num(CntGrMax);
        WaitMsgForm->setWindowTitle(caption);
        WaitMsgForm->show();
        // Gives the wait window a chance to be drawn before the call occupies this thread.
        QCoreApplication::processEvents();
    }
    auto hideWait = [this] {
        if (WaitMsgForm != nullptr) WaitMsgForm->hide();
    };

    if (v.ScanMode) {
        // With three groups read, none of them negative, the sum is 0 only when all three
        // quantities are. The 16-bit values are added as int, so the sum cannot overflow.
        if (v.StockGrQty[1] + v.StockGrQty[2] + v.StockGrQty[3] != 0) {
            ShowMessage(QStringLiteral("Incorrect Qty input for CqDScanG() - SRS mode"));
            hideWait();
            return;
        }
        CallScanG(Calls, v);
        // The best candidate size and the stocks it needs, the last included.
        CntGrid->SetCell(5, SizeRow, Num(v.StockGrLth[1]));
        // One is added when the library names a last stock: 4 used plus the last shows 5. With
        // just the three scan columns filled, column 4 is empty, so the next run stops there and
        // empties column 5 instead of reading it as input.
        CntGrid->SetCell(5, QtyRow, Num(v.RetLastStockNo != 0 ? std::int64_t{v.RetStocksUsed} + 1 : v.RetStocksUsed));
    } else if (!v.PerPieceMode) {
        CallPackG(Calls, v);
    } else {
        CallPackB(Calls, v);
    }
    hideWait();

    // Zero and negative numbers count as success.
    if (v.ErrorNumb > 0) {
        // The result tables and totals were reset at the start of the run, so after an error they
        // stay without values.
        ShowMessage(QStringLiteral("DLL reports error ") + Num(v.ErrorNumb));
        return;
    }
    if (!CheckResults()) return;
    ShowResults();
}

// Counts and transfer checks of the returned arrays; false when the counts
// cannot be used.
bool TMainForm::CheckResults() {
    TCallVars& v = CallVars;
    if (!v.PerPieceMode) {
        // The library's item counts; outside the arrays they would make
        // every later index wrong.
        v.PartCount = v.PartStockNo[0];
        // From here on the returned counts replace those UnGroupInput stored, and the result view
        // loops up to them.
        v.StockCount = v.StockLayNo[0];
        if (v.PartCount < 0 || v.PartCount > BoxMax || v.StockCount < 0 || v.StockCount > CntMax) {
            ShowMessage(QStringLiteral("DLL returns error Part/Stock Number"));
            return false;
        }
    } else if (v.PartStockNo[0] != v.PartCount || v.StockLayNo[0] != v.StockCount) {
        // In per-piece mode the counts were sent with the call, so the returned ones have to match
        // them exactly.
        ShowMessage(QStringLiteral("DLL returns error Part/Stock Number"));
        return false;
    }

    // The check value sits one behind the last item; with 100 items that is index 101, still
    // inside the 102 elements.
    const auto p = static_cast<std::size_t>(v.PartCount) + 1;
    const auto s = static_cast<std::size_t>(v.StockCount) + 1;
    const auto code16 = static_cast<std::int16_t>(ReturnCode);
    const QString transferError = QStringLiteral("DLL transfer check ReturnCode error");
    // The per-piece call is not given the group number arrays, so these two are tested only after
    // the grouped call and the scan.
    if (!v.PerPieceMode && !(v.PartGrNo[p] == code16 && v.StockGrNo[s] == code16)) ShowMessage(transferError);
    // StockWaste has 32-bit elements and is compared with the full ReturnCode, the other arrays
    // with its 16-bit form.
    const bool intact = v.PartStockNo[p] == code16 && v.StockLayNo[s] == code16 && v.StockPatNo[s] == code16 &&
                        v.StockParts[s] == code16 && v.StockWaste[s] == ReturnCode;
    // A wrong check value gives a message but does not stop the display; only unusable counts
    // return false.
    if (!intact) ShowMessage(transferError);
    return true;
}

// ---- result view ----

void TMainForm::GridHeaders() {
    auto fixedTable = [](TStringGrid* g, const char* corner) {
        g->SetCell(0, 0, QString::fromLatin1(corner));
        g->SetCell(0, SizeRow, QStringLiteral("Size"));
        g->SetCell(0, QtyRow, QStringLiteral("Qty"));
        g->SetColWidth(0, HeaderColumnWidth);
        for (int c = 1; c < g->ColCount(); ++c) {
            g->SetCell(c, 0, Num(c));
            g->SetColWidth(c, SizeColumnWidth);
        }
    };
    fixedTable(CntGrid, "Type");
    fixedTable(BoxGrid, "Kind");

    // Texts and widths come from the same arrays that DesignTextsFit measures, so a header changed
    // there is covered by the font test.
    auto headers = [](TStringGrid* g, std::span<const ColumnHead> heads) {
        int c = 0;
        for (const ColumnHead& h : heads) g->SetCell(c++, 0, QString::fromLatin1(h.Text));
        c = 0;
        for (const ColumnHead& h : heads) g->SetColWidth(c++, h.Width);
    };
    headers(ResultGrid, ResultHeads);
    headers(ArrBoxGrid, ArrBoxHeads);
    headers(ArrCntGrid, ArrCntHeads);
    for (TStringGrid* g : {ArrBoxGrid, ArrCntGrid})
        for (int r = 1; r < g->RowCount(); ++r) g->SetCell(0, r, Num(r));
}

void TMainForm::ClearResultGrids() {
    // The row numbers of the array tables are headers and stay.
    for (TStringGrid* g : {ArrBoxGrid, ArrCntGrid, ResultGrid}) g->ClearCells();
}

void TMainForm::DefaultTotals(bool stocks, bool parts) {
    if (stocks) StockTotEd->setText(QStringLiteral("Sum"));
    if (parts) PartTotEd->setText(QStringLiteral("Sum"));
    // Does not depend on the arguments: each label in the table loses its value and keeps the bare
    // caption, even when one sum alone is reset.
    for (const TotalCaption& t : TotalCaptions) (this->*t.Label)->setText(QString::fromLatin1(t.Caption));
}

std::int64_t TMainForm::StockItemLength(int s) const {
    const TCallVars& v = CallVars;
    // A number outside the items gives 0 rather than a read past the array.
    if (s < 1 || s > CntMax) return 0;
    // The per-piece call returns no group numbers, so the length comes from the item array that
    // was sent.
    if (v.PerPieceMode) return v.StockLength[static_cast<std::size_t>(s)];
    // A group number outside the group arrays has no length.
    const int g = v.StockGrNo[static_cast<std::size_t>(s)];
    return (g >= 0 && g <= CntGrMax + 1) ? v.StockGrLth[static_cast<std::size_t>(g)] : 0;
}

std::int64_t TMainForm::PartItemLength(int j) const {
    const TCallVars& v = CallVars;
    if (j < 1 || j > BoxMax) return 0;
    if (v.PerPieceMode) return v.PartLength[static_cast<std::size_t>(j)];
    // Works like the stock lookup, with 0 to 21 as the valid indexes of PartGrLth.
    const int g = v.PartGrNo[static_cast<std::size_t>(j)];
    return (g >= 0 && g <= BoxGrMax + 1) ? v.PartGrLth[static_cast<std::size_t>(g)] : 0;
}

// One row per stock that holds parts; column 0 carries the stock number,
// since stocks without parts get no row.
void TMainForm::OpenLayouts() {
    const TCallVars& v = CallVars;
    const int lastRow = ResultGrid->RowCount() - 1;
    auto partOn = [&v](int j) { return static_cast<int>(v.PartStockNo[static_cast<std::size_t>(j)]); };
    int r = 0;
    int s = 0;
    // s runs on across the rows, and the inner loop skips stocks without parts. Parts on stocks 1,
    // 1 and 3 fill row 1 with stock 1 and row 2 with stock 3. When the remaining stocks hold
    // nothing, the search ends with found false and the row just begun stays blank.
    do {
        ++r;
        bool found = false;
        do {
            ++s;
            for (int j = 1; j <= v.PartCount && !found; ++j) found = partOn(j) == s;
        } while (!found && s < v.StockCount);
        if (found) {
            QString layout = QStringLiteral(" ");
            std::int64_t used = 0;
            for (int j = 1; j <= v.PartCount; ++j) {
                if (partOn(j) != s) continue;
                const std::int64_t length = PartItemLength(j);
                layout += Num(length) + QStringLiteral("   ");
                used += length;
            }
            const std::int64_t stockLength = StockItemLength(s);
            ResultGrid->SetCell(3, r, layout);
            ResultGrid->SetCell(0, r, Num(s));
            ResultGrid->SetCell(1, r, Num(stockLength));
            // This is the length minus the parts, with no saw or end gaps taken off, so it can
            // differ from the library's own waste in ArrCntGrid. A stock of 350 with two parts of
            // 162 shows 26.
            ResultGrid->SetCell(2, r, Num(stockLength - used));
        }
    } while (r < lastRow && s < v.StockCount);
    if (r >= lastRow && s < v.StockCount) ShowMessage(QStringLiteral("Not enough table rows to \ndisplay all result data"));
}

void TMainForm::ShowResults() {
    const TCallVars& v = CallVars;
    // A new plan starts in view, whatever the user scrolled to before.
    for (TStringGrid* g : {ResultGrid, ArrBoxGrid, ArrCntGrid}) {
        g->verticalScrollBar()->setValue(0);
        g->horizontalScrollBar()->setValue(0);
    }
    OpenLayouts();

    // The counts are at most 100 after CheckResults, which is the number of rows these tables
    // have. PartLength was filled by UnGroupInput, so the rows follow the order of the part
    // groups.
    for (int r = 1; r <= v.PartCount; ++r) ArrBoxGrid->SetCell(1, r, Num(v.PartLength[static_cast<std::size_t>(r)]));
    for (int r = 1; r <= v.PartCount; ++r) ArrBoxGrid->SetCell(2, r, Num(v.PartStockNo[static_cast<std::size_t>(r)]));
    for (int r = 1; r <= v.StockCount; ++r) {
        const auto i = static_cast<std::size_t>(r);
        // A scan runs with stock quantities of 0, so UnGroupInput made no stock items and
        // StockLength is all zero; the size comes from group 1, where the scan leaves its best
        // candidate.
        ArrCntGrid->SetCell(1, r, Num(v.ScanMode ? v.StockGrLth[1] : v.StockLength[i]));
        ArrCntGrid->SetCell(2, r, Num(v.StockLayNo[i]));
        ArrCntGrid->SetCell(3, r, Num(v.StockParts[i]));
        ArrCntGrid->SetCell(4, r, Num(v.StockWaste[i]));
    }

    // DesignTextsFit measures with the same two spaces, so a wider separator here has to be
    // entered there too.
    const QString sep = QStringLiteral("  ");
    StockTotEd->setText(Num(v.StockCount));
    PartTotEd->setText(Num(v.PartCount));
    ContLab->setText(QStringLiteral("Stocks Used:") + sep + Num(v.RetStocksUsed));
    // The subtraction is done in 64 bits, so it cannot overflow whatever the library returns; 20
    // parts with 17 used give 3.
    LeftLab->setText(QStringLiteral("Parts Left:") + sep + Num(std::int64_t{v.PartCount} - v.RetPartsUsed));
    CritLab->setText(QStringLiteral("Criterion:") + sep + QuotientText(v.RetCriterion));
    UtilLab->setText(QStringLiteral("Utilization,%:") + sep + QuotientText(v.RetUtilization));
    VolLab->setText(QStringLiteral("Used Length:") + sep + Num(v.RetUsedLength));
    CostLab->setText(QStringLiteral("Used Cost:") + sep + Num(v.RetUsedCost));
    WstLab->setText(QStringLiteral("Total Waste:") + sep + Num(v.RetTotalWaste));
    LastNoLab->setText(QStringLiteral("Last Stock No:") + sep + Num(v.RetLastStockNo));
    LastWstLab->setText(QStringLiteral("Last Stock Wst:") + sep + Num(v.RetLastWaste));
    LayCutLab->setText(QStringLiteral("Layouts/Cuts:") + sep + Num(v.RetLayouts) + QStringLiteral("/") +
                       Num(v.RetCuts));
    SawLab->setText(QStringLiteral("Saw gap:") + sep + Num(v.GapItIt));
    // The two gaps share one label. A grip end above 0 takes precedence; with both at their
    // default of 0 the label shows the end gap.
    if (v.GapGripEnd > 0)
        EndLab->setText(QStringLiteral("Grip End:") + sep + Num(v.GapGripEnd));
    else
        EndLab->setText(QStringLiteral("End gap:") + sep + Num(v.GapItEnd));
    // The run returns early on a positive number, so this shows 0 or a negative one.
    ErrLab->setText(QStringLiteral("Error#") + sep + Num(v.ErrorNumb));
}

}  // namespace harnix
