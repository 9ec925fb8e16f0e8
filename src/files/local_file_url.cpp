#include "files/local_file_url.h"

#include <QByteArray>
#include <QString>

namespace files {

std::string localFileOfUrl(const QUrl &url)
{
    if (!url.isValid() || !url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    const QByteArray path
        = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty() || path.front() != '/' || path.contains('\0'))
        return {};
    return path.toStdString();
}

QUrl urlFromBytes(const std::string &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray encoded;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7e) {
            encoded.append('%');
            encoded.append(hex[byte >> 4]);
            encoded.append(hex[byte & 0xf]);
        } else {
            encoded.append(c);
        }
    }
    return QUrl::fromEncoded(encoded);
}

} // namespace files
