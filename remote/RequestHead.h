#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// An HTTP/1.1 request head, read from the bytes that have arrived so far. Bounded:
// a head longer than MaxBytes, or with more than MaxFields fields, is refused
// whether or not its end has come.
struct RequestHead
{
    static constexpr int MaxBytes = 8192;
    static constexpr int MaxFields = 64;

    enum State { Incomplete, Complete, Malformed, TooLarge };

    State state = Incomplete;
    qsizetype size = 0; // bytes up to and including the blank line, when complete
    QByteArray method;
    QByteArray path; // the target's path, without its query
    QByteArray query; // after '?', without it
    QList<QPair<QByteArray, QByteArray>> fields; // names in lower case, values trimmed

    static RequestHead read(const QByteArray &bytes);

    // The field's value; empty when missing. A field given twice counts as missing
    // when the two differ, so that no check can be fooled by the other one.
    QByteArray field(const QByteArray &lowerName) const;
    int count(const QByteArray &lowerName) const;
    // The query's value for key, percent-decoded; empty when missing.
    QByteArray queryValue(const QByteArray &key) const;
    // The cookie's value from the Cookie field(s); empty when missing.
    QByteArray cookie(const QByteArray &name) const;
    // Upgrade: websocket with Connection: Upgrade.
    bool wantsWebSocket() const;
};
