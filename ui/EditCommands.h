#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

// The Edit menu's standard commands, acting on whichever text control has the
// focus and enabled exactly when that control can carry them out.
class EditCommands : public QObject
{
    Q_OBJECT
public:
    struct Actions
    {
        QAction *undo = nullptr;
        QAction *cut = nullptr;
        QAction *copy = nullptr;
        QAction *paste = nullptr;
        QAction *clear = nullptr;
        QAction *selectAll = nullptr;
    };

    EditCommands(const Actions &actions, QObject *parent);

    // Re-reads the focused control's state; also run whenever it may have changed.
    void refresh();

private:
    void follow(QWidget *focus);

    Actions m_actions;
    QPointer<QWidget> m_target;
    QMetaObject::Connection m_watch[3];
};
