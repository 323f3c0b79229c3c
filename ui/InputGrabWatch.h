#pragma once

#include <QObject>

// Tells when a popup list, a menu or a modal box opens: it takes the pointer and the
// keys without the window losing activation, so a widget under a held mouse button,
// or a held key, never sees its release.
class InputGrabWatch : public QObject
{
    Q_OBJECT
public:
    explicit InputGrabWatch(QObject *parent = nullptr);

signals:
    void grabbed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
