#pragma once

#include <QByteArray>
#include <QStringList>

// The entries of a "ModuleVer.cfg" text as "name Down UpFinish", in file order.
QStringList ModuleVerSummary(const QByteArray& text);
