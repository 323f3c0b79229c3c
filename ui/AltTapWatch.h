#pragma once

#include <QObject>

class QWidget;

// Tells when Alt was pressed and let go alone in the window, as desktops take it for
// "to the menus" (F10's way in). The captions stay as given: no mnemonic is needed.
// Anything else between the press and the release (another key, a click, the window
// losing the keyboard to an Alt+Tab or an Alt+drag) makes it no tap.
class AltTapWatch : public QObject
{
    Q_OBJECT
public:
    explicit AltTapWatch(QWidget *window);

signals:
    void tapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    bool m_armed = false;
};
