#pragma once
// Driving windows in offscreen tests: controls by object name, modal windows from inside
// their exec().
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <functional>

template <typename T>
T *Find(QObject *w, const char *name)
{
    T *found = w->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

// Runs `step` on the next modal window that opens (a dialog or a message box) from inside
// that window's exec(). A step that failed closes every modal window, so no test hangs.
inline void WhenModal(std::function<void(QWidget *)> step, int timeoutMs = 10000)
{
    QWidget *before = QApplication::activeModalWidget();
    auto *timer = new QTimer;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, before, deadline, step] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            step(modal);
            if (QTest::currentTestFailed())
                while (QWidget *open = QApplication::activeModalWidget())
                    open->close();
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            qWarning("no modal window opened");
        }
    });
    timer->start(10);
}

// Answers the next message box with `button` and hands its text to `text`.
inline void AnswerBox(QMessageBox::StandardButton button, QString *text = nullptr)
{
    WhenModal([button, text](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            qWarning("not a message box: %s", qPrintable(w->objectName()));
            w->close();
            return;
        }
        if (text)
            *text = box->text();
        if (QAbstractButton *b = box->button(button))
            b->click();
        else
            box->close();
    });
}

// Clicks a push button found by its object name.
inline void Click(QObject *w, const char *name)
{
    if (auto *b = Find<QAbstractButton>(w, name))
        b->click();
}
