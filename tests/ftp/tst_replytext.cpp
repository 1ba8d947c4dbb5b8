/*
 * Tests the parsers for FTP reply text and FEAT lists, the choice and reading of file digests, and
 * the client's own digest computation. Each check is data-driven: a _data slot builds named rows
 * of input and expected output, and the slot of the same name fetches a row, calls the parser and
 * compares. Several slots chain calls the way the client does. ReadNumber32 moves a shared
 * position past the reply code before ReadNumber64 or ReadQuoted reads from there. ParseFeatures
 * feeds ChooseDigest, whose plan then drives DigestCommand. The digest rows share the twelve bytes
 * "hello world\n", so the SHA-256 hex in digestReplies is the value clientDigests computes.
 */
#include "ftpfeatures.h"
#include "replytext.h"

#include <QtCore/QTemporaryFile>
#include <QtTest/QTest>

class TestReplyText : public QObject {
    Q_OBJECT

private slots:
    // A reply line is final when it starts with digits not followed by '-'. The code is whatever
    // digits lead, so "2xy" is final with code 2. A leading space or an empty line is not a final
    // reply.
    void finalLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("final");
        QTest::addColumn<int>("code");
        QTest::newRow("plain") << QByteArray("220 ready") << true << 220;
        QTest::newRow("dash continues") << QByteArray("220-hello") << false << 0;
        QTest::newRow("code alone") << QByteArray("226") << true << 226;
        QTest::newRow("text line") << QByteArray(" 220 indented") << false << 0;
        QTest::newRow("empty") << QByteArray() << false << 0;
        QTest::newRow("digit then letters") << QByteArray("2xy") << true << 2;
        // Twenty digits exceed int, and the code is clamped to INT_MAX rather than wrapping.
        QTest::newRow("huge code saturates") << QByteArray("99999999999999999999 x") << true << INT_MAX;
    }
    void finalLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, final);
        QFETCH(int, code);
        // got starts at 0, so rows expecting 0 require the parser to leave zero there for lines
        // that are not final.
        int got = 0;
        QCOMPARE(IsFinalReply(line, &got), final);
        QCOMPARE(got, code);
    }

    void numbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("second");
        // 123456789012 is above 2^32, so the second number needs the 64-bit reader.
        QTest::newRow("12 digits") << QByteArray("213 123456789012") << qint64(123456789012);
        // Tabs and blanks before the number are skipped and a leading '+' is accepted.
        QTest::newRow("tabs and sign") << QByteArray("213\t +42") << qint64(42);
        QTest::newRow("negative") << QByteArray("213 -7") << qint64(-7);
        // A word where the number should be yields 0, which is indistinguishable from a real zero.
        QTest::newRow("no number") << QByteArray("213 none") << qint64(0);
        QTest::newRow("overflow saturates") << QByteArray("213 99999999999999999999999")
                                            << std::numeric_limits<qint64>::max();
    }
    void numbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, second);
        // pos is shared: after ReadNumber32 reads 213 it points past the code, and ReadNumber64
        // starts from there.
        qsizetype pos = 0;
        QCOMPARE(ReadNumber32(text, pos), 213);
        QCOMPARE(ReadNumber64(text, pos), second);
    }

    void quoted_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("pwd") << QByteArray("257 \"/pub\" is current") << QByteArray("/pub");
        // A doubled quote inside the quotes stands for one quote character, so "/a""b" yields
        // /a"b.
        QTest::newRow("doubled quote") << QByteArray("257 \"/a\"\"b\" ok") << QByteArray("/a\"b");
        // Without a closing quote the rest of the line is taken.
        QTest::newRow("unterminated") << QByteArray("257 \"/open") << QByteArray("/open");
        QTest::newRow("no quote") << QByteArray("250 CWD ok") << QByteArray();
        // Empty quotes and no quotes both give an empty array, so a caller cannot tell them apart
        // by the result.
        QTest::newRow("empty quotes") << QByteArray("257 \"\"") << QByteArray();
    }
    void quoted()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, path);
        qsizetype pos = 0;
        // The code is read first only to move pos past "257".
        ReadNumber32(line, pos);
        QCOMPARE(ReadQuoted(line, pos), path);
    }

    void pasv_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("port");
        // The six numbers are four address bytes and two port bytes, port = high * 256 + low; here
        // 19 * 256 + 137 = 5001.
        QTest::newRow("usual") << QByteArray("227 Entering Passive Mode (127,0,0,1,19,137).") << true
                               << QByteArray("127.0.0.1") << 5001;
        // Blanks after the parenthesis and around commas are tolerated; 0,21 gives port 21.
        QTest::newRow("blanks") << QByteArray("227 ok ( 10, 1, 2, 3, 0, 21 )") << true << QByteArray("10.1.2.3") << 21;
        QTest::newRow("no parentheses") << QByteArray("227 Entering Passive Mode 127,0,0,1,19,137") << false
                                        << QByteArray() << 0;
        QTest::newRow("five numbers") << QByteArray("227 (127,0,0,1,19)") << false << QByteArray() << 0;
        QTest::newRow("junk number") << QByteArray("227 (127,0,0,1,x,137)") << false << QByteArray() << 0;
        // Each number must fit in a byte, so 256 rejects the whole reply.
        QTest::newRow("out of range") << QByteArray("227 (127,0,0,1,256,1)") << false << QByteArray() << 0;
    }
    void pasv()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        QByteArray gotHost;
        quint16 gotPort = 0;
        QCOMPARE(ParsePasvReply(line, &gotHost, &gotPort), ok);
        // Host and port are only compared on success; after a refusal their contents are not
        // checked.
        if (ok) {
            QCOMPARE(gotHost, host);
            QCOMPARE(int(gotPort), port);
        }
    }
    void epsv_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("port");  // 0: refused
        // The argument is a delimiter, two empty fields, the port and the delimiter again; another
        // character such as '!' works as long as all four match.
        QTest::newRow("usual") << QByteArray("229 Entering Extended Passive Mode (|||6446|)") << 6446;
        QTest::newRow("other delimiter") << QByteArray("229 ok (!!!21!)") << 21;
        QTest::newRow("highest port") << QByteArray("229 (|||65535|)") << 65535;
        // Port 0 is refused as well as anything above 65535, so accepted ports run from 1 to
        // 65535.
        QTest::newRow("port 0") << QByteArray("229 (|||0|)") << 0;
        QTest::newRow("port too big") << QByteArray("229 (|||65536|)") << 0;
        QTest::newRow("huge port") << QByteArray("229 (|||99999999999999999999|)") << 0;
        QTest::newRow("mixed delimiters") << QByteArray("229 (|!|6446|)") << 0;
        // A filled-in address field is refused; only the form with the two empty fields is
        // accepted.
        QTest::newRow("address given") << QByteArray("229 (|2|::1|6446|)") << 0;
        QTest::newRow("no port") << QByteArray("229 (||||)") << 0;
        QTest::newRow("letters") << QByteArray("229 (|||64a6|)") << 0;
        // A digit used as the delimiter is refused.
        QTest::newRow("digit delimiter") << QByteArray("229 (1116461)") << 0;
        QTest::newRow("no parentheses") << QByteArray("229 |||6446|") << 0;
    }
    void epsv()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, port);
        quint16 got = 0;
        QCOMPARE(ParseEpsvReply(line, &got), port != 0);
        // Refused rows expect 0, so a refused reply must leave got at zero.
        QCOMPARE(int(got), port);
    }

    void eprt_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("argument");
        // The argument has the form |family|address|port|, family 1 for IPv4 and 2 for IPv6.
        QTest::newRow("ipv4") << QByteArray("127.0.0.1") << QByteArray("|1|127.0.0.1|5001|");
        QTest::newRow("ipv6 loopback") << QByteArray("::1") << QByteArray("|2|::1|5001|");
        // IPv6 is sent in compressed form, the scope suffix is dropped, and an IPv4-mapped address
        // goes out as plain IPv4 with family 1.
        QTest::newRow("ipv6 written out") << QByteArray("2001:db8:0:0:0:0:0:1") << QByteArray("|2|2001:db8::1|5001|");
        QTest::newRow("scope dropped") << QByteArray("fe80::1%eth0") << QByteArray("|2|fe80::1|5001|");
        QTest::newRow("mapped ipv4") << QByteArray("::ffff:10.0.0.2") << QByteArray("|1|10.0.0.2|5001|");
        // A host name or an empty string is not a numeric address and gives an empty argument.
        QTest::newRow("host name") << QByteArray("localhost") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void eprt()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, argument);
        QCOMPARE(EprtArgument(address, 5001), argument);
    }

    void features_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("expected");  // the announced features, in the order of the struct
        QTest::addColumn<QByteArray>("facts");
        using L = QList<QByteArray>;
        // Feature lines start with a space. MLST sets the mlsd flag, and its facts lose the '*'
        // marks. PASV has no flag, and AUTH SSL alone sets nothing, as the later rows show.
        QTest::newRow("pyftpdlib tls") << L{"211-Features supported:", " AUTH TLS;SSL;", " EPRT", " EPSV",
                                            " MDTM", " MLST type*;perm;size*;modify*;unique*;unix.mode;",
                                            " PBSZ", " PROT", " REST STREAM", " SIZE", " UTF8", "211 End FEAT."}
                                       << QByteArray("epsv eprt mlsd utf8 auth pbsz prot size mdtm rest")
                                       << QByteArray("type;perm;size;modify;unique;unix.mode");
        // "AUTH TLS" sets auth even when "AUTH SSL" comes first; "REST STREAM" sets rest.
        QTest::newRow("vsftpd style") << L{"211-Features:", " AUTH SSL", " AUTH TLS", " EPSV", " PASV",
                                           " REST STREAM", "211 End"}
                                      << QByteArray("epsv auth rest") << QByteArray();
        // Names match in any case and trailing blanks are ignored, but a line starting with a tab
        // is not read as a feature.
        QTest::newRow("lower case, tab-led line ignored") << L{"211-x", " mlst Type*;Size*;", "\tepsv", " utf8 ", "211 e"}
                                          << QByteArray("mlsd utf8") << QByteArray("type;size");
        QTest::newRow("blanks around facts and marks") << L{"211-x", " MLST size *; modify*;unix.mode ;", "211 e"}
                                                       << QByteArray("mlsd") << QByteArray("size;modify;unix.mode");
        // Bare REST without STREAM does not set rest, and AUTH SSL without TLS does not set auth.
        QTest::newRow("ssl only, rest without stream") << L{"211-x", " AUTH SSL", " REST", "211 e"} << QByteArray()
                                                       << QByteArray();
        // A reply that is not a 211 list gives no features and no facts.
        QTest::newRow("not understood") << L{"500 FEAT not understood"} << QByteArray() << QByteArray();
        // Words on the 211 opening and closing lines are not read as features.
        QTest::newRow("names in text lines") << L{"211-EPSV MLST UTF8", "211 EPSV"} << QByteArray() << QByteArray();
    }
    void features()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, facts);
        const TFtpFeatures f = ParseFeatures(lines);
        QList<QByteArray> got;
        const std::pair<bool, const char *> flags[] = {{f.Epsv, "epsv"}, {f.Eprt, "eprt"}, {f.Mlsd, "mlsd"},
                                                       {f.Utf8, "utf8"}, {f.AuthTls, "auth"}, {f.Pbsz, "pbsz"},
                                                       {f.Prot, "prot"}, {f.Size, "size"}, {f.Mdtm, "mdtm"},
                                                       {f.Rest, "rest"}};
        // The flags are listed in the order of the struct, so each expected string names them in
        // that order.
        for (const auto &[on, name] : flags)
            if (on)
                got.append(name);
        QCOMPARE(got.join(' '), expected);
        // Facts keep the order the server listed them in.
        QCOMPARE(f.MlstFacts.join(';'), facts);
    }

    // FEAT lines -> the digest the client asks for: algorithm, by HASH or not, OPTS HASH first.
    void digestChoice_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("opts");
        using L = QList<QByteArray>;
        // SHA-256 is taken over both SHA-512 and the current SHA-1. Since SHA-1 carries the '*',
        // OPTS HASH must switch the algorithm first.
        QTest::newRow("proftpd: SHA-1 current, SHA-256 offered")
            << L{"211-Features:", " HASH CRC32;MD5;SHA-1*;SHA-256;SHA-512;", " XCRC", " XMD5", " XSHA1", " XSHA256",
                 " XSHA512", "211 End"}
            << QStringLiteral("SHA-256") << QByteArray("HASH /a b") << true;
        // When the chosen algorithm already carries the '*', no OPTS is needed.
        QTest::newRow("current is the strongest") << L{"211-x", " HASH SHA-256*;MD5", "211 e"}
                                                  << QStringLiteral("SHA-256") << QByteArray("HASH /a b") << false;
        // SHA-512 through XSHA512 wins over HASH offering only MD5 and CRC32, so the command is
        // the X-command.
        QTest::newRow("x-command stronger than hash")
            << L{"211-x", " HASH MD5*;CRC32", " XSHA512", "211 e"} << QStringLiteral("SHA-512")
            << QByteArray("XSHA512 /a b") << false;
        // Lower-case names and "sha256" without a dash are recognized; MD5 is current, so OPTS is
        // still needed.
        QTest::newRow("lower case and no dash") << L{"211-x", " hash sha256;md5*", "211 e"}
                                                << QStringLiteral("SHA-256") << QByteArray("HASH /a b") << true;
        QTest::newRow("crc only") << L{"211-x", " XCRC", "211 e"} << QStringLiteral("CRC-32")
                                  << QByteArray("XCRC /a b") << false;
        // A bare XSHA gives no algorithm, and the plan stays empty.
        QTest::newRow("XSHA alone says nothing of its length") << L{"211-x", " XSHA", "211 e"} << QString()
                                                               << QByteArray() << false;
        QTest::newRow("unknown algorithms") << L{"211-x", " HASH BLAKE3*;TIGER", "211 e"} << QString()
                                            << QByteArray() << false;
        QTest::newRow("none") << L{"211-x", " SIZE", " MDTM", "211 e"} << QString() << QByteArray() << false;
    }
    void digestChoice()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QString, algorithm);
        QFETCH(QByteArray, command);
        QFETCH(bool, opts);
        const TDigestPlan plan = ChooseDigest(ParseFeatures(lines));
        QCOMPARE(DigestName(plan.Algorithm), algorithm);
        // The path follows after one space without quoting, even though it contains a blank.
        QCOMPARE(DigestCommand(plan, "/a b"), command);
        QCOMPARE(plan.NeedsOpts, opts);
    }

    // Final reply lines of HASH and the X-commands; an empty result means no digest was told.
    void digestReplies_data()
    {
        QTest::addColumn<bool>("byHash");
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("digest");
        const QByteArray sha = "a948904f2f0f479b8f8197694b30184b0d2ed1c1cd2a1ec0fb85d299a192a447";
        const int s256 = int(TDigestAlgorithm::Sha256), crc = int(TDigestAlgorithm::Crc32), md5 = int(TDigestAlgorithm::Md5);
        // A HASH reply carries the name, a byte range and the digest, then an optional file name.
        // The range must run from 0 to the size passed in, here 12, so "0-11" and "1-12" give
        // nothing.
        QTest::newRow("hash") << true << s256 << "213 SHA-256 0-12 " + sha + " /home/a b.txt" << sha;
        QTest::newRow("hash without name") << true << s256 << "213 SHA-256 0-12 " + sha << sha;
        QTest::newRow("hash of part of the file") << true << s256 << "213 SHA-256 0-11 " + sha + " a" << QByteArray();
        QTest::newRow("hash from an offset") << true << s256 << "213 SHA-256 1-12 " + sha + " a" << QByteArray();
        // The name in the reply must match the planned algorithm.
        QTest::newRow("hash of another algorithm") << true << s256 << "213 SHA-1 0-12 " + sha + " a" << QByteArray();
        // The digest must be hex of the algorithm's full length, 64 digits for SHA-256; a short or
        // non-hex value gives nothing.
        QTest::newRow("hash too short") << true << s256 << QByteArray("213 SHA-256 0-12 a94890 a") << QByteArray();
        QTest::newRow("hash not hex") << true << s256 << "213 SHA-256 0-12 " + sha.left(63) + "g a" << QByteArray();
        QTest::newRow("hash garbled range") << true << s256 << "213 SHA-256 x-12 " + sha << QByteArray();
        QTest::newRow("hash crc") << true << crc << QByteArray("213 CRC32 0-12 af083b2d a.txt") << QByteArray("af083b2d");
        // An X-command reply gives the digest as one word among others, before or after a name;
        // upper case is folded to lower.
        QTest::newRow("x upper case") << false << s256 << "250 " + sha.toUpper() << sha;
        QTest::newRow("x with name after") << false << s256 << "213 " + sha + " /a b" << sha;
        QTest::newRow("x with name before") << false << s256 << "213 /a " + sha << sha;
        // A CRC shorter than 8 hex digits is padded with leading zeros, so 83B2D becomes 00083b2d;
        // nine digits are refused.
        QTest::newRow("x crc without leading zeros") << false << crc << QByteArray("250 83B2D") << QByteArray("00083b2d");
        QTest::newRow("x crc too long") << false << crc << QByteArray("250 1AF083B2D") << QByteArray();
        // 32 hex digits do not fit SHA-256's 64, so an MD5 value under a SHA-256 plan is refused.
        QTest::newRow("x md5 is not sha") << false << s256 << QByteArray("250 6F5902AC237024BDD0C176CB93063DC4") << QByteArray();
        QTest::newRow("x md5") << false << md5 << QByteArray("250 6F5902AC237024BDD0C176CB93063DC4")
                               << QByteArray("6f5902ac237024bdd0c176cb93063dc4");
        // A reply with only a code carries no digest.
        QTest::newRow("code only") << false << s256 << QByteArray("250") << QByteArray();
    }
    void digestReplies()
    {
        QFETCH(bool, byHash);
        QFETCH(int, algorithm);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, digest);
        TDigestPlan plan;
        plan.Algorithm = TDigestAlgorithm(algorithm);
        plan.ByHash = byHash;
        // 12 is the file size checked against the HASH range.
        QCOMPARE(ParseDigestReply(reply, plan, 12), digest);
    }

    // The client's digests, fed in pieces as a transfer feeds them, against known values; a
    // large stream (digested on the helper thread) against the digest of its bytes at once.
    void clientDigests_data()
    {
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("sha-256") << int(TDigestAlgorithm::Sha256)
                                 << QByteArray("a948904f2f0f479b8f8197694b30184b0d2ed1c1cd2a1ec0fb85d299a192a447");
        QTest::newRow("sha-1") << int(TDigestAlgorithm::Sha1) << QByteArray("22596363b3de40b06f981fb85d82312e8c0ed511");
        QTest::newRow("md5") << int(TDigestAlgorithm::Md5) << QByteArray("6f5902ac237024bdd0c176cb93063dc4");
        QTest::newRow("crc-32") << int(TDigestAlgorithm::Crc32) << QByteArray("af083b2d");
    }
    void clientDigests()
    {
        QFETCH(int, algorithm);
        QFETCH(QByteArray, hex);
        // The two pieces make up "hello world\n", so the expected hex is that text's digest, and
        // adding in pieces must not change the result.
        TFileDigest digest{TDigestAlgorithm(algorithm)};
        digest.Add("hello ");
        digest.Add("world\n");
        QCOMPARE(digest.Hex(), hex);
        // Each algorithm's hex length agrees with DigestHexLength, for example 8 for CRC-32 and 64
        // for SHA-256.
        QCOMPARE(digest.Hex().size(), DigestHexLength(digest.Algorithm()));
        QTemporaryFile file;
        QVERIFY(file.open());
        // The same twelve bytes go to a file, so AddFile must give the same hex as Add.
        file.write("hello world\n");
        file.close();
        TFileDigest whole{TDigestAlgorithm(algorithm)};
        QVERIFY(whole.AddFile(file.fileName()));
        QCOMPARE(whole.Hex(), hex);

        // 40 << 20 is 41,943,040 bytes. i * 7 alone would repeat every 256 bytes; adding i >> 13
        // shifts the pattern every 8192 bytes.
        QByteArray large(40 << 20, Qt::Uninitialized);
        char *bytes = large.data();
        for (qsizetype i = 0; i < large.size(); ++i)
            bytes[i] = char(i * 7 + (i >> 13));
        TFileDigest streamed{TDigestAlgorithm(algorithm)};
        // 300,000-byte pieces give 140 calls, the last one short at 243,040 bytes.
        for (qsizetype at = 0; at < large.size(); at += 300000)
            streamed.Add(large.mid(at, 300000));
        TFileDigest once{TDigestAlgorithm(algorithm)};
        once.Add(large);
        // Streamed pieces and one whole buffer must agree; only their equality is checked, not a
        // known value.
        QCOMPARE(streamed.Hex(), once.Hex());
        // Dropped before the end: the helper stops without a digest.
        TFileDigest dropped{TDigestAlgorithm(algorithm)};
        // Hex is never called on dropped, which goes out of scope when the slot ends; the slot
        // must still return normally.
        for (qsizetype at = 0; at < large.size(); at += 300000)
            dropped.Add(large.mid(at, 300000));
    }
};

QTEST_GUILESS_MAIN(TestReplyText)
#include "tst_replytext.moc"
