#pragma once

#include "pad/UserText.h"

#include <QString>

#include <optional>

// A robot reached through a network bridge instead of a serial device:
// "tcp://HOST:PORT" for a raw byte stream (most WiFi bridges), "rfc2217://HOST:PORT"
// for telnet with the serial options, which carries the panel's line settings.
struct NetworkAddress
{
    enum class Kind { RawTcp, Rfc2217 };

    Kind kind = Kind::RawTcp;
    QString host; // a name or an address; an IPv6 address without its brackets
    quint16 port = 0;

    // Nothing when the text is no network address or a malformed one.
    static std::optional<NetworkAddress> parse(const QString &text);
    // True for text in either scheme, well formed or not: no device path is one.
    static bool isNetworkName(const QString &text);
    // The words for a malformed address; empty when it is well formed.
    static UserText check(const QString &text);
    // check()'s English, as scripts read it.
    static QString problemWith(const QString &text);

    QString toString() const;
    // What the port popup's tooltip and the port's description say about it.
    QString description() const;

    bool operator==(const NetworkAddress &o) const { return kind == o.kind && host == o.host && port == o.port; }
};
