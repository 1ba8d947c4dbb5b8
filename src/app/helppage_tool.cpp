// tarnel-helppage README OUTDIR
// Makes the help page that 帮助主题 opens: the user's part of the README (its introduction,
// the desktop program and tarnel-cli) as OUTDIR/index.html, with the pictures it shows.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextDocument>

#include <cstdio>

namespace {
// The introduction and the sections a user reads; the rest is for developers.
QString UserPart(const QString &readme)
{
    const QStringList kept = {QStringLiteral("The desktop program"), QStringLiteral("tarnel-cli")};
    QString out;
    bool keep = true;  // the introduction before the first section
    for (const QString &line : readme.split(u'\n')) {
        if (line.startsWith(QLatin1String("## ")))
            keep = kept.contains(line.mid(3).trimmed());
        if (keep)
            out += line + u'\n';
    }
    return out;
}
}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    if (a.size() != 3) {
        std::fprintf(stderr, "usage: tarnel-helppage README OUTDIR\n");
        return 2;
    }
    QFile readme(a[1]);
    if (!readme.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tarnel-helppage: cannot read %s\n", qPrintable(a[1]));
        return 1;
    }
    const QString markdown = UserPart(QString::fromUtf8(readme.readAll()));
    QTextDocument doc;
    doc.setMarkdown(markdown);
    doc.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Tarnel 帮助"));

    const QDir out(a[2]);
    const QString source = QFileInfo(a[1]).absolutePath();
    static const QRegularExpression picture(QStringLiteral(R"(!\[[^\]]*\]\(([^)\s]+)\))"));
    for (auto it = picture.globalMatch(markdown); it.hasNext();) {
        const QString path = it.next().captured(1);
        const QString target = out.filePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        if (!QFile::copy(QDir(source).filePath(path), target)) {
            std::fprintf(stderr, "tarnel-helppage: cannot copy %s\n", qPrintable(path));
            return 1;
        }
    }
    // Pictures no wider than the browser's window, text in a readable column.
    QString html = doc.toHtml();
    html.replace(QStringLiteral("</head>"),
                 QStringLiteral("<style>body { max-width: 60em; margin: 1em auto; font-family: sans-serif; line-height: 1.4 }"
                                " img { max-width: 100%; height: auto }</style></head>"));
    QFile page(out.filePath(QStringLiteral("index.html")));
    if (!out.mkpath(QStringLiteral(".")) || !page.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || page.write(html.toUtf8()) < 0) {
        std::fprintf(stderr, "tarnel-helppage: cannot write %s\n", qPrintable(page.fileName()));
        return 1;
    }
    return 0;
}
