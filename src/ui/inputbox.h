#pragma once
#include <QtCore/QString>

class QWidget;

// Asks for one line of text in a box with `caption` as its title; the prompt names the line
// edit for screen readers and outside automation. False when the user cancelled.
bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value);
