// The analyzer's side of the value formatter: max-hold bookkeeping that
// settings changes and new configuration blocks trigger.

#include "core/poweranalyzer.h"

void PowerAnalyzer::clearHeldByAverage() {}

void PowerAnalyzer::enableHeld(bool on)
{
    Q_UNUSED(on);
}

void PowerAnalyzer::clearHeld(int element, int itemType)
{
    Q_UNUSED(element);
    Q_UNUSED(itemType);
}

void PowerAnalyzer::clearHeldAll(int itemType)
{
    Q_UNUSED(itemType);
}

void PowerAnalyzer::clearHeldOnConfig(int element)
{
    Q_UNUSED(element);
}
