#pragma once

// Logs a session in to a test's FTP server and waits for the login.

#include "files/ftp.h"

#include <QSignalSpy>
#include <QString>
#include <QtTest>

namespace FtpLogin {

// True once `ftp` is logged in to the server at `port` on the loopback;
// false when the login has not succeeded within 5 s.
inline bool login(Ftp& ftp, quint16 port, const QString& user, const QString& password)
{
    QSignalSpy finished(&ftp, &Ftp::finished);
    ftp.connectToHost(QStringLiteral("127.0.0.1"), port, user, password);
    return QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& args : finished) {
                if (args[0].toInt() == Ftp::OpLogin)
                    return true;
            }
            return false;
        },
        5000);
}

} // namespace FtpLogin
