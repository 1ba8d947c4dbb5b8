/*
 * Converts between the settings' stored forms and Qt's: colours as 32-bit numbers, font styles as
 * four bits, and fonts from a name, a size and those bits; it also loads Qt's own Chinese texts.
 * ColorValue undoes StoredColor for plain colours, and FontStyleBits undoes ApplyFontStyle, which
 * StoredFont applies last.
 */
#include "uistyle.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLibraryInfo>
#include <QtCore/QTranslator>
#include <QtGui/QGuiApplication>

QColor StoredColor(qint32 value, const QPalette &palette)
{
    // Unsigned, so the tests see the raw bits; any value whose top byte is all ones takes the
    // system branch, and only its low byte picks the role.
    const quint32 v = quint32(value);
    if ((v & 0xFF000000u) == 0xFF000000u) {
        switch (v & 0xFFu) {
        case 1: return palette.color(QPalette::Window);           // desktop
        case 4: return palette.color(QPalette::Window);           // menu
        case 5: return palette.color(QPalette::Base);             // window
        case 7: return palette.color(QPalette::WindowText);       // menu text
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 15: return palette.color(QPalette::Button);          // button face
        case 16: return palette.color(QPalette::Dark);            // button shadow
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);  // grey text
        case 18: return palette.color(QPalette::ButtonText);
        case 20: return palette.color(QPalette::Light);           // button highlight
        case 23: return palette.color(QPalette::ToolTipText);     // info text
        case 24: return palette.color(QPalette::ToolTipBase);     // info background
        default: return palette.color(QPalette::Text);
        }
    }
    // The low byte is red: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint32 ColorValue(const QColor &color)
{
    // Alpha is dropped and the top byte stays 0, so the value never reaches StoredColor's system
    // branch.
    return qint32(quint32(color.red()) | quint32(color.green()) << 8 | quint32(color.blue()) << 16);
}

void ApplyFontStyle(QFont &font, int style)
{
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
}

int FontStyleBits(const QFont &font)
{
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

QFont StoredFont(const QString &name, int pointSize, int style)
{
    QFont font = QGuiApplication::font();
    const bool windowsDefault = name.compare(QLatin1String("Ms Sans Serif"), Qt::CaseInsensitive) == 0;
    if (!name.isEmpty() && !windowsDefault)
        font.setFamilies({name, font.family()});
    // A size of 0 or less keeps the desktop size; ("Ms Sans Serif", 10, 1) gives the desktop
    // family at 10 points, bold.
    if (pointSize > 0 && !(windowsDefault && pointSize == 8))
        font.setPointSize(pointSize);
    ApplyFontStyle(font, style);
    return font;
}

bool InstallQtTranslations()
{
    auto *texts = new QTranslator(QCoreApplication::instance());
    if (!texts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return false;
    }
    return QCoreApplication::installTranslator(texts);
}
