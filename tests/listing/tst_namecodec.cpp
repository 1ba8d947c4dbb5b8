#include "tnamecodec.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>

#include <iterator>

using namespace Qt::StringLiterals;

class TestNameCodec : public QObject {
    Q_OBJECT

private slots:
    // Every name comes back as the same bytes; valid UTF-8 shows as itself, anything else
    // shows its stray bytes as escapes and keeps the valid text around them.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        const auto esc = [](std::initializer_list<int> bytes) {
            QString s;
            for (int b : bytes)
                s += QChar(char16_t(0xDC00 + b));
            return s;
        };
        QTest::newRow("ascii") << "read me.txt"_ba << u"read me.txt"_s;
        QTest::newRow("utf-8") << "\xe4\xb8\xad\xe6\x96\x87"_ba << u"中文"_s;
        QTest::newRow("beyond the BMP") << "\xf0\x9f\x98\x80"_ba << u"\U0001F600"_s;
        QTest::newRow("gbk") << "\xd6\xd0\xce\xc4.txt"_ba << esc({0xd6, 0xd0, 0xce, 0xc4}) + u".txt"_s;
        QTest::newRow("gbk inside utf-8") << "\xe4\xb8\xad-\xd6\xd0-a"_ba << u"中-"_s + esc({0xd6, 0xd0}) + u"-a"_s;
        QTest::newRow("pair then stray") << "\xf0\x9f\x98\x80\xff"_ba << u"\U0001F600"_s + esc({0xff});
        QTest::newRow("overlong") << "\xc0\xafx"_ba << esc({0xc0, 0xaf}) + u"x"_s;
        QTest::newRow("encoded surrogate") << "\xed\xa0\x80"_ba << esc({0xed, 0xa0, 0x80});
        QTest::newRow("cut short") << "a\xe4\xb8"_ba << u"a"_s + esc({0xe4, 0xb8});
        QTest::newRow("above U+10FFFF") << "\xf4\x90\x80\x80"_ba << esc({0xf4, 0x90, 0x80, 0x80});
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const TNameCodec codec;
        QCOMPARE(codec.Decode(bytes), shown);
        QCOMPARE(codec.Encode(shown), bytes);
    }

    // Any bytes at all come back, drawn mostly from the bytes where UTF-8 goes wrong.
    void anyBytesRoundTrip()
    {
        const TNameCodec codec;
        QRandomGenerator random(23);
        static const uchar edges[] = {'a', '/', 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2,
                                      0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
        for (int n = 0; n < 20000; ++n) {
            QByteArray bytes(random.bounded(1, 9), Qt::Uninitialized);
            for (char &b : bytes)
                b = char(random.bounded(4) ? edges[random.bounded(int(std::size(edges)))] : random.bounded(256));
            const QByteArray back = codec.Encode(codec.Decode(bytes));
            if (back != bytes)
                QCOMPARE(back.toHex(' '), bytes.toHex(' '));
        }
    }

    // A shown name edited in part keeps the bytes of the part left alone; typed text is UTF-8.
    void editedName()
    {
        const TNameCodec codec;
        const QString shown = codec.Decode("\xb1\xa8\xb8\xe6.doc");
        QCOMPARE(codec.Encode(shown + u" 副本"_s), "\xb1\xa8\xb8\xe6.doc \xe5\x89\xaf\xe6\x9c\xac"_ba);
        QCOMPARE(codec.Encode(u"新"_s + shown.mid(2)), "\xe6\x96\xb0\xb8\xe6.doc"_ba);
    }
};

QTEST_GUILESS_MAIN(TestNameCodec)
#include "tst_namecodec.moc"
