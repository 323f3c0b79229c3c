#pragma once

#include <QString>

#include <optional>

// Where the phone remote listens, as "[ADDRESS:]PORT" names it: an IPv4 address, an
// IPv6 one in brackets, or none for the default. Only literal addresses: every
// request's Host must name the served address, which a name could not guarantee.
struct ListenAddress
{
    static constexpr int DefaultPort = 8642;

    QString host; // empty: the machine's first non-loopback IPv4 address
    int port = 0;

    static std::optional<ListenAddress> parse(const QString &text);
};
