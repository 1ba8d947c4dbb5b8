#include "tnamecodec.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>

#include <iterator>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The shown form of bytes that do not decode.
QString Esc(std::initializer_list<int> bytes)
{
    QString s;
    for (int b : bytes)
        s += QChar(char16_t(0xDC00 + b));
    return s;
}

// Random names drawn mostly from `edges`, the bytes where decoders go wrong.
void CheckAnyBytes(const TNameCodec &codec, std::initializer_list<uchar> edges, int count)
{
    const std::vector<uchar> table(edges);
    QRandomGenerator random(23);
    for (int n = 0; n < count; ++n) {
        QByteArray bytes(random.bounded(1, 9), Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(4) ? table[random.bounded(int(table.size()))] : random.bounded(256));
        const QByteArray back = codec.Encode(codec.Decode(bytes));
        if (back != bytes)
            QCOMPARE(back.toHex(' '), bytes.toHex(' '));
    }
}

}  // namespace

class TestNameCodec : public QObject {
    Q_OBJECT

private slots:
    // Every name comes back as the same bytes; valid UTF-8 shows as itself, anything else
    // shows its stray bytes as escapes and keeps the valid text around them.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        const auto esc = Esc;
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
        CheckAnyBytes(TNameCodec(), {'a', '/', 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xed,
                                     0xef, 0xf0, 0xf4, 0xf5, 0xff},
                      20000);
    }

    // A named character set shows its names as their text and gives back the same bytes;
    // what it cannot decode shows as escapes, the text around them as text.
    void namedRoundTrip_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("gbk") << u"GBK"_s << "\xd6\xd0\xce\xc4.txt"_ba << u"中文.txt"_s;
        QTest::newRow("gbk euro") << u"GBK"_s << "\x80"_ba << u"€"_s;
        QTest::newRow("gb18030 four bytes") << u"GB18030"_s << "\x81\x30\x89\x38"_ba << u"ß"_s;
        // A surrogate pair whose low half lies in the range of the escaped bytes.
        QTest::newRow("gb18030 beyond the BMP") << u"GB18030"_s << "\x94\x30\x81\x30"_ba << u"\U0001C4E0"_s;
        QTest::newRow("big5") << u"Big5"_s << "\xa4\xa4\xa4\xe5"_ba << u"中文"_s;
        QTest::newRow("shift_jis keeps ascii") << u"Shift_JIS"_s << "\x83\x65\x83\x58\x83\x67~\\"_ba
                                               << u"テスト~\\"_s;
        QTest::newRow("euc-kr") << u"EUC-KR"_s << "\xc7\xd1\xb1\xdb"_ba << u"한글"_s;
        QTest::newRow("windows-1250") << u"windows-1250"_s << "\xb9\x9a"_ba << u"ąš"_s;
        QTest::newRow("windows-1251") << u"windows-1251"_s << "\xcf\xf0\xe8"_ba << u"При"_s;
        QTest::newRow("windows-1252") << u"windows-1252"_s << "caf\xe9 \x80"_ba << u"café €"_s;
        QTest::newRow("latin-1") << u"ISO-8859-1"_s << "\xe9\xff"_ba << u"éÿ"_s;
        QTest::newRow("gbk stray byte") << u"GBK"_s << "\xd6\xd0\xff"_ba << u"中"_s + Esc({0xff});
        QTest::newRow("gbk cut short") << u"GBK"_s << "a\xd6"_ba << u"a"_s + Esc({0xd6});
        QTest::newRow("gbk lead before ascii") << u"GBK"_s << "\x81 x"_ba << Esc({0x81}) + u" x"_s;
        QTest::newRow("windows-1252 hole") << u"windows-1252"_s << "a\x81" "b"_ba << u"a"_s + Esc({0x81}) + u"b"_s;
    }

    void namedRoundTrip()
    {
        QFETCH(QString, charset);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const TNameCodec codec(charset);
        QCOMPARE(codec.Charset(), charset);
        QCOMPARE(codec.Decode(bytes), shown);
        QCOMPARE(codec.Encode(shown), bytes);
    }

    void namedAnyBytesRoundTrip_data()
    {
        QTest::addColumn<QString>("charset");
        for (const QString &name : TNameCodec::CharsetNames())
            QTest::newRow(qPrintable(name)) << name;
    }

    void namedAnyBytesRoundTrip()
    {
        QFETCH(QString, charset);
        CheckAnyBytes(TNameCodec(charset), {'a', '/', '\\', '~', 0x30, 0x40, 0x7f, 0x80, 0x81, 0x8e, 0x8f, 0x9f,
                                            0xa0, 0xa1, 0xc8, 0xdf, 0xe0, 0xf9, 0xfe, 0xff},
                      4000);
    }

    // Typed text in a named set: what it holds in its bytes, anything else as UTF-8, so no
    // character is lost.
    void typedText()
    {
        QCOMPARE(TNameCodec(u"GBK"_s).Encode(u"新建 文件夹"_s), "\xd0\xc2\xbd\xa8 \xce\xc4\xbc\xfe\xbc\xd0"_ba);
        QCOMPARE(TNameCodec(u"ISO-8859-1"_s).Encode(u"é中x"_s), "\xe9\xe4\xb8\xadx"_ba);
    }

    void findCharset_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("standard");
        QTest::newRow("standard") << u"GB18030"_s << true << u"GB18030"_s;
        QTest::newRow("any case") << u"shift_jis"_s << true << u"Shift_JIS"_s;
        QTest::newRow("other name") << u"latin1"_s << true << u"ISO-8859-1"_s;
        QTest::newRow("code page") << u"cp1251"_s << true << u"windows-1251"_s;
        QTest::newRow("auto") << u"auto"_s << true << QString();
        QTest::newRow("utf-8 is auto") << u"utf-8"_s << true << QString();
        QTest::newRow("empty is auto") << QString() << true << QString();
        QTest::newRow("unknown") << u"KOI8-R"_s << false << QString();
        QTest::newRow("converter spelling only") << u"CP1252//IGNORE"_s << false << QString();
    }

    void findCharset()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QFETCH(QString, standard);
        QString found;
        QCOMPARE(TNameCodec::FindCharset(name, &found), known);
        QCOMPARE(found, standard);
        QCOMPARE(TNameCodec(name).Charset(), standard);
    }

    // Local files get the text of a remote name; a name that does not decode whole, and every
    // name in auto, goes to the file system as its bytes.
    void localAndRemoteNames()
    {
        const TNameCodec gbk(u"GBK"_s);
        const TNameCodec automatic;
        QCOMPARE(gbk.LocalName("\xd6\xd0.txt"), u"中.txt"_s);
        QCOMPARE(gbk.RemoteName(u"中.txt"_s), "\xd6\xd0.txt"_ba);
        QCOMPARE(gbk.LocalName("\xd6\xff.txt"), QFile::decodeName("\xd6\xff.txt"));
        QCOMPARE(automatic.LocalName("\xd6\xd0.txt"), QFile::decodeName("\xd6\xd0.txt"));
        QCOMPARE(automatic.RemoteName(u"中.txt"_s), "\xe4\xb8\xad.txt"_ba);
        const TNameCodec gb18030(u"GB18030"_s);
        QCOMPARE(gb18030.LocalName("\x94\x30\x81\x30"), u"\U0001C4E0"_s);
        QCOMPARE(gb18030.RemoteName(u"\U0001C4E0"_s), "\x94\x30\x81\x30"_ba);
    }
};

QTEST_GUILESS_MAIN(TestNameCodec)
#include "tst_namecodec.moc"
