// Feeds arbitrary bytes to the motion file parser. Besides crashes and sanitizer
// reports it checks what a good parse promises (steps in order, within a day,
// known steps; no motion with an error) and that the writer's text reads back the same.

#include "motion/MotionFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const MotionFile::Parsed parsed = MotionFile::parse(bytes, QStringLiteral("fuzz.motion"));
    if (!parsed.ok()) {
        if (!parsed.motion.events.empty() || !parsed.error.english().startsWith(QLatin1String("fuzz.motion, line ")))
            std::abort();
        return 0;
    }
    qint64 previous = 0;
    for (const MotionEvent &e : parsed.motion.events) {
        if (e.ms < previous || e.ms > MotionFile::MaxMs || e.what < MotionEvent::Neutral || e.what > 13)
            std::abort();
        previous = e.ms;
    }
    const MotionFile::Parsed again = MotionFile::parse(MotionFile::write(parsed.motion), QStringLiteral("fuzz.motion"));
    if (!again.ok() || !(again.motion == parsed.motion))
        std::abort();
    // A hotkey given and taken away leaves a file that still reads as the same steps.
    const MotionFile::Parsed keyed =
        MotionFile::parse(MotionFile::withHotkey(bytes, QStringLiteral("F7")), QStringLiteral("fuzz.motion"));
    if (!keyed.ok() || keyed.motion.hotkey != QLatin1String("F7") || keyed.motion.events != parsed.motion.events)
        std::abort();
    return 0;
}
