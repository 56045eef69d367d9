#pragma once

#include <QString>

class QFont;
class QSize;

// A word-wrapped label ends its lines only where words may end, so a word
// wider than the label (a long path, a name without spaces) runs past its
// edge and is cut off there, with whatever follows it on its line.
//
// Returns the text to show in a word-wrapped label whose contents are
// `room`, drawn with `font` and `alignment`. A text whose words all fit is
// returned as it is, so it is laid out exactly as before. In a word wider
// than the room, zero-width breaks (U+200B) are put where the line must
// end: after a path separator where one is on that line, else between two
// characters as the user sees them (never inside a surrogate pair or a
// combined character), measured by the font's own widths. Only where that
// text is still taller than the room are the words wider than a line
// shortened in their middle ("…") to one width for all, keeping each one's
// start and end: the largest width tried (whole lines, parts of one, some
// sixteen letters at the least) at which the whole text fits; a text that
// is too tall even so is shown at that least, cut at the bottom.
QString fitTextWithin(const QString& text, const QFont& font, int alignment, const QSize& room);
