/*
 * A read-only, non-wrapping log pane that colours each line by the prefix before its first tab.
 * ApplyDisplaySettings stores the prefixes, colours and font, clears the pane and sets one tab
 * stop past the widest prefix. AddLogLine appends each line as its own block in the colour its
 * prefix picks, then scrolls to the end.
 */
#include "tmessagelog.h"

#include "uistyle.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextOption>
#include <QtWidgets/QScrollBar>

TMessageLog::TMessageLog(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    // Read with the keyboard too: a screen reader follows the caret through the lines.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
    m_color = palette().color(QPalette::Text);
}

void TMessageLog::ApplyDisplaySettings(const TDisplaySettings &display)
{
    m_display = display;
    // Cleared because the existing lines kept the former font and colours.
    clear();
    const QFont font = StoredFont(display.LogFontName, display.LogFontSize, display.LogFontStyle);
    setFont(font);
    document()->setDefaultFont(font);
    const QFontMetricsF metrics(font, this);
    qreal widest = 0;
    for (const QString &prefix : {display.LogInfoText, display.LogCommandText, display.LogResponseText,
                                  display.LogErrorText})
        widest = qMax(widest, metrics.horizontalAdvance(QString(prefix).remove(u'\t')));
    // The width is taken as points, so the widest prefix still has room before the stop.
    m_tabStop = widest * logicalDpiX() / 72.0;
    QTextOption option = document()->defaultTextOption();
    // For a widest prefix of 40 at 96 dots per inch, the stop lands at 53.3.
    option.setTabs({QTextOption::Tab(m_tabStop, QTextOption::LeftTab)});
    option.setWrapMode(QTextOption::NoWrap);
    document()->setDefaultTextOption(option);
    m_color = StoredColor(display.LogInfoColor, palette());
}

void TMessageLog::AddLogLine(const QString &text, bool isError)
{
    QString line = text;
    // Line breaks are removed so each call adds exactly one block.
    line.remove(QStringLiteral("\r\n"));
    line.remove(u'\r');
    line.remove(u'\n');
    const qsizetype tab = line.indexOf(u'\t');
    // A line without a tab is not shown at all.
    if (tab < 0)
        return;
    // The prefix includes the tab and is upper-cased, so it matches a stored prefix text
    // regardless of case.
    const QString prefix = line.left(tab + 1).toUpper();
    const TDisplaySettings &d = m_display;
    // An unknown prefix keeps the previous line's colour, since m_color persists between calls.
    // isError affects only the response colour.
    if (prefix == d.LogCommandText.toUpper())
        m_color = StoredColor(d.LogCommandColor, palette());
    else if (prefix == d.LogResponseText.toUpper())
        m_color = StoredColor(isError ? d.LogResponseErrColor : d.LogResponseColor, palette());
    else if (prefix == d.LogErrorText.toUpper())
        m_color = StoredColor(d.LogErrorColor, palette());
    else if (prefix == d.LogInfoText.toUpper())
        m_color = StoredColor(d.LogInfoColor, palette());

    QTextCharFormat format;
    QFont font = StoredFont(d.LogFontName, d.LogFontSize, d.LogFontStyle);
    format.setFont(font);
    format.setForeground(m_color);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // A new block is added only after existing text, so the pane never starts with an empty line.
    if (!document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line, format);
    // Keeps the newest line in view.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
