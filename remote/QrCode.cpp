/*
 * Encodes text with libqrencode at the smallest size that fits, reading up to the first zero byte,
 * and copies the modules out before freeing the code.
 */
#include "remote/QrCode.h"

#include <qrencode.h>

namespace QrCode {

QByteArray modules(const QByteArray &text, int &width)
{
    width = 0;
    QRcode *code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        return {};
    width = code->width;
    QByteArray dark(qsizetype(width) * width, '\0');
    // Only the lowest bit is the colour; the higher bits describe the module's role.
    for (qsizetype i = 0; i < dark.size(); ++i)
        dark[i] = char(code->data[i] & 1);
    QRcode_free(code);
    return dark;
}

} // namespace QrCode
