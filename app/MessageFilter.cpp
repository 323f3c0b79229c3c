/*
 * Swaps in a Qt message handler that matches one warning by type and text prefix and chains the
 * rest.
 */
#include "app/MessageFilter.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace {

QtMessageHandler previous = nullptr;

void filter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previous)
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

namespace MessageFilter {

void install()
{
    // Call once: a second call would make filter() its own predecessor, recursing without end.
    previous = qInstallMessageHandler(filter);
}

} // namespace MessageFilter
