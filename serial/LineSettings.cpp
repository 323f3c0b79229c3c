/*
 * Turns the panel's popup rows into the values the serial port takes. Each row number indexes a
 * fixed table through one bounds-checked look-up, and a row outside its table comes back as an
 * empty optional, or as 0 for the rate. Apart from the baud rates, labels and values stand in
 * separate lists that must keep the same order.
 */
#include "serial/LineSettings.h"

#include <array>

namespace {

// A row number is a position in this table: row 2 is 7200, row 3 is 9600. Inserting a rate shifts
// the meaning of the rows after it, stored ones included.
constexpr std::array<qint32, 14> rates{2400,  4800,  7200,  9600,   14400,  19200,  28800,
                                       38400, 57600, 76800, 115200, 230400, 460800, 921600};

template<class T, std::size_t N> std::optional<T> rowOf(const std::array<T, N> &values, int row)
{
    // Tested while still signed: cast to size_t, a row of -1 would become a huge index.
    if (row < 0 || row >= int(N))
        return std::nullopt;
    return values[std::size_t(row)];
}

} // namespace

const QStringList &LineSettings::baudRows()
{
    // Built once, on the first call, from the rates themselves, so these labels cannot drift from
    // the values.
    static const QStringList rows = [] {
        QStringList r;
        for (qint32 rate : rates)
            r << QString::number(rate);
        return r;
    }();
    return rows;
}

const QStringList &LineSettings::bitsRows()
{
    static const QStringList rows{"5", "6", "7", "8"};
    return rows;
}

const QStringList &LineSettings::parityRows()
{
    static const QStringList rows{"No", "Odd", "Even"};
    return rows;
}

const QStringList &LineSettings::stopRows()
{
    static const QStringList rows{"1", "1.5", "2"};
    return rows;
}

qint32 LineSettings::rateOfRow(int row)
{
    // The 0 for a missing row is what isApplicable() tests for.
    return rowOf(rates, row).value_or(0);
}

std::optional<QSerialPort::DataBits> LineSettings::dataBitsOfRow(int row)
{
    static constexpr std::array<QSerialPort::DataBits, 4> bits{QSerialPort::Data5, QSerialPort::Data6,
                                                               QSerialPort::Data7, QSerialPort::Data8};
    return rowOf(bits, row);
}

std::optional<QSerialPort::Parity> LineSettings::parityOfRow(int row)
{
    static constexpr std::array<QSerialPort::Parity, 3> parities{QSerialPort::NoParity, QSerialPort::OddParity,
                                                                 QSerialPort::EvenParity};
    return rowOf(parities, row);
}

std::optional<QSerialPort::StopBits> LineSettings::stopBitsOfRow(int row)
{
#ifdef Q_OS_UNIX
    // Row 1 is "1.5". It stays in the table below so that row 2 means two stop bits on every
    // platform.
    if (row == 1)
        return std::nullopt;
#endif
    static constexpr std::array<QSerialPort::StopBits, 3> stops{QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                                QSerialPort::TwoStop};
    return rowOf(stops, row);
}

QSerialPort::FlowControl LineSettings::flowControl() const
{
    // CTS wins when both flags are set.
    return cts ? QSerialPort::HardwareControl : xon ? QSerialPort::SoftwareControl : QSerialPort::NoFlowControl;
}

bool LineSettings::isApplicable() const
{
    return rate() > 0 && dataBits() && parity() && stopBits();
}

bool LineSettings::operator==(const LineSettings &o) const
{
    // Compares rows, not what they mean: baudRow -1 and 14 both give rate 0 but are unequal.
    return baudRow == o.baudRow && bitsRow == o.bitsRow && parityRow == o.parityRow && stopRow == o.stopRow
        && xon == o.xon && cts == o.cts && dtr == o.dtr;
}
