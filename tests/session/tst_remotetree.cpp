// The remote folder tree model on its own: sorted children, the icon states, and the
// case-insensitive find that renames a node whose path changed case.
#include "tremotetreemodel.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

class TestRemoteTree : public QObject {
    Q_OBJECT

private slots:
    // Children sort without regard to case and keep their own spelling. Alpha comes before alpha0
    // as its prefix, and beta before Beta2. The result is Alpha, alpha0, beta, Beta2, gamma,
    // whatever order AddChild was called in.
    void childrenSortedWithoutCase()
    {
        TRemoteTreeModel m;
        // The tester checks the model's structure after every change and reports a broken
        // invariant as a QtTest failure.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex root = m.AddRoot(QStringLiteral("host"));
        for (const char *name : {"beta", "Alpha", "gamma", "Beta2", "alpha0"})
            m.AddChild(root, name, QByteArray("/") + name);
        QStringList texts;
        for (int i = 0; i < m.rowCount(root); ++i)
            texts << m.index(i, 0, root).data().toString();
        QCOMPARE(texts, (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha0"), QStringLiteral("beta"),
                                     QStringLiteral("Beta2"), QStringLiteral("gamma")}));
        // A child's parent must compare equal to the root index it was added under.
        QCOMPARE(m.index(0, 0, root).parent(), root);
    }

    void iconStates()
    {
        TRemoteTreeModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex root = m.AddRoot(QStringLiteral("host"));
        const QModelIndex a = m.AddChild(root, "a", "/a");
        auto icon = [](const QModelIndex &i) { return TTreeIcon(i.data(TRemoteTreeModel::IconStateRole).toInt()); };
        // A new root starts closed and a new child starts disabled; a child shows opened only once
        // it is listed and selected.
        QCOMPARE(icon(root), tiClosed);
        QCOMPARE(icon(a), tiDisabled);
        m.SetSelected(a);
        QCOMPARE(icon(a), tiDisabled);  // not listed: disabled even while selected
        m.MarkListed(a);
        QCOMPARE(icon(a), tiOpened);
        QVERIFY(m.Info(a)->Listed);
        // Selecting another node closes the listed one. The root shows opened when selected even
        // though it was never marked listed, and its path is "/".
        m.SetSelected(root);
        QCOMPARE(icon(a), tiClosed);
        QCOMPARE(icon(root), tiOpened);
        QVERIFY(!m.Info(root)->Listed);
        QCOMPARE(m.Info(root)->Path, QByteArray("/"));
    }

    // Children missing from a fresh listing go, with their own children; the rest stay.
    void keepChildren()
    {
        TRemoteTreeModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex root = m.AddRoot(QStringLiteral("host"));
        for (const char *name : {"a", "b", "c", "d"})
            m.AddChild(root, name, QByteArray("/") + name);
        m.AddChild(m.FindNode("/b"), "inner", "/b/inner");
        // Only /a and /c stay: /x is not added, and /b goes together with its child /b/inner.
        m.KeepChildren(root, {"/a", "/c", "/x"});
        QStringList texts;
        for (int i = 0; i < m.rowCount(root); ++i)
            texts << m.index(i, 0, root).data().toString();
        QCOMPARE(texts, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
        QVERIFY(!m.FindNode("/b/inner").isValid());
        // An empty list removes every child.
        m.KeepChildren(root, {});
        QCOMPARE(m.rowCount(root), 0);
    }

    void findNode_data()
    {
        QTest::addColumn<QByteArray>("lookup");
        QTest::addColumn<QByteArray>("foundPath");
        QTest::addColumn<bool>("renamed");
        // Lookups ignore a trailing slash. A path equal but for case finds the node, takes the
        // looked-up spelling ("/PUB/docs") and counts as renamed. A missing path gives an invalid
        // index.
        QTest::newRow("root by empty") << QByteArray("/") << QByteArray("/") << false;
        QTest::newRow("exact") << QByteArray("/pub/Docs") << QByteArray("/pub/Docs") << false;
        QTest::newRow("trailing slash") << QByteArray("/pub/Docs/") << QByteArray("/pub/Docs") << false;
        QTest::newRow("case differs") << QByteArray("/PUB/docs/") << QByteArray("/PUB/docs") << true;
        QTest::newRow("missing") << QByteArray("/pub/none") << QByteArray() << false;
    }

    void findNode()
    {
        QFETCH(QByteArray, lookup);
        QFETCH(QByteArray, foundPath);
        QFETCH(bool, renamed);
        TRemoteTreeModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex root = m.AddRoot(QStringLiteral("host"));
        const QModelIndex pub = m.AddChild(root, "pub", "/pub");
        const QModelIndex docs = m.AddChild(pub, "Docs", "/pub/Docs");
        m.AddChild(docs, "inner", "/pub/Docs/inner");
        // Docs is listed and has a child, so the renamed row can show that both are dropped.
        m.MarkListed(docs);

        const QModelIndex hit = m.FindNode(lookup);
        // A null Info for the hit is read as an empty path, which is what the missing row expects.
        QCOMPARE(m.Info(hit) ? m.Info(hit)->Path : QByteArray(), foundPath);
        if (!renamed) {
            // Exact and trailing-slash lookups leave Docs as it was: its child and its listed flag
            // stay.
            if (hit == docs) {
                QCOMPARE(m.rowCount(docs), 1);
                QVERIFY(m.Info(docs)->Listed);
            }
            return;
        }
        QCOMPARE(hit, docs);
        // A case rename shows the new spelling and goes back to disabled. It also forgets that it
        // was listed and loses its children, so the next selection lists it anew.
        QCOMPARE(hit.data().toString(), QStringLiteral("docs"));
        QCOMPARE(hit.data(TRemoteTreeModel::IconStateRole).toInt(), int(tiDisabled));
        QVERIFY(!m.Info(hit)->Listed);
        QCOMPARE(m.rowCount(hit), 0);
    }

    void clearForgetsEverything()
    {
        TRemoteTreeModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex root = m.AddRoot(QStringLiteral("host"));
        m.SetSelected(m.AddChild(root, "a", "/a"));
        // Clear forgets the root, the selection and every path at once.
        m.Clear();
        QVERIFY(m.IsEmpty());
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(!m.Selected().isValid());
        QVERIFY(!m.FindNode("/a").isValid());
    }
};

QTEST_GUILESS_MAIN(TestRemoteTree)
#include "tst_remotetree.moc"
