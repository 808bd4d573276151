/*
 * Builds the frame shared by the progress windows and keeps its controls in place. AddLabel and
 * AddBar record each control with its design rectangle and anchors in placed_; Place turns such a
 * record into real geometry, both when a control is added or its text changes and again for the
 * whole list on a resize. Key presses are reduced to a single character and handed to
 * FormKeyPress, which the derived window supplies.
 */
#include "progress/WaitFormBase.h"

#include <QFont>
#include <QKeyEvent>
#include <QPalette>
#include <QResizeEvent>
#include <algorithm>

namespace cqcut {

namespace {

// Red sits in the lowest byte, so 0x800000 gives red 0, green 0, blue 128, which is navy.
QColor ToQColor(int colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

}  // namespace

TWaitFormBase::TWaitFormBase(const char* name, int left, int top, bool withTimeLab, int packBarWidth)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(QStringLiteral("Velto Optimizer "));
    // The design font is a 13-pixel sans-serif; the system's default
    // sans-serif stands in for it.
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    // Set before any label is added, because labels inherit this font and self-sizing measures the
    // text with it.
    setFont(font);
    setCursor(Qt::WaitCursor);
    // The form itself must be able to take the focus, or keyPressEvent would not see Esc.
    setFocusPolicy(Qt::StrongFocus);
    // Dialog border: the user cannot resize the form.
    setFixedSize(DesignWidth, DesignHeight);
    move(left, top);

    constexpr int topLeft = AnchorLeft | AnchorTop;
    constexpr int topRight = AnchorTop | AnchorRight;
    constexpr int leftTopRight = AnchorLeft | AnchorTop | AnchorRight;
    ProgLab = AddLabel("ProgLab", {16, 8, 98, 16}, "Optimizer Run...  ", ColourBlue, false, topLeft, true);
    WaitLab = AddLabel("WaitLab", {186, 8, 71, 16}, "Esc to abort", ColourBlue, true, topRight, true);
    MultiProgBar = AddBar("MultiProgBar", {16, 32, 243, 20}, leftTopRight);
    PackProgBar = AddBar("PackProgBar", {16, 65, packBarWidth, 6}, leftTopRight);
    // Without the time label TimeLab stays null, so code serving both windows must test it before
    // use.
    if (withTimeLab) {
        TimeLab = AddLabel("TimeLab", {176, 60, 82, 16}, "       Time", ColourBlue, true, topLeft, false);
        TimeLab->setToolTip(QStringLiteral("Clear packing time"));
    }
    CritTimeLab = AddLabel("CritTimeLab", {16, 80, 93, 16}, "Criterion / Time:", ColourGray, false, topLeft, true);
    CritTopLab = AddLabel("CritTopLab", {134, 80, 44, 16}, "CritTop", ColourNavy, false, topRight, true);
    TimeTopLab = AddLabel("TimeTopLab", {230, 80, 28, 16}, "Ttop", ColourNavy, true, topRight, true);
}

QLabel* TWaitFormBase::AddLabel(const char* name, QRect design, const char* text, int colour, bool rightAligned,
                                int anchors, bool autoSize) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    SetFontColour(label, colour);
    // Recorded before the text is set, since SetLabelText looks the label up in placed_ to size
    // and place it.
    placed_.push_back({label, design, anchors, autoSize});
    SetLabelText(label, QString::fromLatin1(text));
    return label;
}

QProgressBar* TWaitFormBase::AddBar(const char* name, QRect design, int anchors) {
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    placed_.push_back({bar, design, anchors, false});
    Place(placed_.back());
    return bar;
}

void TWaitFormBase::SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    for (Placed& p : placed_) {
        if (p.Control != label) continue;
        if (p.AutoSize) {
            const int width = label->fontMetrics().horizontalAdvance(text);
            // Moves the left edge so that the right one stays put: left 186, width 71 and a text
            // 60 wide give left 197, still ending at 257.
            if (label->alignment() & Qt::AlignRight) p.Design.setLeft(p.Design.left() + p.Design.width() - width);
            p.Design.setWidth(width);
        }
        Place(p);
    }
}

// Anchored edges keep their distance to the form's edges.
void TWaitFormBase::Place(const Placed& p) {
    // Both differences are 0 at the design size. At a width of 300, dx is 28: a bar anchored left
    // and right grows from 243 to 271, while a label anchored right moves from 186 to 214.
    const int dx = width() - DesignWidth;
    const int dy = height() - DesignHeight;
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

void TWaitFormBase::resizeEvent(QResizeEvent* event) {
    for (const Placed& p : placed_) Place(p);
    QWidget::resizeEvent(event);
}

// Esc is recognised by its key code; other keys count only if they yield one ASCII character. The
// event is accepted either way, so it does not travel on.
void TWaitFormBase::keyPressEvent(QKeyEvent* event) {
    char key = 0;
    if (event->key() == Qt::Key_Escape) {
        key = 27;
    } else {
        const QString text = event->text();
        if (text.size() == 1 && text.at(0).unicode() < 128) key = static_cast<char>(text.at(0).unicode());
    }
    if (key != 0) FormKeyPress(key);
    event->accept();
}

void TWaitFormBase::SetPosition(QProgressBar* bar, int position) { bar->setValue(std::clamp(position, 0, 100)); }

// Inverse of ToQColor, so a colour that was set reads back as the same number.
int TWaitFormBase::FontColour(const QLabel* label) {
    const QColor c = label->palette().color(QPalette::WindowText);
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void TWaitFormBase::SetFontColour(QLabel* label, int colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ToQColor(colour));
    label->setPalette(pal);
}

}  // namespace cqcut
