// The text editor with a 50 MB file: the time from the command until the window shows the
// text, the time of each step (reading and decoding, filling the text control, the first
// paint), the longest stall of the event loop afterwards while scrolling to the end, and
// the time of a save. The peer is the bare text control given the same text, so the ratio
// shows what the editor adds.
#include "edittext.h"
#include "settingsio.h"
#include "tfrmeditor.h"
#include "tsettingsstore.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>

#include <cstdio>

namespace {
QByteArray MakeText(qint64 bytes, const char *lineEnd)
{
    QByteArray text;
    text.reserve(bytes + 200);
    for (int i = 0; text.size() < bytes; ++i)
        text += "第 " + QByteArray::number(i) + " 行: the quick brown fox jumps over the lazy dog 0123456789" + lineEnd;
    return text;
}

double Ms(QElapsedTimer &t)
{
    const double ms = t.nsecsElapsed() / 1e6;
    t.restart();
    return ms;
}
}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("TARNEL_HOME", dir.path().toUtf8());
    const QString file = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(MakeText(50LL * 1024 * 1024, "\r\n"));
    }
    TSettingsStore store(dir.filePath(QStringLiteral("Tarnel.ini")));
    {
        QElapsedTimer t;
        t.start();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const double read = Ms(t);
        const TDecodedText decoded = DecodeText(bytes);
        std::printf("read %.0f ms, decode %.0f ms (%s)\n", read, Ms(t), qPrintable(FormatName(decoded.Format)));
    }

    for (bool wrap : {false, true}) {
        QElapsedTimer t;
        // The peer: the text control alone, given text decoded in advance.
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll());
        QPlainTextEdit bare;
        bare.resize(500, 400);
        bare.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        bare.show();
        t.start();
        bare.setPlainText(text);
        QCoreApplication::processEvents();
        const double peer = Ms(t);

        TEditorSettings settings;
        settings.EWordWrap = wrap;
        SaveEditorSettings(store, settings);
        TfrmEditor editor(store);
        editor.FileName = file;
        // The longest wait of the event loop while the file comes in: a timer late by as much.
        double stall = 0;
        QElapsedTimer tick;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            stall = qMax(stall, tick.nsecsElapsed() / 1e6);
            tick.restart();
        });
        t.start();
        tick.start();
        probe.start(1);
        editor.OpenFile();
        const double shown = t.nsecsElapsed() / 1e6;
        while (editor.Loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        probe.stop();
        const double open = Ms(t);

        // Scrolling to the end and back, timing the longest single step.
        auto *view = editor.findChild<QPlainTextEdit *>(QStringLiteral("reEditor"));
        double worst = 0;
        for (int value : {view->verticalScrollBar()->maximum(), 0, view->verticalScrollBar()->maximum() / 2}) {
            t.restart();
            view->verticalScrollBar()->setValue(value);
            QCoreApplication::processEvents();
            worst = qMax(worst, Ms(t));
        }
        view->moveCursor(QTextCursor::End);
        view->insertPlainText(QStringLiteral("x"));
        t.restart();
        QMetaObject::invokeMethod(editor.findChild<QAction *>(QStringLiteral("mSave")), "trigger");
        const double save = Ms(t);
        std::printf("wrap %-3s  shown after %5.0f ms, all in %5.0f ms (longest stall %4.0f ms)  peer (bare control, "
                    "one piece) %5.0f ms  ratio %.2f  scroll step max %3.0f ms  save %5.0f ms\n",
                    wrap ? "on" : "off", shown, open, stall, peer, open / peer, worst, save);
        editor.hide();
    }
    return 0;
}
