#pragma once

#include <QString>
#include <QStringList>

// What tells one gamepad from another across unplugging, replugging and restarts.
// A serial number, where the pad reports one that no other attached pad reports,
// is the pad itself. Otherwise pads alike (same GUID and name) are told apart only
// by their order: the first of them plugged in is 1, the next 2, and a pad plugged
// in again takes the lowest number no attached pad of its kind holds.
struct PadIdentity
{
    QString serial; // empty when the pad reports none
    QString guid; // 32 hex digits
    QString name;
};

namespace PadKey {

// Longest serial number or name a key keeps.
constexpr int MaxFieldLength = 128;

// The key for a pad plugged in while the pads with `attached` keys are there:
// "serial\tSERIAL" or "pad\tGUID\tN\tNAME" (tab-free, as a line of the pads file).
QString forPluggedPad(const PadIdentity &pad, const QStringList &attached);

// Whether `key` is one that forPluggedPad could have made.
bool isKey(const QString &key);

} // namespace PadKey
