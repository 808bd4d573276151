// Common frame of the two progress windows: a small dialog-bordered form
// with two progress bars and the run, Esc, criterion and time labels. The
// controls keep their design places; anchored controls follow the right
// edge when the form is resized, and self-sizing labels fit their text.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QWidget>
#include <vector>

class QKeyEvent;
class QResizeEvent;

namespace cqcut {

// Font colours as 0x00BBGGRR values, so that fading can count in steps.
inline constexpr int ColourBlue = 0xFF0000;
inline constexpr int ColourGray = 0x808080;
inline constexpr int ColourNavy = 0x800000;

class TWaitFormBase : public QWidget {
    Q_OBJECT

public:
    // Design client area.
    static constexpr int DesignWidth = 272;
    static constexpr int DesignHeight = 106;

    enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

    QLabel* ProgLab = nullptr;
    QLabel* WaitLab = nullptr;
    QProgressBar* MultiProgBar = nullptr;
    QProgressBar* PackProgBar = nullptr;
    QLabel* TimeLab = nullptr;  // pack window only
    QLabel* CritTimeLab = nullptr;
    QLabel* CritTopLab = nullptr;
    QLabel* TimeTopLab = nullptr;

    // The window's key handler; 27 is Esc.
    virtual void FormKeyPress(char key) = 0;

    // Sets a label's text; a self-sizing label then fits its width to the
    // text, keeping its left edge (right edge when right-aligned).
    void SetLabelText(QLabel* label, const QString& text);

    // Bar position; values outside 0..100 are clipped.
    static void SetPosition(QProgressBar* bar, int position);

    static int FontColour(const QLabel* label);
    static void SetFontColour(QLabel* label, int colour);

protected:
    TWaitFormBase(const char* name, int left, int top, bool withTimeLab, int packBarWidth);

    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        QWidget* Control;
        QRect Design;  // in design client coordinates
        int Anchors;
        bool AutoSize;
    };
    std::vector<Placed> placed_;

    QLabel* AddLabel(const char* name, QRect design, const char* text, int colour, bool rightAligned, int anchors,
                     bool autoSize);
    QProgressBar* AddBar(const char* name, QRect design, int anchors);
    void Place(const Placed& p);
};

}  // namespace cqcut
