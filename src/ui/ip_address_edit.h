// The IP address control: four decimal fields 0 to 255.
#pragma once

#include <QLineEdit>

#include <cstdint>

class IpAddressEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit IpAddressEdit(QWidget *parent = nullptr);
    // First octet in the most significant byte.
    void setAddress(std::uint32_t address);
    std::uint32_t address() const;
};
