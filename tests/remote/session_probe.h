// Watches one capture session: its messages, counter texts and end.
#pragma once

#include "capture/capture_session.h"

#include <QStringList>

namespace remotetest {

// Turns the signals of one capture session into plain fields a test can read after the fact. The
// connections hold the probe's own address, so it has to stay where it was built.
struct SessionProbe
{
    capture::CaptureSession session;
    QStringList failures;
    QStringList counterTexts;
    QList<int> writeErrors;
    bool started = false;
    int finishedCount = 0;
    bool captured = false;

    SessionProbe()
    {
        QObject::connect(&session, &capture::CaptureSession::failureMessage,
            [this](const QString &text) { failures << text; });
        QObject::connect(&session, &capture::CaptureSession::packetCountChanged,
            [this](const QString &text, const QString &) { counterTexts << text; });
        QObject::connect(
            &session, &capture::CaptureSession::captureStarted, [this] { started = true; });
        QObject::connect(
            &session, &capture::CaptureSession::writeFailed, [this](int e) { writeErrors << e; });
        // Counting the ends, not just flagging them, lets a test notice a second one; captured
        // keeps the value from the latest.
        QObject::connect(&session, &capture::CaptureSession::finished, [this](bool c) {
            ++finishedCount;
            captured = c;
        });
    }
};

} // namespace remotetest
