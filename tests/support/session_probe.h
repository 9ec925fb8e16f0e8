// Watches one capture session: its messages, counter texts, write errors and end.
#pragma once

#include "capture/capture_session.h"

#include <QStringList>

namespace testsupport {

// The slots hold the probe's own address, so a probe has to stay where it was built.
struct SessionProbe
{
    capture::CaptureSession session;
    QStringList failures;
    QStringList counterTexts;
    QStringList toolTips; // the counter's, one for each counter text
    QList<int> writeErrors;
    bool started = false;
    int finishedCount = 0;
    bool captured = false;

    // Connects before the caller can reach the session, so no signal of a later start is missed.
    // The connections name no receiver object, so each slot runs at once in the thread that emits.
    SessionProbe()
    {
        QObject::connect(&session, &capture::CaptureSession::failureMessage,
            [this](const QString &text) { failures << text; });
        QObject::connect(&session, &capture::CaptureSession::packetCountChanged,
            [this](const QString &text, const QString &toolTip) {
                counterTexts << text;
                toolTips << toolTip;
            });
        QObject::connect(
            &session, &capture::CaptureSession::captureStarted, [this] { started = true; });
        QObject::connect(
            &session, &capture::CaptureSession::writeFailed, [this](int e) { writeErrors << e; });
        // Counts the ends, so that a test can tell a doubled signal from a single one; captured
        // keeps the value of the latest.
        QObject::connect(&session, &capture::CaptureSession::finished, [this](bool c) {
            ++finishedCount;
            captured = c;
        });
    }
};

} // namespace testsupport
