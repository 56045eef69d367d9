#pragma once

class QWidget;

// The forms give many labels, radio buttons and check boxes a fixed width
// chosen for one particular font. Where the font the program really gets
// (or a translation) needs more room, the text would be cut: this widens
// each such control below `root` to what its text needs by its own font
// metrics. Controls that fit are left as they are. Run it after the form is
// set up and again after each retranslation.
void fitTextWidths(QWidget* root);
