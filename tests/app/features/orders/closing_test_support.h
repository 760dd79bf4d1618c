#pragma once

#include "tests/support/recording_share.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace kobu::test {

// Every page's text, whitespace simplified.
QString readPdfText(const QByteArray& bytes);

} // namespace kobu::test
