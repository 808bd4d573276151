// An up-down spinner: two arrow buttons that step a position within a range
// (no wrap-around) and show it in an attached edit field. Every click of
// either arrow is reported, also at the ends of the range.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace harnix {

class TUpDown : public QWidget {
    Q_OBJECT

public:
    TUpDown(QWidget* parent, int min, int max);

    QToolButton* UpBtn = nullptr;
    QToolButton* DownBtn = nullptr;

    int Position() const { return position_; }
    void SetPosition(int position);
    void SetAssociate(QLineEdit* edit);

signals:
    void Click();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int delta);

    int min_;
    int max_;
    int position_ = 0;
    QLineEdit* associate_ = nullptr;
};

}  // namespace harnix
