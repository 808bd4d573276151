/*
 * Keeps a position within a fixed range and writes it to the attached edit field on each change.
 * Both arrows go through Step, which moves the position and then emits Click; SetPosition alone
 * emits nothing.
 */
#include "UpDown.h"

#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace harnix {

TUpDown::TUpDown(QWidget* parent, int min, int max) : QWidget(parent), min_(min), max_(max) {
    UpBtn = new QToolButton(this);
    UpBtn->setObjectName(QStringLiteral("UpBtn"));
    UpBtn->setArrowType(Qt::UpArrow);
    DownBtn = new QToolButton(this);
    DownBtn->setObjectName(QStringLiteral("DownBtn"));
    DownBtn->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {UpBtn, DownBtn}) {
        // Holding an arrow down keeps stepping, with one Click per repeat.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(UpBtn, &QToolButton::clicked, this, [this] { Step(1); });
    connect(DownBtn, &QToolButton::clicked, this, [this] { Step(-1); });
    SetPosition(0);
}

void TUpDown::SetPosition(int position) {
    // With a range of -1 to 10, a step up from 10 asks for 11 and stays at 10.
    position_ = std::clamp(position, min_, max_);
    if (associate_ != nullptr) associate_->setText(QString::number(position_));
}

void TUpDown::SetAssociate(QLineEdit* edit) {
    associate_ = edit;
    SetPosition(position_);
}

void TUpDown::Step(int delta) {
    // The position is updated first, so a Click handler reads the new value.
    SetPosition(position_ + delta);
    emit Click();
}

void TUpDown::resizeEvent(QResizeEvent* event) {
    const int half = height() / 2;
    UpBtn->setGeometry(0, 0, width(), half);
    DownBtn->setGeometry(0, half, width(), height() - half);
    QWidget::resizeEvent(event);
}

}  // namespace harnix
