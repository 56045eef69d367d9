#pragma once

#include <QString>
#include <QStringList>

// The instrument's own display shows four items (A to D) in a normal and a
// harmonics mode. These constant tables name what each item can show: the
// program's item names beside the names the instrument's settings use, the
// list of every normal function (whose positions the instrument stores),
// and the choices offered per item and mode. Positions in the lists are
// data: they are stored and compared, so the order never changes.
namespace DisplayItems {

// Program names and the instrument's names of the same functions, row by
// row (31 rows each).
const QStringList& programNames();
const QStringList& instrumentNames();

// The instrument's name ("THD_A%") to the program's ("Ithd"); a name found
// in no row gives "U".
QString toProgramName(const QString& instrumentName);
// The program's name to the instrument's; a name found in no row gives "V".
QString toInstrumentName(const QString& programName);

// Every function a normal display item can show (32 entries), in the order
// whose positions the instrument stores.
const QStringList& allFunctionList();
// The name at a stored position; a position beyond the last gives the last
// entry, a negative one the first.
QString functionAt(int index);
// The stored position of a name; -1 for a name that is not in the list.
int functionIndex(const QString& name);

// The choices of one display item (0 to 3 for A to D) in the normal or the
// harmonics mode, as a copy; empty for an item outside 0 to 3.
QStringList itemFunctionList(int item, bool harmonics);

} // namespace DisplayItems
