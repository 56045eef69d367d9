#pragma once

class QWidget;

// The forms give many labels, radio buttons, check boxes and drop-down lists
// a fixed width chosen for one particular font. Where the font the program
// really gets (or a translation, or a list filled at run time) needs more
// room, the text would be cut: this widens each such control below `root`
// to what its text needs by its own font metrics (a drop-down list to its
// widest item and the text it shows). Controls that fit are left as they
// are. Run it after the form is set up, again after each retranslation and
// after lists are filled.
void fitTextWidths(QWidget* root);
// The same for one control, for a list a page has just filled.
void fitTextWidth(QWidget* control);
