#pragma once
// The table rows and checks shared by the listing parser tests.
#include "listparser.h"

#include <QtTest/QTest>

namespace ListRows {

inline const QDate kToday(2024, 3, 10);

using TReader = bool (*)(const char *, qsizetype, TFtpDirEntry &);

inline bool UnixReader(const char *line, qsizetype len, TFtpDirEntry &e)
{
    return ParseUnixLine(line, len, e, kToday);
}

// Expected fields of one line. `flags` holds "d" for a folder and "l" for a link; `when` is
// "yyyy-MM-dd hh:mm", "yyyy-MM-dd", "hh:mm" or "" for no time stamp. Lines that no layout
// accepts have the flags "-".
inline void Row(const char *tag, const QByteArray &line, bool ok, const QByteArray &name, qint64 size,
                const char *flags, const QByteArray &attributes, const QByteArray &owner, const char *when)
{
    QTest::newRow(tag) << line << ok << name << size << QByteArray(flags) << attributes << owner
                       << QString::fromLatin1(when);
}

inline void Reject(const char *tag, const QByteArray &line)
{
    Row(tag, line, false, QByteArray(), -1, "-", QByteArray(), QByteArray(), "");
}

inline void AddColumns()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<QByteArray>("owner");
    QTest::addColumn<QString>("when");
}

inline double ExpectedModTime(const QString &when)
{
    if (when.isEmpty())
        return -1.0;
    const QDate epoch(1899, 12, 30);
    if (when.size() == 5)
        return QTime::fromString(when, QStringLiteral("hh:mm")).msecsSinceStartOfDay() / 86400000.0;
    if (when.size() == 10)
        return double(epoch.daysTo(QDate::fromString(when, Qt::ISODate)));
    const QDateTime t = QDateTime::fromString(when, QStringLiteral("yyyy-MM-dd hh:mm"));
    return epoch.daysTo(t.date()) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

// Runs the whole parser on the row, and the layout's own reader, which must accept the line.
inline void CheckLine(TReader reader)
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    QFETCH(QByteArray, name);
    QFETCH(qint64, size);
    QFETCH(QByteArray, flags);
    QFETCH(QByteArray, attributes);
    QFETCH(QByteArray, owner);
    QFETCH(QString, when);

    TFtpDirInfo info;
    info.Name = "stale";
    info.ModTime = 5;
    QCOMPARE(ParseDirLine(line, info, kToday), ok);
    if (flags == "-") {
        // Rejected by every layout: the record stays cleared.
        QVERIFY(info.Name.isEmpty() && info.Attributes.isEmpty() && info.Owner.isEmpty());
        QCOMPARE(info.Size, qint64(-1));
        QCOMPARE(info.ModTime, -1.0);
        return;
    }
    QCOMPARE(info.Name, name);
    QCOMPARE(info.Size, size);
    QCOMPARE(info.IsDir, flags.contains('d'));
    QCOMPARE(info.IsLink, flags.contains('l'));
    QCOMPARE(info.Attributes, attributes);
    QCOMPARE(info.Owner, owner);
    const double expected = ExpectedModTime(when);
    QVERIFY2(qAbs(info.ModTime - expected) < 1e-9,
             qPrintable(QStringLiteral("ModTime %1, expected %2").arg(info.ModTime, 0, 'f', 6).arg(expected, 0, 'f', 6)));
    if (reader) {
        TFtpDirEntry entry;
        QVERIFY2(reader(line.constData(), line.size(), entry), "not read by its own layout");
    }
}

}  // namespace ListRows

