#pragma once

// The numeric view's tests connect an analyzer from hand-made instrument
// data: a model, a settings mirror text and the installed elements.

#include "core/poweranalyzer.h"
#include "support/instrumentdata.h"

#include <QByteArray>
#include <QString>

namespace NumericTest {

using namespace InstrumentData;

// Connects the analyzer as the given model with the given installed elements
// and settings text.
inline void connectAs(PowerAnalyzer& pa, const QString& model, quint32 mask, const QByteArray& ini)
{
    pa.setModel(model);
    deliverSettings(pa, ini);
    pa.setConfig(configBlock(mask));
}

} // namespace NumericTest
