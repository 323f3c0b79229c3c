#pragma once

#include <QByteArray>

namespace QrCode {

// The text as a QR code (libqrencode, error correction M): `width` rows of `width`
// modules, one byte each, 1 for dark; empty when it does not fit.
QByteArray modules(const QByteArray &text, int &width);

} // namespace QrCode
