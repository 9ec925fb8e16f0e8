/*
 * Turns dotted decimal text into a 32-bit number and back, with a validator that holds typed
 * fields to 255 or less.
 */
#include "ui/ip_address_edit.h"

#include <QRegularExpressionValidator>
#include <QStringList>

IpAddressEdit::IpAddressEdit(QWidget *parent) : QLineEdit(parent)
{
    // The last field is optional, so a half-typed "10." is already acceptable input.
    static const QRegularExpression kAddress(
            QStringLiteral("^((25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.){0,3}(25[0-5]|2[0-4]\\d|1?\\d?\\d)?$"));
    setValidator(new QRegularExpressionValidator(kAddress, this));
}

void IpAddressEdit::setAddress(std::uint32_t address)
{
    setText(QStringLiteral("%1.%2.%3.%4")
                    .arg(address >> 24)
                    .arg((address >> 16) & 0xFF)
                    .arg((address >> 8) & 0xFF)
                    .arg(address & 0xFF));
}

std::uint32_t IpAddressEdit::address() const
{
    // Blank fields count as 0, as in an address control left partly empty.
    const QStringList parts = text().split(QLatin1Char('.'));
    std::uint32_t address = 0;
    for (int i = 0; i < 4; ++i) {
        // Missing fields still shift the value along: "10.1" gives 0x0A010000, not 0x0A01.
        const unsigned octet = i < parts.size() ? parts[i].toUInt() : 0;
        address = (address << 8) | (octet & 0xFF);
    }
    return address;
}
