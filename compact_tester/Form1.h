// The single window of the compact test program: one fixed example task
// (ten stocks of one length, twenty parts of three lengths), solved by the
// grouped or the per-piece pack call, checked for the transfer-check value
// and listed in five list boxes and six text fields.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "LibraryBinder.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tollam {

// Array capacities of the library: stock groups, part groups, stock items,
// part items. Every array runs from element 0 (the count) to capacity + 1.
inline constexpr int CntGrMax = 10;
inline constexpr int BoxGrMax = 20;
inline constexpr int CntMax = 100;
inline constexpr int BoxMax = 100;

// Shortest and longest stock of the arrow buttons, and their step.
inline constexpr std::int32_t LengthMin = 200;
inline constexpr std::int32_t LengthMax = 500;
inline constexpr std::int32_t LengthStep = 10;

// Exit status when the library or one of its calls cannot be found.
inline constexpr int ExitLibraryMissing = 1;

// Title of every message box.
inline constexpr const char* ProgramTitle = "tollam";

// Everything the window keeps for its lifetime; the library reads and
// writes the arrays in place.
struct ModuleState {
    std::int16_t CallMode = 0;  // 0 grouped call, 1 per-piece call
    std::int32_t CurrentLength = 0;
    std::int32_t StockCount = 0, PartCount = 0;
    std::int32_t StockGroupCount = 0, PartGroupCount = 0;

    std::int32_t ErrorNumb = 0;
    std::int32_t ErrorMsgs = 0;
    std::int32_t CostOptim = 0, IgnoreLast = 0, Intensity = 0, ReduceLays = 0, PrefShort = 0, DiffStocks = 0,
                 DiffPieces = 0, MaxPieces = 0, StockBundle = 0, ReusLength = 0, ReusAbility = 0, GapItIt = 0,
                 GapItEnd = 0, GapGripEnd = 0, OptimTime = 0, IterMult = 0, LayByMark = 0, RunMsgMode = 0;
    std::int32_t Reserved1 = 0, Reserved2 = 0, Reserved3 = 0, Reserved4 = 0;
    std::int32_t RetCriterion = 0, RetUtilization = 0, RetStocksUsed = 0, RetPartsUsed = 0, RetUsedLength = 0,
                 RetTotalWaste = 0, RetUsedCost = 0, RetLastStockNo = 0, RetLastParts = 0, RetLastLength = 0,
                 RetLastWaste = 0, RetLastCost = 0, RetPatterns = 0, RetLayouts = 0, RetCuts = 0, RetSpare1 = 0,
                 RetSpare2 = 0, RetSpare3 = 0;

    std::array<std::int32_t, CntGrMax + 2> StockGrLth{}, StockGrCst{};
    std::array<std::int16_t, CntGrMax + 2> StockGrQty{};
    std::array<std::int32_t, BoxGrMax + 2> PartGrLth{}, PartGrMrkID{};
    std::array<std::int16_t, BoxGrMax + 2> PartGrQty{};
    std::array<std::int32_t, CntMax + 2> StockLength{}, StockCost{};
    std::array<std::int32_t, BoxMax + 2> PartLength{}, PartMarkID{};
    std::array<std::int16_t, CntMax + 2> StockGrNo{};
    std::array<std::int16_t, BoxMax + 2> PartGrNo{}, PartStockNo{};
    std::array<std::int16_t, CntMax + 2> StockLayNo{}, StockPatNo{}, StockParts{};
    std::array<std::int32_t, CntMax + 2> StockWaste{};
};

class Form1 : public QWidget {
    Q_OBJECT

public:
    explicit Form1(LibraryBinder binder = LibraryBinder(), QWidget* parent = nullptr);

protected:
    // Enter runs the call (Command4 is the default button), Esc closes the
    // window (Command5 is the cancel button).
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void Command1Click();
    void Command2Click();
    void Command4Click();
    void Command5Click();

private:
    void FormLoad();
    void InitVariables();
    void FillTexts();
    void FillLists(bool show);
    // One call of the chosen export; false when it cannot be bound.
    bool CallLibrary();
    void TransferChecks();
    void Message(const QString& text);

    LibraryBinder binder_;
    ModuleState v_;
    bool calling_ = false;       // a library call is under way
    bool closePending_ = false;  // the window was closed during the call
    bool ended_ = false;         // the library is missing; the program is ending

    QLineEdit* NumberText = nullptr;
    QLineEdit* LeftText = nullptr;
    QLineEdit* WastText = nullptr;
    QLineEdit* StocksText = nullptr;
    QLineEdit* UsedText = nullptr;
    QLineEdit* UtilText = nullptr;
    QLineEdit* LengthText = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QLabel* WaitLabel = nullptr;
    std::array<QListWidget*, 5> Lists{};
};

}  // namespace tollam
