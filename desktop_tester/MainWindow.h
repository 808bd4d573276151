// The main window of harnix: the stock and part tables, the choice of the
// library call, the run with its checks, the result view (layouts, result
// arrays, totals), the built-in examples and the small commands.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "CallVars.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace harnix {

class TStringGrid;
class TUpDown;
class TWaitMsgForm;

inline constexpr const char* ApplicationTitle = "1D Stock Cutting DLL Tester";
inline constexpr const char* MainCaption = "Quillfen - 1D Stock Cutting DLL Tester,  ver. 5.x";

// Examples -1..10; a negative one selects the stock-range scan.
inline constexpr int ExampleMin = -1;
inline constexpr int ExampleMax = 10;

// Largest quantity a table cell may hold (16-bit quantity arrays) and
// largest size (32-bit length arrays).
inline constexpr std::int64_t QuantityLimit = INT16_MAX;
inline constexpr std::int64_t SizeLimit = INT32_MAX;

// A quotient of a result value by 1000 as shown: the shortest form with up
// to 15 significant digits and the locale's decimal separator.
QString QuotientText(std::int32_t value);

class TMainForm : public QWidget {
    Q_OBJECT

public:
    static constexpr int DesignWidth = 898;
    static constexpr int DesignHeight = 566;

    TMainForm();
    ~TMainForm() override;

    // Controls.
    QPushButton* RunButton = nullptr;
    TStringGrid* CntGrid = nullptr;
    TStringGrid* BoxGrid = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* StockTotEd = nullptr;
    QPushButton* StockButton = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* PartTotEd = nullptr;
    QPushButton* PartButton = nullptr;
    TStringGrid* ResultGrid = nullptr;
    TStringGrid* ArrBoxGrid = nullptr;
    TStringGrid* ArrCntGrid = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* ContLab = nullptr;
    QLabel* LeftLab = nullptr;
    QLabel* CritLab = nullptr;
    QLabel* UtilLab = nullptr;
    QLabel* VolLab = nullptr;
    QLabel* CostLab = nullptr;
    QLabel* WstLab = nullptr;
    QLabel* LastNoLab = nullptr;
    QLabel* LastWstLab = nullptr;
    QLabel* LayCutLab = nullptr;
    QLabel* SawLab = nullptr;
    QLabel* EndLab = nullptr;
    QLabel* ErrLab = nullptr;
    QLabel* ExamplLab = nullptr;
    QLineEdit* IniExEdit = nullptr;
    TUpDown* IniExUpDown = nullptr;
    QRadioButton* RadioButtonB = nullptr;
    QRadioButton* RadioButtonG = nullptr;
    QRadioButton* RadioButtonSRS = nullptr;
    QPushButton* VerButton = nullptr;
    QPushButton* RunTextsButton = nullptr;
    QPushButton* CloseBut = nullptr;

    // The wait window; the program creates it after the main window.
    TWaitMsgForm* WaitMsgForm = nullptr;

    // Every argument of the library calls, for the program's lifetime.
    TCallVars CallVars;
    TLibraryCalls Calls;

    // The example shown; negative selects the scan.
    std::int16_t ExampleIndex = 0;

    // A run is in progress. The library's progress window and the message
    // boxes keep this window live meanwhile; commands that would call the
    // library again or end the program are ignored until the run is over.
    bool Running() const { return running_; }

    void ClearCqDCallVarsDLL();
    void DefaultSettings();
    bool ReadGridGroups();
    bool UnGroupInput();
    void GridHeaders();
    void ClearResultGrids();
    void DefaultTotals(bool stocks, bool parts);
    void OpenLayouts();
    void DefaultCells(bool stocks, bool parts);
    void ExampleCells(int n);
    void InputExample(int n);

public slots:
    void RunButtonClick();
    void IniExUpDownClick();
    void StockButtonClick();
    void PartButtonClick();
    void VerButtonClick();
    void RunTextsButtonClick();
    void CloseButClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };
    struct Placed {
        QWidget* Control;
        QRect Design;
        int Anchors;
    };

    void FormCreate();
    void CreateControls();
    QLabel* AddLabel(const char* name, int left, int top, int width, const char* text, Qt::GlobalColor colour,
                     int anchors = AnchorLeft | AnchorTop);
    QPushButton* AddButton(const char* name, QRect design, const char* caption, const char* hint);
    void Place(QWidget* control, QRect design, int anchors);
    void PlaceAll();

    // Reads one table into its group arrays; false after a range error.
    bool ReadGroups(TStringGrid* grid, bool stocks, std::int64_t lowerBound);
    bool CheckResults();
    void ShowResults();
    void ShowMessage(const QString& text);
    // Length of a stock and of a part item in the layout view.
    std::int64_t StockItemLength(int s) const;
    std::int64_t PartItemLength(int j) const;

    std::vector<Placed> placed_;
    bool running_ = false;
    bool centred_ = false;
};

}  // namespace harnix
