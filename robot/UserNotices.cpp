/*
 * Passes notices to whoever listens to posted(), or holds them until takeWaiting() hands them over
 * and empties the list. A text is remembered when first posted, so repeats are dropped whatever
 * their concern.
 */
#include "robot/UserNotices.h"

#include <QMetaMethod>

#include <utility>

UserNotices &UserNotices::instance()
{
    static UserNotices notices;
    return notices;
}

void UserNotices::post(Concern concern, const QString &text)
{
    UserNotices &n = instance();
    if (n.m_told.contains(text))
        return;
    n.m_told << text;
    if (n.isSignalConnected(QMetaMethod::fromSignal(&UserNotices::posted)))
        emit n.posted(concern, text);
    else
        n.m_waiting.append({concern, text});
}

QList<QPair<UserNotices::Concern, QString>> UserNotices::takeWaiting()
{
    return std::exchange(m_waiting, {});
}

void UserNotices::clearForTesting()
{
    m_told.clear();
    m_waiting.clear();
}
