// Text files read and written back by the editor: the encoding, the byte order mark and the
// line ends come back as they were, with an edit in between as well as without.
#include "edittext.h"

#include <QtTest/QTest>

class TstEditText : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        const QString chinese = QStringLiteral("你好\n世界");
        QTest::newRow("UTF-8, LF, no end") << QByteArray("\xE4\xBD\xA0\xE5\xA5\xBD\n\xE4\xB8\x96\xE7\x95\x8C")
                                           << QByteArray("UTF-8") << chinese << QStringLiteral("UTF-8  LF");
        QTest::newRow("UTF-8 with mark, CRLF") << QByteArray("\xEF\xBB\xBF" "a\r\nb\r\n") << QByteArray("UTF-8")
                                               << QStringLiteral("a\nb\n") << QStringLiteral("UTF-8 BOM  CRLF");
        QTest::newRow("GB18030, CRLF") << QByteArray("\xC4\xE3\xBA\xC3\r\n\xCA\xC0\xBD\xE7") << QByteArray("GB18030")
                                       << chinese << QStringLiteral("GB18030  CRLF");
        QTest::newRow("CR only") << QByteArray("one\rtwo\r") << QByteArray("UTF-8") << QStringLiteral("one\ntwo\n")
                                 << QStringLiteral("UTF-8  CR");
        QTest::newRow("empty") << QByteArray() << QByteArray("UTF-8") << QString() << QStringLiteral("UTF-8  LF");
        // Bytes no encoding reads keep their values one by one.
        QTest::newRow("neither") << QByteArray("\xFF\x80 x\n") << QByteArray("ISO-8859-1")
                                 << QString::fromLatin1("\xFF\x80 x\n") << QStringLiteral("ISO-8859-1  LF");
    }

    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, encoding);
        QFETCH(QString, text);
        QFETCH(QString, status);
        const TDecodedText decoded = DecodeText(bytes);
        QCOMPARE(decoded.Format.Encoding, encoding);
        QCOMPARE(decoded.Text, text);
        QCOMPARE(FormatName(decoded.Format), status);
        QByteArray saved;
        QVERIFY(EncodeText(decoded.Text, decoded.Format, saved));
        QCOMPARE(saved, bytes);

        // A line added at the end is written in the file's encoding with its line end.
        const QString added = encoding == "ISO-8859-1" ? QStringLiteral("\n\u00e9") : QStringLiteral("\n再");
        QByteArray edited;
        QVERIFY(EncodeText(decoded.Text + added, decoded.Format, edited));
        QVERIFY(edited.startsWith(bytes));
        const TDecodedText again = DecodeText(edited);
        QCOMPARE(again.Text, text + added);
        QCOMPARE(again.Format.Encoding, encoding);
        QCOMPARE(edited.count(decoded.Format.LineEnd), bytes.count(decoded.Format.LineEnd) + 1);
    }

    // A character the file's encoding cannot hold is refused, and nothing is written.
    void unencodableText()
    {
        QByteArray bytes("old");
        QVERIFY(!EncodeText(QStringLiteral("汉"), {"ISO-8859-1", false, "\n"}, bytes));
        QCOMPARE(bytes, QByteArray("old"));
    }
};

QTEST_APPLESS_MAIN(TstEditText)
#include "tst_edittext.moc"
