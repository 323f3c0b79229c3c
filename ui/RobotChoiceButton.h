#pragma once

#include <QRadioButton>

// One element of the window's pair of robot radio buttons.
class RobotChoiceButton : public QRadioButton
{
    Q_OBJECT
    Q_PROPERTY(int Index READ Index CONSTANT)
public:
    RobotChoiceButton(int index, QWidget *parent)
        : QRadioButton(parent)
        , m_index(index)
    {
    }
    int Index() const { return m_index; }

private:
    const int m_index;
};
