/*
 * Checks the rules of a line edit that refuses bad keys while the user types and judges the whole
 * entry again when the edit ends, first through its validators alone and then through the field
 * itself. A slot ending in _data fills a table of rows, and the slot of the same name without the
 * ending runs once per row and fetches the columns by name. The later tests put the field in an
 * active window and leave it by click, Tab or Return, comparing the text shown and the count of
 * editingFinished signals. Fields are set up in a fixed order: kind, range, digits, reference
 * text, and then focus, because the text present at focus-in is what a failed edit returns to.
 */
#include "support/fieldedit.h"
#include "support/testenv.h"

#include "controls/doublevalidator.h"
#include "controls/elementlineedit.h"
#include "controls/intvalidator.h"
#include "controls/mylineedit.h"

#include <QContextMenuEvent>
#include <QVBoxLayout>

namespace {
// A field set up the way every settings page does it.
void configure(MyLineEdit& edit, int kind, double bottom, double top, int digits, int decimals)
{
    // The kind comes first because setRange acts on the check already chosen:
    // emptyRangeRemovesTheCheck shows a range call taking the kind away again. Bounds travel as
    // double for integer fields too, so their rows give whole numbers such as 10.0 and 99.0.
    edit.setValidatorType(kind);
    edit.setRange(bottom, top);
    edit.setDigits(digits, decimals);
}

// The field takes its reference text when it gains the focus.
void focusIn(MyLineEdit& edit)
{
    // sendEvent delivers the event before it returns, so a field that was never shown still runs
    // its focus-in handling. The text must be set before this call, or the reference would be
    // whatever the field held earlier.
    QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(&edit, &event);
}

// A field in an active window beside a second field, where a click ends
// the edit.
struct FieldWindow
{
    // Members are initialised in declaration order, so window must stay first: both fields take
    // its address as their parent. The window owns and deletes them, which makes the plain
    // pointers valid for as long as this struct lives.
    QWidget window;
    MyLineEdit* edit = new MyLineEdit(&window);
    QLineEdit* other = new QLineEdit(&window);

    // The layout gives the two fields separate places. Without it both children would lie at the
    // window's origin, and a click meant for one could land on the other.
    FieldWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
    }
    // Returns false if the window does not become active within the wait, so callers wrap it in
    // QVERIFY. Going on without activation would make the focus steps fail later, for a reason
    // that is harder to see.
    bool show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
};
} // namespace

// The private slots are run by the test framework in the order they are declared. Each test builds
// its own validator or field, so no state passes from one to the next and a test can be run alone.
class TestMyLineEdit : public QObject
{
    Q_OBJECT
private slots:
    // Rows for the decimal validator called directly. States are kept as int, matching the cast in
    // the test. The rows expect Acceptable or Invalid and never Intermediate: an unfinished entry
    // such as "5" in 10 to 100 counts as acceptable here, and the range is enforced when the edit
    // ends.
    void doubleValidator_data()
    {
        // The values streamed into a row must follow these columns in number, order and type, and
        // the names must match the QFETCH lines of the test. A new column therefore means a change
        // to all the rows below.
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        // The two limits differ in their last decimal, so -99999.999 lies one thousandth below the
        // bottom while 99999.999 is still the top.
        const double B = -99999.998, T = 99999.999;
        const int ok = QValidator::Acceptable, bad = QValidator::Invalid;
        QTest::newRow("empty") << B << T << 8 << 3 << "" << ok;
        QTest::newRow("in range") << B << T << 8 << 3 << "12.345" << ok;
        QTest::newRow("four decimals") << B << T << 8 << 3 << "12.3456" << bad;
        // More digits can only take 100000 further from the top of 99999.999, so it is refused at
        // once. The next row is the mirror case: -99999.999 is already below -99999.998.
        QTest::newRow("above, no way back") << B << T << 8 << 3 << "100000" << bad;
        QTest::newRow("below, no way back") << B << T << 8 << 3 << "-99999.999" << bad;
        QTest::newRow("bottom itself") << B << T << 8 << 3 << "-99999.998" << ok;
        QTest::newRow("leading point") << B << T << 8 << 3 << ".5" << bad;
        QTest::newRow("leading zeros") << B << T << 8 << 3 << "00.5" << bad;
        QTest::newRow("zero point five") << B << T << 8 << 3 << "0.5" << ok;
        QTest::newRow("negative leading zeros") << B << T << 8 << 3 << "-05" << bad;
        // Accepted because typing 12.3 key by key passes through "12."; refusing it would make
        // decimals impossible to type.
        QTest::newRow("trailing point") << B << T << 8 << 3 << "12." << ok;
        QTest::newRow("exponent") << B << T << 8 << 3 << "1.5e3" << ok;
        QTest::newRow("exponent capital") << B << T << 8 << 3 << "1.5E3" << ok;
        // Accepted as the beginning of a negative number because the bottom is below zero. With a
        // bottom of 0.0, further down, the same minus is invalid.
        QTest::newRow("lone minus") << B << T << 8 << 3 << "-" << ok;
        QTest::newRow("not a number") << B << T << 8 << 3 << "1a" << bad;
        QTest::newRow("too many characters") << B << T << 8 << 3 << "9999.9999" << bad;
        QTest::newRow("lone minus, no negatives") << 0.0 << 100.0 << 8 << 3 << "-" << bad;
        QTest::newRow("negative, no negatives") << 0.0 << 100.0 << 8 << 3 << "-5" << bad;
        // 5 is below 10, but one more digit can make it 50, so it must pass while typing. 101 in
        // the next row has already gone past 100 and cannot come back.
        QTest::newRow("below but reachable") << 10.0 << 100.0 << 8 << 3 << "5" << ok;
        QTest::newRow("above the range") << 10.0 << 100.0 << 8 << 3 << "101" << bad;
        // More decimals never lift 1.5 to 10, yet the entry is still accepted while typing; it is
        // the end-of-edit check that turns down a value below the range.
        QTest::newRow("decimal below, left to the end") << 10.0 << 100.0 << 8 << 3 << "1.5" << ok;
        // The same idea on the negative side: -5 is above the top of -10, but another digit can
        // make it -50.
        QTest::newRow("negative range, above but reachable") << -100.0 << -10.0 << 8 << 3 << "-5" << ok;
        QTest::newRow("negative range, decimal above") << -100.0 << -10.0 << 8 << 3 << "-5.5" << ok;
        QTest::newRow("negative range, zero") << -100.0 << -10.0 << 8 << 3 << "0" << ok;
    }
    // Calls validate without any widget. The validator takes the text and the cursor position by
    // reference, which is why pos is a named variable; it stands at the end of the text, as it
    // does after typing.
    void doubleValidator()
    {
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(int, digits);
        QFETCH(int, decimals);
        QFETCH(QString, input);
        QFETCH(int, state);
        DoubleValidator validator(bottom, top, decimals);
        validator.setTotalDigits(digits);
        int pos = input.size();
        QCOMPARE(int(validator.validate(input, pos)), state);
    }

    // Rows for the integer validator, again with Acceptable or Invalid as the outcomes. It differs
    // from the decimal one in a lone minus, which is invalid here even though the range reaches
    // down to -50, while "-0" as a whole is acceptable.
    void intValidator_data()
    {
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("top");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        const int ok = QValidator::Acceptable, bad = QValidator::Invalid;
        QTest::newRow("empty") << 10 << 99 << "" << ok;
        QTest::newRow("in range") << 10 << 99 << "42" << ok;
        // 5 can still become 50 to 59, all inside 10 to 99, so it passes for now. "100" further
        // down is above 99 and more digits would only enlarge it.
        QTest::newRow("below but could grow") << 10 << 99 << "5" << ok;
        QTest::newRow("zero") << 10 << 99 << "0" << ok;
        QTest::newRow("leading zero") << 10 << 99 << "05" << bad;
        QTest::newRow("double zero") << -50 << 50 << "00" << bad;
        QTest::newRow("minus double zero") << -50 << 50 << "-00" << bad;
        QTest::newRow("minus zero") << -50 << 50 << "-0" << ok;
        QTest::newRow("lone minus") << -50 << 50 << "-" << bad;
        QTest::newRow("plus sign") << -50 << 50 << "+5" << bad;
        QTest::newRow("too many digits") << 10 << 99 << "100" << bad;
        QTest::newRow("negative in range") << -50 << 50 << "-42" << ok;
        QTest::newRow("letters") << 0 << 99 << "4x" << bad;
    }
    void intValidator()
    {
        QFETCH(int, bottom);
        QFETCH(int, top);
        QFETCH(QString, input);
        QFETCH(int, state);
        IntValidator validator(bottom, top);
        int pos = input.size();
        QCOMPARE(int(validator.validate(input, pos)), state);
    }

    // Keystrokes into a configured field, then Return: what the field shows
    // while typing (refused keys are dropped) and after the end-of-edit check.
    // Keys that begin with '=' are pasted in one piece instead.
    void typingAndEndOfEdit_data()
    {
        // A row reads: settings, text before the edit, keys, text shown before Return, text after
        // Return, signal count. Rows of kind 2 hold decimals and rows of kind 1 hold integers, and
        // the latter pass 0 for both digit columns.
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("announced"); // editingFinished: once for a new value, never for a fallback
        const double B = -99999.998, T = 99999.999;
        QTest::newRow("decimal in range") << 2 << B << T << 8 << 3 << "5.000"
                                          << "12.3"
                                          << "12.3"
                                          << "12.300" << 1;
        QTest::newRow("fourth decimal refused") << 2 << B << T << 8 << 3 << "5.000"
                                                << "12.3456"
                                                << "12.345"
                                                << "12.345" << 1;
        // The first five keys give 10000. The sixth would make 100000, above 99999.999, so it is
        // dropped, and Return rewrites what is left with three decimals.
        QTest::newRow("sixth digit refused") << 2 << B << T << 8 << 3 << "5.000"
                                             << "100000"
                                             << "10000"
                                             << "10000.000" << 1;
        // Up to -99999.99 the value is still inside the range. The last 9 would put it below
        // -99999.998 and is dropped, so the entry ends as -99999.990.
        QTest::newRow("below bottom refused") << 2 << B << T << 8 << 3 << "5.000"
                                              << "-99999.999"
                                              << "-99999.99"
                                              << "-99999.990" << 1;
        QTest::newRow("leading point refused") << 2 << B << T << 8 << 3 << "7.000"
                                               << ".5"
                                               << "5"
                                               << "5.000" << 1;
        // The second zero would make "00" and is dropped; the point and the 5 then follow the
        // first zero, giving 0.5.
        QTest::newRow("leading zeros refused") << 2 << B << T << 8 << 3 << "5.000"
                                               << "00.5"
                                               << "0.5"
                                               << "0.500" << 1;
        QTest::newRow("trailing point") << 2 << B << T << 8 << 3 << "5.000"
                                        << "12."
                                        << "12."
                                        << "12.000" << 1;
        // Pasted whole, 1.5e3 is a valid number and is rewritten as 1500.000. In the next row the
        // same characters are typed: "1.5e" is not yet a number, so the e is dropped and the 3
        // lands behind the 5, giving 1.53.
        QTest::newRow("exponent pasted") << 2 << B << T << 8 << 3 << "5.000"
                                         << "=1.5e3"
                                         << "1.5e3"
                                         << "1500.000" << 1;
        QTest::newRow("exponent typed") << 2 << B << T << 8 << 3 << "5.000"
                                        << "1.5e3"
                                        << "1.53"
                                        << "1.530" << 1;
        QTest::newRow("top itself") << 2 << 10.0 << 100.0 << 8 << 3 << "50.000"
                                    << "100"
                                    << "100"
                                    << "100.000" << 1;
        QTest::newRow("bottom itself") << 2 << B << T << 8 << 3 << "5.000"
                                       << "-99999.998"
                                       << "-99999.998"
                                       << "-99999.998" << 1;
        QTest::newRow("integer bottom itself") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                               << "10"
                                               << "10"
                                               << "10" << 1;
        QTest::newRow("cleared falls back") << 2 << B << T << 8 << 3 << "5.000"
                                            << ""
                                            << ""
                                            << "5.000" << 0;
        QTest::newRow("no negatives") << 2 << 0.0 << 100.0 << 8 << 3 << "1.000"
                                      << "-5"
                                      << "5"
                                      << "5.000" << 1;
        // 5 passes while typing because it could grow to 50, but at Return it is below 10. The
        // field goes back to 50.000 and sends no signal.
        QTest::newRow("below range falls back") << 2 << 10.0 << 100.0 << 8 << 3 << "50.000"
                                                << "5"
                                                << "5"
                                                << "50.000" << 0;
        QTest::newRow("above range refused") << 2 << 10.0 << 100.0 << 8 << 3 << "50.000"
                                             << "101"
                                             << "10"
                                             << "10.000" << 1;
        // The rewritten text keeps four decimals of the mantissa, so 123456, or 1.23456e5, becomes
        // 1.2346e+05. The display is rounded, and this rounded text is what the second end of the
        // edit must leave alone.
        QTest::newRow("scientific display") << 2 << 0.0 << 1e9 << 15 << 3 << "1"
                                            << "123456"
                                            << "123456"
                                            << "1.2346e+05" << 1;
        QTest::newRow("integer in range") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                          << "77"
                                          << "77"
                                          << "77" << 1;
        // The 0 is accepted and the 5 is dropped because "05" has a leading zero. The remaining 0
        // is below 10, so the field returns to 50.
        QTest::newRow("integer leading zero") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                              << "05"
                                              << "0"
                                              << "50" << 0;
        QTest::newRow("integer below falls back") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                                  << "5"
                                                  << "5"
                                                  << "50" << 0;
        QTest::newRow("integer lone minus") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                            << "-"
                                            << ""
                                            << "50" << 0;
        QTest::newRow("integer third digit refused") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                                     << "100"
                                                     << "10"
                                                     << "10" << 1;
        // Pasted because a minus typed alone would be refused before the zero arrived. The entry
        // is rewritten without its sign, and 0 is a new value against the earlier 7.
        QTest::newRow("integer minus zero") << 1 << -50.0 << 50.0 << 0 << 0 << "7"
                                            << "=-0"
                                            << "-0"
                                            << "0" << 1;
        // A paste is judged as one piece: "05" is refused whole and leaves the field empty,
        // whereas the same two keys typed one by one leave the 0.
        QTest::newRow("integer pasted leading zero") << 1 << 10.0 << 99.0 << 0 << 0 << "50"
                                                     << "=05"
                                                     << ""
                                                     << "50" << 0;
    }
    // Runs one row on a field that is never shown, so the focus comes from focusIn and not from a
    // window. Text is compared twice, before and after Return, to keep the refusal of keys apart
    // from the check at the end.
    void typingAndEndOfEdit()
    {
        QFETCH(int, kind);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(int, digits);
        QFETCH(int, decimals);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(int, announced);

        MyLineEdit edit;
        configure(edit, kind, bottom, top, digits, decimals);
        edit.setText(before);
        focusIn(edit);
        // Clears after the focus event on purpose: the reference is already taken, so an empty
        // field can still fall back to the earlier text.
        edit.clear();
        if (keys.startsWith('='))
            edit.insert(keys.mid(1));
        else
            QTest::keyClicks(&edit, keys);
        QCOMPARE(edit.text(), typed);
        // Created after the typing, so it counts signals from the end of the edit alone.
        QSignalSpy finished(&edit, &MyLineEdit::editingFinished);
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.text(), after);
        QCOMPARE(finished.count(), announced);

        // The rewritten text is the new reference: editing ends again
        // without a change.
        finished.clear();
        // Ends the edit through the slot itself, with no key press. A second announcement here
        // would mean that the rewritten text, say 12.300 for a typed 12.3, was being compared with
        // the old reference.
        edit.slotEditTextFinished();
        QCOMPARE(edit.text(), after);
        QCOMPARE(finished.count(), 0);
    }

    void emptyRangeRemovesTheCheck()
    {
        MyLineEdit edit;
        edit.setValidatorType(MyLineEdit::IntType);
        // A range whose ends are equal leaves nothing to check against: the field drops its
        // validator and its kind goes back to NoValidator. Letters are then accepted in what was
        // an integer field, and Return leaves them as they are.
        edit.setRange(5, 5);
        QCOMPARE(edit.validatorType(), int(MyLineEdit::NoValidator));
        QVERIFY(!edit.ownValidator());
        QVERIFY(!edit.validator());
        focusIn(edit);
        QTest::keyClicks(&edit, "abc");
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.text(), QStringLiteral("abc"));
        // A new kind may be chosen afterwards.
        edit.setValidatorType(MyLineEdit::DoubleType);
        QCOMPARE(edit.validatorType(), int(MyLineEdit::DoubleType));
    }

    // A field that already has a check keeps it. Both a second kind and a pattern are turned down
    // with a debug message, and the pointer comparison shows that the first validator was not
    // replaced by another object.
    void secondKindIsRefused()
    {
        MyLineEdit edit;
        edit.setValidatorType(MyLineEdit::IntType);
        const QValidator* first = edit.ownValidator();
        // Must come before the call that logs. It also works as a check, because the test fails if
        // the announced message never appears.
        QTest::ignoreMessage(QtDebugMsg, "m_validator is not null!");
        edit.setValidatorType(MyLineEdit::DoubleType);
        QCOMPARE(edit.validatorType(), int(MyLineEdit::IntType));
        QCOMPARE(edit.ownValidator(), first);
        QTest::ignoreMessage(QtDebugMsg, "m_validator is not null!");
        edit.setRegExp("[a-z]+");
        QCOMPARE(edit.validatorType(), int(MyLineEdit::IntType));
    }

    void regExpField()
    {
        MyLineEdit edit;
        edit.setRegExp("[0-9]{1,3}");
        QCOMPARE(edit.validatorType(), int(MyLineEdit::RegExpType));
        focusIn(edit);
        // The a does not fit the pattern and is dropped; 1, 2 and 3 fill the three allowed digits,
        // so the 4 is dropped as well.
        QTest::keyClicks(&edit, "12a34");
        QCOMPARE(edit.text(), QStringLiteral("123"));
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.text(), QStringLiteral("123")); // not rewritten
        // A second pattern replaces the first.
        QTest::ignoreMessage(QtDebugMsg, "m_validator is not null!");
        // Unlike an integer field, a field that holds a pattern accepts a new one, though the same
        // debug message is still logged. That the new pattern is in force shows in "ab1", where
        // the digit is now the refused key.
        edit.setRegExp("[a-z]*");
        edit.clear();
        QTest::keyClicks(&edit, "ab1");
        QCOMPARE(edit.text(), QStringLiteral("ab"));
    }

    // Leaving a field ends the edit as Return does: the check runs before
    // anyone hears of it, a value outside the range falls back without a
    // word, and a new value is announced once, whichever way the user left.
    void leavingTheField_data()
    {
        // The test sets one decimal for these rows, which is why 7 is expected as 7.0. Where
        // announced is 0, the after column repeats the before column.
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("leave"); // a fieldedit::Leave: 0 click elsewhere, 1 Tab, 2 Return
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("announced");
        const int I = MyLineEdit::IntType, D = MyLineEdit::DoubleType;
        QTest::newRow("integer 0 below the range, click") << I << 1.0 << 100.0 << "5"
                                                          << "0" << 0 << "5" << 0;
        QTest::newRow("integer emptied, Tab") << I << 1.0 << 100.0 << "5"
                                              << "" << 1 << "5" << 0;
        QTest::newRow("integer emptied, Return") << I << 1.0 << 100.0 << "5"
                                                 << "" << 2 << "5" << 0;
        QTest::newRow("integer new value, click") << I << 1.0 << 100.0 << "5"
                                                  << "42" << 0 << "42" << 1;
        QTest::newRow("integer new value, Tab") << I << 1.0 << 100.0 << "5"
                                                << "42" << 1 << "42" << 1;
        QTest::newRow("integer new value, Return") << I << 1.0 << 100.0 << "5"
                                                   << "42" << 2 << "42" << 1;
        QTest::newRow("integer same value, click") << I << 1.0 << 100.0 << "5"
                                                   << "5" << 0 << "5" << 0;
        // 0 is below 0.1 but could be the start of 0.5, so typing lets it stand and leaving the
        // field turns it down.
        QTest::newRow("decimal 0 below the range, click") << D << 0.1 << 100.0 << "2.0"
                                                          << "0" << 0 << "2.0" << 0;
        QTest::newRow("decimal 0.0 below the range, Tab") << D << 0.1 << 100.0 << "2.0"
                                                          << "0.0" << 1 << "2.0" << 0;
        QTest::newRow("decimal lone minus, click") << D << -100.0 << 100.0 << "2.0"
                                                   << "-" << 0 << "2.0" << 0;
        QTest::newRow("decimal emptied, Tab") << D << -100.0 << 100.0 << "2.0"
                                              << "" << 1 << "2.0" << 0;
        QTest::newRow("decimal new value, click") << D << 0.1 << 100.0 << "2.0"
                                                  << "7" << 0 << "7.0" << 1;
        // 2 is rewritten as 2.0, the very text the edit began with, so it does not count as a new
        // value.
        QTest::newRow("decimal same value rewritten, Tab") << D << 0.1 << 100.0 << "2.0"
                                                           << "2" << 1 << "2.0" << 0;
        QTest::newRow("decimal new value, Return") << D << 0.1 << 100.0 << "2.0"
                                                   << "7" << 2 << "7.0" << 1;
    }
    // Runs one row in an active window, with real focus changes in place of the sent event used in
    // typingAndEndOfEdit. The text typed is compared before leaving, so a key refused too early is
    // not mistaken for a fallback.
    void leavingTheField()
    {
        QFETCH(int, kind);
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(int, leave);
        QFETCH(QString, after);
        QFETCH(int, announced);

        FieldWindow w;
        MyLineEdit* edit = w.edit;
        configure(*edit, kind, bottom, top, 4, 1);
        edit->setText(before);
        QVERIFY(w.show());

        // What a listener reads when it hears of the end of the edit.
        QStringList heard;
        // The recording's context: gone before what it records into.
        QObject recording;
        // Stores the text at the moment of the signal. If the field announced first and rewrote
        // afterwards, the list would hold 7 where 7.0 is expected, which a plain signal count
        // could not show.
        connect(edit, &MyLineEdit::editingFinished, &recording, [&] { heard << edit->text(); });
        QVERIFY(fieldedit::retype(edit, typed));
        QCOMPARE(edit->text(), typed);
        QVERIFY(fieldedit::leave(edit, leave, w.other));
        QCOMPARE(edit->text(), after);
        // One comparison covers number and content: exactly one entry with the final text, or an
        // empty list when the value fell back or did not change.
        QCOMPARE(heard, announced ? QStringList{after} : QStringList());
    }

    // A pattern field leaves an entry it only begins to match as it was.
    void patternFieldKeepsItsLastEntry()
    {
        FieldWindow w;
        MyLineEdit* edit = w.edit;
        edit->setRegExp("[0-9]{2}");
        edit->setText("12");
        QVERIFY(w.show());
        QSignalSpy finished(edit, &MyLineEdit::editingFinished);
        QVERIFY(fieldedit::clickInto(edit));
        // The keys replace the old entry and do not add to it, so the field now holds a single
        // digit where the pattern wants two. Leaving it in that state must bring back 12.
        QTest::keyClicks(edit, "3");
        QVERIFY(fieldedit::leave(edit, fieldedit::ClickElsewhere, w.other));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QCOMPARE(finished.count(), 0);
        // A full match is the new entry.
        QVERIFY(fieldedit::clickInto(edit));
        QTest::keyClicks(edit, "34");
        QVERIFY(fieldedit::leave(edit, fieldedit::TabAway, w.other));
        QCOMPARE(edit->text(), QStringLiteral("34"));
        // The spy has been counting since before the first edit, so 1 also confirms that the
        // rejected entry added nothing.
        QCOMPARE(finished.count(), 1);
    }

    // Gaining and losing focus without typing must change nothing. The text 5.5 is chosen because
    // the field is set to three decimals: a rewrite on leaving would show as 5.500.
    void leavingUnchangedAnnouncesNothing()
    {
        QWidget window;
        auto* edit = new MyLineEdit(&window);
        auto* other = new QLineEdit(&window);
        // This window has no layout, so the second field is moved down by hand to keep it off the
        // first.
        other->move(0, 40);
        configure(*edit, MyLineEdit::DoubleType, 0.0, 100.0, 8, 3);
        edit->setText("5.5");
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Polled because the selection may be made by a later event than the one that gives the
        // focus.
        QTRY_COMPARE(edit->selectedText(), QStringLiteral("5.5")); // selected on focus-in
        QSignalSpy finished(edit, &MyLineEdit::editingFinished);
        other->setFocus();
        QTRY_VERIFY(!edit->hasFocus());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(edit->text(), QStringLiteral("5.5"));
    }

    // An edit interrupted by the field's own context menu, by values the
    // program shows in the field (a page refilling itself from each
    // configuration block), or both. The user's text stays until the edit
    // ends; leaving the field then sends a new valid value once, and
    // otherwise shows the latest value the program set.
    void interruptedEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("menu");      // the field's menu opened and closed by Escape
        QTest::addColumn<QString>("program"); // set during the edit (empty: none)
        QTest::addColumn<int>("leave");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("announced");
        const int click = fieldedit::ClickElsewhere, tab = fieldedit::TabAway, ret = fieldedit::PressReturn;
        // The expected text follows one rule: a new valid entry stays and is announced; otherwise
        // the field shows the program's value, or the original 5 if the program set none.
        QTest::newRow("menu: new value, Tab") << "42" << true << "" << tab << "42" << 1;
        QTest::newRow("menu: new value, click") << "42" << true << "" << click << "42" << 1;
        QTest::newRow("menu: emptied, Tab") << "" << true << "" << tab << "5" << 0;
        QTest::newRow("menu: out of range, click") << "0" << true << "" << click << "5" << 0;
        QTest::newRow("menu: same value, Tab") << "5" << true << "" << tab << "5" << 0;
        QTest::newRow("refill: new value wins, Tab") << "42" << false << "7" << tab << "42" << 1;
        QTest::newRow("refill: new value wins, Return") << "42" << false << "7" << ret << "42" << 1;
        QTest::newRow("refill: refused entry shows it, click") << "0" << false << "7" << click << "7" << 0;
        QTest::newRow("refill: emptied shows it, Tab") << "" << false << "7" << tab << "7" << 0;
        // The user's 5 equals the text the edit began with, so it is no new value and gives way to
        // the program's 7, without a signal.
        QTest::newRow("refill: same value shows it, Return") << "5" << false << "7" << ret << "7" << 0;
        QTest::newRow("refill and menu: new value wins") << "42" << true << "7" << tab << "42" << 1;
        QTest::newRow("refill and menu: emptied shows it") << "" << true << "7" << click << "7" << 0;
    }
    // Plays one interrupted edit in the order a user would meet it: click in, type, receive
    // program values, open and close the menu, leave. The typed text is compared after each
    // interruption, so a failure points to the step that overwrote it.
    void interruptedEdit()
    {
        QFETCH(QString, typed);
        QFETCH(bool, menu);
        QFETCH(QString, program);
        QFETCH(int, leave);
        QFETCH(QString, after);
        QFETCH(int, announced);

        FieldWindow w;
        MyLineEdit* edit = w.edit;
        configure(*edit, MyLineEdit::IntType, 1, 100, 0, 0);
        edit->setText("5");
        QVERIFY(w.show());
        QStringList heard;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(edit, &MyLineEdit::editingFinished, &recording, [&] { heard << edit->text(); });

        QVERIFY(fieldedit::clickInto(edit));
        if (!program.isEmpty()) {
            // Focus alone holds the program's value off.
            edit->setText(QStringLiteral("99"));
            QCOMPARE(edit->text(), QStringLiteral("5"));
        }
        // Removes the 5 explicitly, since rows with an empty typed column send no further key that
        // could replace it.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        if (!program.isEmpty()) {
            edit->setText(program);
            QCOMPARE(edit->text(), typed);
        }
        if (menu) {
            const QPoint at = edit->rect().center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
            QApplication::sendEvent(edit, &event);
            QWidget* popup = nullptr;
            // The popup must have this field as its parent, so some other open popup cannot
            // satisfy the wait. The pointer is assigned inside the polled condition and is used
            // below for the Escape key.
            QTRY_VERIFY((popup = QApplication::activePopupWidget()) && popup->parentWidget() == edit);
            // Sets the value once more while the menu is open, the moment when the field may be
            // without focus although its edit is not over.
            if (!program.isEmpty()) {
                edit->setText(program);
                QCOMPARE(edit->text(), typed);
            }
            QTest::keyClick(popup, Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget() && edit->hasFocus());
            QCOMPARE(edit->text(), typed);
            // Opening and closing the menu must not count as leaving the field, so nothing may
            // have been announced yet.
            QVERIFY(heard.isEmpty());
        }
        QVERIFY(fieldedit::leave(edit, leave, w.other));
        QCOMPARE(edit->text(), after);
        QCOMPARE(heard, announced ? QStringList{after} : QStringList());
        // The field is free again: the program's values show at once.
        edit->setText(QStringLiteral("3"));
        QCOMPARE(edit->text(), QStringLiteral("3"));
    }

    // A new field starts with element 1, so code that depends on the number can read it before
    // setElement is called.
    void elementNumber()
    {
        ElementLineEdit edit;
        QCOMPARE(edit.element(), 1);
        edit.setElement(3);
        QCOMPARE(edit.element(), 3);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code is included at the end, after the full definition it needs.
TESMOND_TEST_MAIN(TestMyLineEdit)
#include "tst_mylineedit.moc"
