/*
 * Builds the window, keeps one cutting task in v_ and runs it through the library on request.
 * Command4Click drives the cycle: InitVariables rebuilds the task, the chosen length is put in,
 * CallLibrary lets the library write its results into v_, TransferChecks looks at the array ends,
 * and FillTexts and FillLists show the outcome. Because events can arrive while the library works,
 * calling_, closePending_ and ended_ decide what a click or a close may do at that time. The arrow
 * buttons change only the length that the next run uses.
 */
#include "Form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdio>

#include "transfer_check.h"

namespace tollam {

namespace {

// The window is laid out in twips, 15 to the pixel.
int Px(int twips) { return (twips + 7) / 15; }

// Each value is rounded to the nearest pixel on its own: 4493 twips become 300 pixels and 160
// become 11.
void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

QLabel* AddLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(Px(left), Px(top));
    // The label takes its size from its text in the current font, so the font must be settled
    // before this.
    label->adjustSize();
    return label;
}

QLineEdit* AddText(QWidget* parent, const char* name, const char* text, const char* tip, int left, int top) {
    auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setToolTip(QString::fromLatin1(tip));
    Place(edit, left, top, 735, 285);
    return edit;
}

QPushButton* AddButton(QWidget* parent, const char* name, const char* text, int left, int top, int width,
                       int height) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Enter clicks the button that has the focus, as on any dialog.
    button->setAutoDefault(true);
    Place(button, left, top, width, height);
    return button;
}

QRadioButton* AddOption(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* option = new QRadioButton(QString::fromLatin1(text), parent);
    option->setObjectName(QString::fromLatin1(name));
    Place(option, left, top, 1455, 195);
    // The indicator needs a little more than the designed height.
    option->resize(option->width(), std::max(option->height(), option->sizeHint().height()));
    return option;
}

// An item line: the leading number, seven blanks below 10 and five from 10
// on, so that the values line up for one- and two-digit numbers.
QString ItemLine(int lead, const QString& value) {
    return QString::number(lead) + QString(lead < 10 ? 7 : 5, QLatin1Char(' ')) + value;
}

// Up to 15 significant digits, no trailing zeros (750 / 1000 gives 0.75).
QString Decimal(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return QString::fromLatin1(buf);
}

}  // namespace

// Each widget gets this window as its parent, and Qt deletes it with the window; the member
// pointers own nothing. FormLoad comes last because it writes into the text fields and lists made
// here.
Form1::Form1(LibraryBinder binder, QWidget* parent) : QWidget(parent), binder_(std::move(binder)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Velto DLL Tester, ver. 5.x"));
    // A small font, like the 8-point dialog font the window was laid out
    // for, so that the texts fit the designed sizes.
    QFont small = font();
    small.setPixelSize(10);
    // Set before any child exists: children inherit it, and AddLabel measures its text as soon as
    // the label is made.
    setFont(small);
    setFixedSize(Px(8532), Px(5964));

    AddLabel(this, "Label1", "Part Number", 120, 150);
    NumberText = AddText(this, "NumberText", "Parts", "Available", 1200, 120);
    AddLabel(this, "Label5", "Parts Left", 120, 510);
    LeftText = AddText(this, "LeftText", "Used", "Except for the Last Stock", 1200, 480);
    AddLabel(this, "Label6", "Total Waste", 120, 870);
    WastText = AddText(this, "WastText", "Waste", "Except for the Last Stock", 1200, 840);
    AddLabel(this, "Label2", "Stock Number", 2280, 150);
    StocksText = AddText(this, "StocksText", "Stocks", "Available", 3480, 120);
    AddLabel(this, "Label3", "Stocks Used", 2280, 510);
    UsedText = AddText(this, "UsedText", "Used", "Except for the Last Stock", 3480, 480);
    AddLabel(this, "Label4", "Utilization, %", 2280, 870);
    UtilText = AddText(this, "UtilText", "Utiliz", "Except for the Last Stock", 3480, 840);
    AddLabel(this, "Label7", "Stock Length (1)", 4493, 160);
    LengthText = AddText(this, "LengthText", "Length", "For the first stock group", 5760, 120);

    Command2 = AddButton(this, "Command2", "<", 6480, 120, 260, 285);
    Command1 = AddButton(this, "Command1", ">", 6720, 120, 260, 285);
    Option1 = AddOption(this, "Option1", "CqDPackG5( )", 4680, 600);
    Option2 = AddOption(this, "Option2", "CqDPackB5( )", 4680, 900);
    // Radio buttons with the same parent exclude each other, so checking Option2 clears Option1
    // and Command4Click needs to read only Option1.
    Option1->setChecked(true);

    WaitLabel = new QLabel(QStringLiteral(" Wait please"), this);
    WaitLabel->setObjectName(QStringLiteral("WaitLabel"));
    WaitLabel->setWordWrap(true);
    Place(WaitLabel, 6240, 600, 735, 495);
    WaitLabel->hide();

    Command4 = AddButton(this, "Command4", "Call DLL", 7320, 120, 1095, 400);
    Command4->setDefault(true);
    Command5 = AddButton(this, "Command5", "Exit", 7320, 720, 1095, 400);

    // The columns start 1680 twips apart and are 1575 wide, which leaves 7 pixels between them.
    constexpr std::array<int, 5> listLefts{120, 1800, 3480, 5160, 6840};
    for (std::size_t i = 0; i < Lists.size(); ++i) {
        Lists[i] = new QListWidget(this);
        Lists[i]->setObjectName(QStringLiteral("List%1").arg(i + 1));
        Place(Lists[i], listLefts[i], 1320, 1575, 4464);
    }

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4Click);
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5Click);

    FormLoad();
}

// CurrentLength is still 0 when InitVariables carries it over here, so it is then taken from the
// first stock of the example, 350. The arrow buttons step from that value.
void Form1::FormLoad() {
    InitVariables();
    v_.CurrentLength = v_.StockLength[1];
    LengthText->setText(QString::number(v_.CurrentLength));
    FillTexts();
    FillLists(false);
}

// Rebuilds the whole task, so that nothing the library wrote in an earlier run, results or error
// number, reaches the next one. Only the call mode and the chosen length survive. The stock length
// is the example's 350 again afterwards; a caller that wants CurrentLength must put it in, as
// Command4Click does.
void Form1::InitVariables() {
    const std::int16_t callMode = v_.CallMode;
    const std::int32_t currentLength = v_.CurrentLength;
    // Sets StockCount and PartCount to 0 as well, which the counting loops below rely on.
    v_ = ModuleState{};
    v_.CallMode = callMode;
    v_.CurrentLength = currentLength;

    v_.ErrorMsgs = 1;  // errors in message boxes, no input dump
    v_.CostOptim = 0;
    v_.IgnoreLast = 1;
    v_.Intensity = 5;
    v_.ReduceLays = 0;
    v_.OptimTime = 555;
    v_.IterMult = 20;
    v_.LayByMark = 0;
    v_.RunMsgMode = 2;

    // The example: ten stocks of 350; parts 162 x 5, 94 x 5, 48 x 10.
    v_.StockGroupCount = 1;
    v_.StockGrLth[1] = 350;
    v_.StockGrCst[1] = 0;
    v_.StockGrQty[1] = 10;
    v_.PartGroupCount = 3;
    constexpr std::array<std::int32_t, 3> partLengths{162, 94, 48};
    constexpr std::array<std::int16_t, 3> partQuantities{5, 5, 10};
    for (int g = 1; g <= v_.PartGroupCount; ++g) {
        // The task arrays start at 1 because element 0 holds the count, while the constant tables
        // start at 0.
        v_.PartGrLth[g] = partLengths[static_cast<std::size_t>(g - 1)];
        v_.PartGrMrkID[g] = 0;
        v_.PartGrQty[g] = partQuantities[static_cast<std::size_t>(g - 1)];
    }

    // The same task one entry per piece, groups expanded in order.
    for (int g = 1; g <= v_.StockGroupCount; ++g)
        for (int q = 0; q < v_.StockGrQty[g]; ++q) {
            // Counting up first puts the first piece at index 1. The ten stocks fill 1 to 10; the
            // parts fill 1 to 5 with 162, 6 to 10 with 94 and 11 to 20 with 48. The loops do not
            // test for room, so a changed example must keep its totals within CntMax and BoxMax.
            ++v_.StockCount;
            v_.StockLength[v_.StockCount] = v_.StockGrLth[g];
            v_.StockCost[v_.StockCount] = v_.StockGrCst[g];
        }
    for (int g = 1; g <= v_.PartGroupCount; ++g)
        for (int q = 0; q < v_.PartGrQty[g]; ++q) {
            ++v_.PartCount;
            v_.PartLength[v_.PartCount] = v_.PartGrLth[g];
            v_.PartMarkID[v_.PartCount] = v_.PartGrMrkID[g];
        }

    // Counts in element 0, the transfer-check values behind the last entry.
    using cqcut_testers::PartTransferCheck;
    using cqcut_testers::StockTransferCheck;
    const int sg = v_.StockGroupCount;
    const int pg = v_.PartGroupCount;
    // With one stock group the array reads 1, 350, check value; with three part groups the check
    // value stands at index 4. The capacity + 2 elements leave room for both ends even when an
    // array is full.
    v_.StockGrLth[0] = sg;
    v_.StockGrCst[0] = sg;
    v_.StockGrQty[0] = static_cast<std::int16_t>(sg);
    v_.StockGrLth[sg + 1] = StockTransferCheck;
    v_.StockGrCst[sg + 1] = StockTransferCheck;
    // The int16 arrays hold only the low 16 bits of the check value.
    v_.StockGrQty[sg + 1] = static_cast<std::int16_t>(StockTransferCheck);
    v_.PartGrLth[0] = pg;
    v_.PartGrMrkID[0] = pg;
    v_.PartGrQty[0] = static_cast<std::int16_t>(pg);
    v_.PartGrLth[pg + 1] = PartTransferCheck;
    v_.PartGrMrkID[pg + 1] = PartTransferCheck;
    v_.PartGrQty[pg + 1] = static_cast<std::int16_t>(PartTransferCheck);
    v_.StockLength[0] = v_.StockCount;
    v_.StockCost[0] = v_.StockCount;
    // Index 11 for the ten stocks; the part arrays below end at index 21 in the same way.
    v_.StockLength[v_.StockCount + 1] = StockTransferCheck;
    v_.StockCost[v_.StockCount + 1] = StockTransferCheck;
    v_.PartLength[0] = v_.PartCount;
    v_.PartMarkID[0] = v_.PartCount;
    v_.PartLength[v_.PartCount + 1] = PartTransferCheck;
    v_.PartMarkID[v_.PartCount + 1] = PartTransferCheck;
}

// Works before a run too: the results are 0 after InitVariables, so the parts left equal all 20
// parts.
void Form1::FillTexts() {
    NumberText->setText(QString::number(v_.PartCount));
    StocksText->setText(QString::number(v_.StockCount));
    LeftText->setText(QString::number(v_.PartCount - v_.RetPartsUsed));
    UsedText->setText(QString::number(v_.RetStocksUsed));
    WastText->setText(QString::number(v_.RetTotalWaste));
    // Utilization arrives in thousandths; dividing by 1000.0 instead of 1000 keeps the fraction,
    // so 98765 reads 98.765.
    UtilText->setText(Decimal(v_.RetUtilization / 1000.0));
}

// Without show, only the part lengths are listed and the other four lists keep just their
// headings, since there are no results yet. With show, each part adds one row to every list, so a
// row read across the five lists describes one part and the stock it was cut from.
void Form1::FillLists(bool show) {
    static constexpr std::array<const char*, 5> headers{"i    PartLength(i)", "i    PartGrNo(i)", "i   PartStockNo(i)",
                                                        "k   Parts in Stock(k)", "k    Length - Waste"};
    static constexpr std::array<const char*, 5> secondLines{"", "", "       = k", "", ""};
    for (std::size_t l = 0; l < Lists.size(); ++l) {
        Lists[l]->clear();
        Lists[l]->addItem(QString::fromLatin1(headers[l]));
        // Every list gets a second heading line, blank in four of them, so that part 1 starts on
        // the same row everywhere.
        Lists[l]->addItem(QString::fromLatin1(secondLines[l]));
    }
    const QString lastStock = QStringLiteral(" - Last stock");
    for (int i = 1; i <= v_.PartCount; ++i) {
        Lists[0]->addItem(ItemLine(i, QString::number(v_.PartLength[i])));
        if (!show) continue;
        Lists[1]->addItem(ItemLine(i, QString::number(v_.PartGrNo[i])));
        const int k = v_.PartStockNo[i];
        // The test for 0 keeps an unplaced part from being marked as last stock when
        // RetLastStockNo is 0 too.
        const QString suffix = (k != 0 && k == v_.RetLastStockNo) ? lastStock : QString();
        Lists[2]->addItem(ItemLine(i, QString::number(k) + suffix));
        // A part on no stock shows 0 for the stock's values; so does a stock
        // number outside the task, which only a faulty library could return.
        const bool onStock = k >= 1 && k <= v_.StockCount;
        const int parts = onStock ? v_.StockParts[k] : 0;
        const int length = onStock ? v_.StockLength[k] : 0;
        const int waste = onStock ? v_.StockWaste[k] : 0;
        // Keyed by stock, not by part: a stock that holds three parts appears on three rows with
        // the same values.
        Lists[3]->addItem(ItemLine(k, QString::number(parts) + suffix));
        // Shown as an unevaluated difference: length 350 with waste 26 reads "350   - 26".
        Lists[4]->addItem(ItemLine(k, QString::number(length) + QStringLiteral("   - ") + QString::number(waste)));
    }
}

// Stops at LengthMax: 490 goes to 500 and a further click stays there. The task in v_ is not
// touched until the next Command4Click copies the length in.
void Form1::Command1Click() {
    v_.CurrentLength = std::min(v_.CurrentLength + LengthStep, LengthMax);
    LengthText->setText(QString::number(v_.CurrentLength));
}

// The mirror of Command1Click, stopping at LengthMin: 210 goes to 200 and stays there.
void Form1::Command2Click() {
    v_.CurrentLength = std::max(v_.CurrentLength - LengthStep, LengthMin);
    LengthText->setText(QString::number(v_.CurrentLength));
}

void Form1::Command4Click() {
    // The library keeps the message queue running while it works; a second
    // click then must not start a call inside the running one.
    if (calling_ || ended_) return;

    // Must come before InitVariables, which carries the mode over the reset.
    v_.CallMode = Option1->isChecked() ? 0 : 1;
    InitVariables();
    // The length goes into both forms of the task, because CallLibrary passes either the groups or
    // the single pieces, and FillLists reads StockLength in both modes. The loop covers items 1 to
    // 10 and leaves the count in element 0 and the check value at 11 alone.
    v_.StockGrLth[1] = v_.CurrentLength;
    for (int i = 1; i <= v_.StockGrQty[1]; ++i) v_.StockLength[i] = v_.CurrentLength;
    // Clears the results of the last run from the window before the wait begins.
    FillTexts();
    FillLists(false);

    WaitLabel->show();
    // Paints at once; a plain update would wait for the event loop, which this function is holding
    // up.
    repaint();
    // Set only around the call, since closeEvent holds back a close for as long as it is true.
    calling_ = true;
    const bool bound = CallLibrary();
    calling_ = false;
    WaitLabel->hide();

    if (!bound) {
        // Set before the message box, which runs an event loop of its own. From here on
        // Command4Click returns at once, and the program exits after the box is dismissed.
        ended_ = true;
        Message(QString::fromStdString(binder_.Error()));
        QCoreApplication::exit(ExitLibraryMissing);
        return;
    }
    // Carries out the close that closeEvent put off. calling_ is false by now, so this one goes
    // through, and no results or errors are shown in a window that is going away.
    if (closePending_) {
        close();
        return;
    }
    // On an error the window keeps the cleared texts and the part lengths set before the call.
    if (v_.ErrorNumb != 0) {
        Message(QStringLiteral("DLL reports Error: %1").arg(v_.ErrorNumb));
        return;
    }
    // A failed check is reported but does not stop the results from being shown.
    TransferChecks();
    // Linux keeps no failure code of the last call (errno is not cleared by
    // calls that succeed), so there is no last-error report to make here.
    FillTexts();
    FillLists(true);
}

// Goes through closeEvent, so Exit during a call is put off just like closing the window.
void Form1::Command5Click() { close(); }

// Mode 0 passes the group arrays and gets StockGrNo and PartGrNo back. Mode 1 passes the single
// pieces and has no group results, so those arrays stay 0 and the second list shows 0 for each
// part. The arguments are matched by position alone and long runs of them share one type, so the
// compiler would not notice two that were swapped.
bool Form1::CallLibrary() {
    ModuleState& v = v_;
    if (v.CallMode == 0) {
        PackG5Fn pack = binder_.PackG5();
        // Returning before the call leaves v_ as it was; the reason is in binder_.Error().
        if (pack == nullptr) return false;
        pack(&v.ErrorNumb, &v.ErrorMsgs, v.CostOptim, v.IgnoreLast, v.Intensity, v.ReduceLays, v.PrefShort,
             v.DiffStocks, v.DiffPieces, v.MaxPieces, v.StockBundle, v.ReusLength, v.ReusAbility, v.GapItIt,
             v.GapItEnd, v.GapGripEnd, v.OptimTime, v.IterMult, v.LayByMark, v.RunMsgMode, v.Reserved1,
             v.Reserved2, v.Reserved3, v.Reserved4, v.StockGrLth.data(), v.StockGrCst.data(), v.StockGrQty.data(),
             v.PartGrLth.data(), v.PartGrMrkID.data(), v.PartGrQty.data(), &v.RetCriterion, &v.RetUtilization,
             &v.RetStocksUsed, &v.RetPartsUsed, &v.RetUsedLength, &v.RetTotalWaste, &v.RetUsedCost,
             &v.RetLastStockNo, &v.RetLastParts, &v.RetLastLength, &v.RetLastWaste, &v.RetLastCost,
             &v.RetPatterns, &v.RetLayouts, &v.RetCuts, &v.RetSpare1, &v.RetSpare2, &v.RetSpare3,
             v.StockGrNo.data(), v.PartGrNo.data(), v.PartStockNo.data(), v.StockLayNo.data(), v.StockPatNo.data(),
             v.StockParts.data(), v.StockWaste.data());
    } else {
        PackB5Fn pack = binder_.PackB5();
        if (pack == nullptr) return false;
        pack(&v.ErrorNumb, &v.ErrorMsgs, v.CostOptim, v.IgnoreLast, v.Intensity, v.ReduceLays, v.PrefShort,
             v.DiffStocks, v.DiffPieces, v.MaxPieces, v.StockBundle, v.ReusLength, v.ReusAbility, v.GapItIt,
             v.GapItEnd, v.GapGripEnd, v.OptimTime, v.IterMult, v.LayByMark, v.RunMsgMode, v.Reserved1,
             v.Reserved2, v.Reserved3, v.Reserved4, v.StockLength.data(), v.StockCost.data(), v.PartLength.data(),
             v.PartMarkID.data(), &v.RetCriterion, &v.RetUtilization, &v.RetStocksUsed, &v.RetPartsUsed,
             &v.RetUsedLength, &v.RetTotalWaste, &v.RetUsedCost, &v.RetLastStockNo, &v.RetLastParts,
             &v.RetLastLength, &v.RetLastWaste, &v.RetLastCost, &v.RetPatterns, &v.RetLayouts, &v.RetCuts,
             &v.RetSpare1, &v.RetSpare2, &v.RetSpare3, v.PartStockNo.data(), v.StockLayNo.data(),
             v.StockPatNo.data(), v.StockParts.data(), v.StockWaste.data());
    }
    return true;
}

void Form1::TransferChecks() {
    // Behind the last item of every result array the library puts the sum
    // of the two transfer-check values: 16 bits wide in the int16 arrays.
    // The program's own counts frame the arrays, also after a grouped call.
    const auto code16 = static_cast<std::int16_t>(cqcut_testers::ReturnCode);
    // For the example these are index 21 behind the parts and index 11 behind the stocks.
    const int p = v_.PartCount + 1;
    const int s = v_.StockCount + 1;
    if (v_.PartStockNo[p] != code16) Message(QStringLiteral("Error DLL transfer check /PartStockNo"));
    if (v_.StockLayNo[s] != code16) Message(QStringLiteral("Error DLL transfer check /StockLayNo"));
    if (v_.StockPatNo[s] != code16) Message(QStringLiteral("Error DLL transfer check /StockPatNo"));
    if (v_.StockParts[s] != code16) Message(QStringLiteral("Error DLL transfer check /StockParts"));
    // StockWaste holds 32-bit values, so it is compared with the full code, not the narrowed one.
    if (v_.StockWaste[s] != cqcut_testers::ReturnCode) Message(QStringLiteral("Error DLL transfer check StockWaste"));
    // The per-piece call never receives these two arrays, so their ends hold no code to check
    // then.
    if (v_.CallMode == 0) {
        if (v_.StockGrNo[s] != code16) Message(QStringLiteral("Error DLL transfer check StockGrNo"));
        if (v_.PartGrNo[p] != code16) Message(QStringLiteral("Error DLL transfer check PartGrNo"));
    }
}

// Blocks until the user dismisses the box.
void Form1::Message(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(ProgramTitle), text, QMessageBox::Ok, this);
    // Without this Qt may take text that looks like markup, such as a loader message with angle
    // brackets, for rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Qt gives default buttons their Enter key only inside a QDialog, and this is a plain QWidget, so
// both keys are mapped here. The event arrives only when the focused child leaves it unhandled; a
// focused button takes Enter for itself.
void Form1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Command4->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Command5->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form1::closeEvent(QCloseEvent* event) {
    // Closing during a call waits for the library to return: its progress
    // window and its state must not outlive the program's window.
    if (calling_) {
        // Remembered for Command4Click, which closes the window once the library has returned.
        closePending_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

}  // namespace tollam
