#pragma once

#include <QString>
#include <QStringList>

// The Korean line beside a port that would not open: what is wrong and what
// to do, with the ports this PC has (`ports`: names as the environment setup
// offers them; the COM names are left out, they stand for no device of
// their own here).
QString portHelp(const QString& portName, const QStringList& ports);
